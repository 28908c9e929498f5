// SimFaults.cpp - fault plans: which call fails, with what code or handle, or throws; and
// whether cciRethrowLastException throws.
#include "SimState.h"

namespace brokersim {

// Plans are tried in the order they were added, and the first match wins. With k = 3, only the
// third call matches; with andAfter, the third and every later one match. The count starts at 1
// because the caller increments it before asking.
std::optional<Fault> plannedFault(State& s, Call call, std::uint64_t number) {
    for (const FaultPlan& plan : s.faults) {
        if (plan.call == call && (plan.andAfter ? number >= plan.k : number == plan.k)) {
            if (plan.throws) {
                // Counted before the throw, so a planned throw can be told apart from one raised
                // by the rethrow mode.
                ++s.injectedThrows;
                throw BrokerException();
            }
            return plan.fault;
        }
    }
    return std::nullopt;
}

void failCall(Call call, std::uint64_t k, Fault fault, bool andAfter) {
    withState([&](State& s) { s.faults.push_back(FaultPlan{call, k, andAfter, fault, false}); });
}

void throwFromCall(Call call, std::uint64_t k, bool andAfter) {
    withState([&](State& s) { s.faults.push_back(FaultPlan{call, k, andAfter, Fault{}, true}); });
}

std::uint64_t injectedThrows() {
    return withState([](const State& s) { return s.injectedThrows; });
}

void setRethrowMode(RethrowMode mode) {
    withState([&](State& s) { s.rethrowMode = mode; });
}

}  // namespace brokersim
