/*
 * Formats each mexPrintf call in two passes, measuring then writing, and appends the text to one
 * string that takePrinted swaps out.
 */
#include "print_capture.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {
std::string printed;
}

std::string takePrinted()
{
    std::string text;
    text.swap(printed);
    return text;
}

extern "C" int mexPrintf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    // Measuring uses up an argument list, so args is kept for the writing pass.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length > 0) {
        // One extra char holds the terminating null, which the append leaves out.
        std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        printed.append(buffer.data(), static_cast<std::size_t>(length));
    }
    va_end(args);
    return length;
}
