// InterruptsPosix.cpp - stop requests on a POSIX system: SIGINT, SIGTERM and SIGHUP set a flag;
// a second one ends the process by its default action.
#include <pthread.h>
#include <unistd.h>

#include <csignal>

#include "Interrupts.h"

namespace host::platform {
namespace {

constexpr int WATCHED[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t requested = 0;  // NOLINT: written by the signal handler

extern "C" void onStopRequest(int signal) {
    if (requested != 0) {  // asked twice: end now, as the signal would have, and say so
        static const char said[] =
            "ostrevel-host: stopped at once: a staging folder may be left in --output DIR; "
            "the next run into DIR names it\n";
        // Async-signal-safe; nothing to do if it fails.
        [[maybe_unused]] const ssize_t wrote = ::write(2, said, sizeof said - 1);
        (void)::signal(signal, SIG_DFL);
        (void)::raise(signal);
        return;
    }
    requested = signal;
}

sigset_t watchedSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : WATCHED) sigaddset(&set, signal);
    return set;
}

}  // namespace

void watchInterrupts() {
    struct sigaction action {};
    action.sa_handler = onStopRequest;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking read returns EINTR, and the run sees it
    for (const int signal : WATCHED) (void)sigaction(signal, &action, nullptr);
}

int interruption() {
    return static_cast<int>(requested);
}

void holdInterruptsInThisThread() {
    const sigset_t set = watchedSet();
    (void)pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void requestInterrupt(int signal) {
    requested = static_cast<std::sig_atomic_t>(signal);
}

}  // namespace host::platform
