// libmx.dll of the stand-in host: the array operations of our libmx.def.
#include "stand_in_host.h"

#include <cstddef>
#include <vector>

namespace {

struct Array {
    int kind;
    long rows;
    long cols;
    std::vector<double> real;
};

Array *arrayOf(const mxArray *array)
{
    return static_cast<Array *>(const_cast<mxArray *>(array));
}

} // namespace

mxArray *standInArray(int kind, long rows, long cols)
{
    return new Array{kind, rows, cols, std::vector<double>(static_cast<std::size_t>(rows * cols), 0.0)};
}

void standInDestroy(mxArray *array)
{
    delete arrayOf(array);
}

mxArray *mxCreateDoubleMatrix(mwSize rows, mwSize cols, mxComplexity flag)
{
    return standInArray(flag == mxREAL ? standInDouble : standInComplex, static_cast<long>(rows),
                        static_cast<long>(cols));
}

size_t mxGetNumberOfElements(const mxArray *array)
{
    return arrayOf(array)->real.size();
}

double *mxGetPr(const mxArray *array)
{
    return arrayOf(array)->real.data();
}

double mxGetScalar(const mxArray *array)
{
    return arrayOf(array)->real.empty() ? 0.0 : arrayOf(array)->real[0];
}

bool mxIsComplex(const mxArray *array)
{
    return arrayOf(array)->kind == standInComplex;
}

bool mxIsDouble(const mxArray *array)
{
    const int kind = arrayOf(array)->kind;
    return kind == standInDouble || kind == standInComplex || kind == standInSparse;
}

bool mxIsEmpty(const mxArray *array)
{
    return arrayOf(array)->real.empty();
}

bool mxIsNumeric(const mxArray *array)
{
    return arrayOf(array)->kind != standInChar;
}

bool mxIsSparse(const mxArray *array)
{
    return arrayOf(array)->kind == standInSparse;
}
