// p = korvane_ref(numPoints, data, scales, numParams): the formula as a plain
// loop, for timing the modules against.  No checks, no output but p.
#include "mex.h"

#include <cmath>

void mexFunction(int, mxArray *plhs[], int, const mxArray *prhs[])
{
    const int n = static_cast<int>(mxGetScalar(prhs[0]));
    const double *x = mxGetPr(prhs[1]);
    const double *s = mxGetPr(prhs[2]);
    const int m = static_cast<int>(mxGetScalar(prhs[3]));
    plhs[0] = mxCreateDoubleMatrix(1, n, mxREAL);
    double *p = mxGetPr(plhs[0]);
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < n; ++k) {
            double sum = 0.0;
            for (int j = 0; j < m; ++j) {
                const double d = (x[i + j * n] - x[k + j * n]) * s[k + j * n];
                sum = sum + d * d;
            }
            p[i] = p[i] + std::exp(sum * (-4.0));
        }
    }
}
