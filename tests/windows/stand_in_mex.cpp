// libmex.dll of the stand-in host: the error and text operations of our
// libmex.def.  mexErrMsgTxt ends the call by longjmp back into standInCall:
// on 32-bit Windows each DLL carries its own unwinder, so that no C++
// exception may pass from one to the other.
#include "stand_in_host.h"

#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Runs a module's function, notes whether it returned or ended in an error, and keeps the texts it
// leaves behind. standInCall sets the jump point that both error functions jump to, so they may
// run only while a call is in progress. Error texts last until the next call clears them, while
// printed text gathers across calls until it is taken.
std::jmp_buf callEnd;
std::string errorText;
std::string errorId;
std::string printed;
std::string taken;
} // namespace

int standInCall(MexFunction function, int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    errorText.clear();
    errorId.clear();
    // setjmp gives 0 when first reached and 1 when an error function jumps back, so the second
    // time the module is skipped and 1 returned.
    if (setjmp(callEnd) == 0) {
        function(nlhs, plhs, nrhs, prhs);
        return 0;
    }
    return 1;
}

const char *standInError(void)
{
    return errorText.c_str();
}

const char *standInTakePrinted(void)
{
    // The swap keeps the text in a static string, so the returned pointer holds until the next
    // take.
    taken.swap(printed);
    printed.clear();
    return taken.c_str();
}

const char *standInErrorId(void)
{
    return errorId.c_str();
}

void mexErrMsgTxt(const char *text)
{
    errorText = text;
    std::longjmp(callEnd, 1);
}

void mexErrMsgIdAndTxt(const char *id, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    char text[1024];
    // A message longer than 1023 characters is cut to leave room for the closing zero.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    errorText = text;
    errorId = id;
    std::longjmp(callEnd, 1);
}

int mexCallMATLAB(int nargout, mxArray *argout[], int nargin, mxArray *argin[], const char *name)
{
    if (std::strcmp(name, "char") != 0 || nargout != 1 || nargin != 1 || !mxIsClass(argin[0], "string")) {
        return 1;
    }
    const std::size_t length = mxGetNumberOfElements(argin[0]);
    argout[0] = standInArray(standInChar, 1, static_cast<long>(length));
    for (std::size_t k = 0; k < length; ++k) {
        mxGetPr(argout[0])[k] = mxGetPr(argin[0])[k];
    }
    return 0;
}

mxArray *mexCallMATLABWithTrap(int nargout, mxArray *argout[], int nargin, mxArray *argin[],
                               const char *name)
{
    if (mexCallMATLAB(nargout, argout, nargin, argin, name) == 0) {
        return nullptr;
    }
    return standInText("the stand-in host has no such function");
}

mxArray *mexEvalStringWithTrap(const char *)
{
    return nullptr;
}

int mexPrintf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // This pass only measures, and it uses up its argument list, hence the copy: "n=%d" with 12
    // gives 4, so the buffer has 5 bytes and 4 are appended.
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length > 0) {
        std::vector<char> line(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(line.data(), line.size(), format, args);
        printed.append(line.data(), static_cast<std::size_t>(length));
    }
    va_end(args);
    return length;
}
