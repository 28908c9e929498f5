// Interrupts.h - the signals that ask a run to stop (SIGINT, SIGTERM, SIGHUP; Ctrl-C, Ctrl-Break
// and a closed console on Windows), turned into a flag the run reads between steps, so that a
// run asked to stop unwinds like any failed one and removes what it made.
#ifndef OSTREVEL_TOOLS_PLATFORM_INTERRUPTS_H
#define OSTREVEL_TOOLS_PLATFORM_INTERRUPTS_H

#include "common/ExitCodes.h"

namespace host::platform {

// From now on a stop request sets the flag instead of ending the process; a second request
// ends it at once, as the system would have (for a run stuck where no flag is read).
// Interrupted blocking calls return EINTR rather than resuming.
void watchInterrupts();
// The signal number of the stop request received (SIGINT 2, SIGHUP 1, SIGTERM 15 on every
// system), or 0 when there was none.
// Throws Interrupted when a stop request came: called between steps, and wherever a blocking
// call returned EINTR.
int interruption();
inline void stopIfInterrupted() {
    if (const int signal = interruption()) throw Interrupted(signal);
}
// Called first in every thread the run starts: stop requests go to the main thread, whose
// blocking calls they interrupt.
void holdInterruptsInThisThread();
// For the tests: sets the flag as a stop request for `signal` would.
void requestInterrupt(int signal);

}  // namespace host::platform

#endif  // OSTREVEL_TOOLS_PLATFORM_INTERRUPTS_H
