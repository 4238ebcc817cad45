// libmx.dll of the stand-in host: the array and memory operations of our
// libmx.def.
#include "stand_in_host.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Holds each array as a kind, two dimensions and one vector of doubles, and answers the module's
// questions from these. An mxArray pointer is really a pointer to this struct, which arrayOf turns
// back, so only arrays made by standInArray may be passed in. The other creating functions go
// through it too, and either destroy function frees the result. Queries about type look at the
// kind alone, never at the values.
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
    // The product is the element count for every kind, sparse included: 2 by 3 gives 6 zeros, and
    // 0 by 5 an empty array that keeps its 5 columns.
    return new Array{kind, rows, cols, std::vector<double>(static_cast<std::size_t>(rows * cols), 0.0)};
}

namespace {

mxArray *textArray(int kind, const char *text)
{
    const std::size_t length = std::strlen(text);
    mxArray *array = standInArray(kind, 1, static_cast<long>(length));
    for (std::size_t k = 0; k < length; ++k) {
        // Going through unsigned char keeps codes from 0 to 255: byte 0xE9 is stored as 233, not
        // as -23 where char is signed.
        arrayOf(array)->real[k] = static_cast<unsigned char>(text[k]);
    }
    return array;
}

} // namespace

mxArray *standInText(const char *text)
{
    return textArray(standInChar, text);
}

mxArray *standInStringScalar(const char *text)
{
    return textArray(standInString, text);
}

void standInDestroy(mxArray *array)
{
    delete arrayOf(array);
}

void mxDestroyArray(mxArray *array)
{
    delete arrayOf(array);
}

void *mxMalloc(size_t bytes)
{
    return std::malloc(bytes);
}

void mxFree(void *memory)
{
    std::free(memory);
}

char *mxArrayToString(const mxArray *array)
{
    // A string scalar is refused as well, so a module must first turn it into a char row, which
    // mexCallMATLAB does with char.
    if (arrayOf(array)->kind != standInChar) {
        return nullptr;
    }
    const std::vector<double> &codes = arrayOf(array)->real;
    // The text comes from malloc because the caller releases it with mxFree, which calls free.
    char *text = static_cast<char *>(std::malloc(codes.size() + 1));
    for (std::size_t k = 0; k < codes.size(); ++k) {
        text[k] = static_cast<char>(codes[k]);
    }
    text[codes.size()] = '\0';
    return text;
}

mxArray *mxCreateString(const char *text)
{
    return standInText(text);
}

mxArray *mxCreateDoubleScalar(double value)
{
    mxArray *array = standInArray(standInDouble, 1, 1);
    arrayOf(array)->real[0] = value;
    return array;
}

size_t mxGetM(const mxArray *array)
{
    return static_cast<size_t>(arrayOf(array)->rows);
}

size_t mxGetN(const mxArray *array)
{
    return static_cast<size_t>(arrayOf(array)->cols);
}

mwSize mxGetNumberOfDimensions(const mxArray *)
{
    return 2;
}

bool mxIsChar(const mxArray *array)
{
    return arrayOf(array)->kind == standInChar;
}

bool mxIsLogical(const mxArray *array)
{
    return arrayOf(array)->kind == standInLogical;
}

bool mxIsClass(const mxArray *array, const char *name)
{
    // Indexed by StandInKind, so the order must match that enum: standInSparse is 2 and gives
    // "double", standInInt8 is 3 and gives "int8". A new kind needs its entry here.
    const char *names[] = {"double", "double", "double", "int8", "char", "logical", "string"};
    return std::strcmp(names[arrayOf(array)->kind], name) == 0;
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
    // An empty array has no first element to read, so it gives 0.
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
    const int kind = arrayOf(array)->kind;
    // Numeric is whatever is not excluded here, so int8 counts, and so would a newly added kind.
    return kind != standInChar && kind != standInLogical && kind != standInString;
}

bool mxIsSparse(const mxArray *array)
{
    return arrayOf(array)->kind == standInSparse;
}
