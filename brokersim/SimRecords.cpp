// SimRecords.cpp - what the simulator recorded of the plug-in's calls, for tests and tools to
// read: counts, the trace, log entries, propagations, exception fetches and rethrows, the
// message ledger and the misuses; and the thread tags that tell whose record is whose.
#include "SimState.h"

namespace brokersim {
namespace {

// Each thread's own tag.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
thread_local std::uint64_t threadTag = 0;

}  // namespace

const char* callName(Call call) {
    return CALL_NAMES[static_cast<std::size_t>(call)];
}

void setThreadTag(std::uint64_t tag) {
    threadTag = tag;
}

std::uint64_t currentThreadTag() {
    return threadTag;
}

std::uint64_t callCount(Call call) {
    return withState([&](State& s) { return s.counts[static_cast<std::size_t>(call)]; });
}

std::vector<Call> trace() {
    return withState([](const State& s) { return s.calls; });
}

std::vector<LogRecord> logRecords() {
    return withState([](const State& s) { return s.logs; });
}

std::vector<Propagation> propagations() {
    return withState([](const State& s) { return s.sent; });
}

std::vector<ExceptionFetch> exceptionFetches() {
    return withState([](const State& s) { return s.fetches; });
}

std::vector<Propagation> takePropagations() {
    return withState([](State& s) {
        std::vector<Propagation> taken;
        taken.swap(s.sent);
        return taken;
    });
}

std::vector<LogRecord> takeLogRecords() {
    return withState([](State& s) {
        std::vector<LogRecord> taken;
        taken.swap(s.logs);
        return taken;
    });
}

std::vector<Rethrow> rethrows() {
    return withState([](const State& s) { return s.rethrown; });
}

std::int64_t liveMessages() {
    return withState([](const State& s) { return s.live; });
}

std::vector<std::string> violations() {
    return withState([](const State& s) { return s.misuse; });
}

}  // namespace brokersim
