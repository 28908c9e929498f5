// InterruptsWindows.cpp - stop requests on Windows: Ctrl-C and Ctrl-Break (as SIGINT) and a
// closed console, a logoff or a shutdown (as SIGHUP) set a flag. The system ends the process
// soon after its console closes, so the handler then waits a little for the run to unwind.
#include <windows.h>

#include <atomic>
#include <csignal>

#include "Interrupts.h"

namespace host::platform {
namespace {

constexpr int SIGNAL_HANGUP = 1;  // SIGHUP's number elsewhere; Windows has none
constexpr DWORD UNWIND_MILLISECONDS = 4000;

std::atomic<int> requested{0};

BOOL WINAPI onControl(DWORD kind) {
    switch (kind) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            if (requested.exchange(SIGINT) != 0) {  // asked twice: end now, and say so
                static const char said[] =
                    "ostrevel-host: stopped at once: a staging folder may be left in --output "
                    "DIR; the next run into DIR names it\r\n";
                DWORD written = 0;
                (void)WriteFile(GetStdHandle(STD_ERROR_HANDLE), said, sizeof said - 1, &written,
                                nullptr);
                ExitProcess(128 + SIGINT);
            }
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            requested = SIGNAL_HANGUP;
            Sleep(UNWIND_MILLISECONDS);  // the run unwinds meanwhile; then the system ends it
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

void watchInterrupts() {
    (void)SetConsoleCtrlHandler(onControl, TRUE);
}

int interruption() {
    return requested.load();
}

void holdInterruptsInThisThread() {}  // the handler runs on a thread of its own

void requestInterrupt(int signal) {
    requested = signal;
}

}  // namespace host::platform
