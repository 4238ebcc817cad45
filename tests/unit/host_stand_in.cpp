/*
 * Keeps the host's side of a kernel call in globals: mexPrintf appends to one string, and
 * hostAsksToStop counts its calls against an arranged threshold. Both first note the calling
 * thread, and a mismatch stays flagged for the rest of the process.
 */
#include "host_stand_in.h"

#include "potential.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <thread>
#include <vector>

namespace {
std::string printed;
int interruptAt = 0;
int interruptChecks = 0;
std::thread::id hostThread;
std::atomic<bool> otherThread{false};

void noteThread()
{
    if (hostThread == std::thread::id()) {
        hostThread = std::this_thread::get_id();
    } else if (hostThread != std::this_thread::get_id()) {
        otherThread = true;
    }
}
} // namespace

std::string takePrinted()
{
    std::string text;
    // The swap gives away the string's buffer too, so room reserved earlier does not outlast this
    // call.
    text.swap(printed);
    return text;
}

int arrangeInterrupt(int checks)
{
    const int asked = interruptChecks;
    interruptAt = checks;
    interruptChecks = 0;
    return asked;
}

bool hostCalledFromAnotherThread()
{
    return otherThread;
}

bool hostAsksToStop()
{
    noteThread();
    ++interruptChecks;
    return interruptAt > 0 && interruptChecks >= interruptAt;
}

void reservePrinted(std::size_t bytes)
{
    printed.reserve(bytes);
}

// Short lines are formatted on the stack, so that printing allocates
// nothing while the capture has room reserved.
extern "C" int mexPrintf(const char *format, ...)
{
    noteThread();
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    char line[256];
    const int length = std::vsnprintf(line, sizeof line, format, copy);
    va_end(copy);
    // The length excludes the terminator: 255 characters fit, 256 need the second pass. That pass
    // reads args, still unread because the first used the copy.
    if (length > 0 && static_cast<std::size_t>(length) < sizeof line) {
        printed.append(line, static_cast<std::size_t>(length));
    } else if (length > 0) {
        std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        printed.append(buffer.data(), static_cast<std::size_t>(length));
    }
    va_end(args);
    return length;
}
