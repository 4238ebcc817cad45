// libut of the stand-in host: MATLAB's test for a pending Ctrl-C, which
// answers as module_host arranges.
#include "stand_in_host.h"

namespace {
int interruptAt = 0;
int checks = 0;
} // namespace

extern "C" KORVANE_STAND_IN bool utIsInterruptPending(void)
{
    ++checks;
    return interruptAt > 0 && checks >= interruptAt;
}

void standInArrangeInterrupt(int at)
{
    interruptAt = at;
    checks = 0;
}

int standInChecks(void)
{
    return checks;
}
