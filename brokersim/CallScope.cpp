// CallScope.cpp - the opening every broker function starts with: the lock, the count and the
// trace, the planned fault, and the check of the return-code pointer.
#include "SimState.h"

namespace brokersim {
namespace {

// Counts and traces the call; returns its planned fault, or throws a planned exception.
std::optional<Fault> enterCall(State& s, Call call) {
    const std::uint64_t number = ++s.counts[static_cast<std::size_t>(call)];
    s.calls.push_back(call);
    return plannedFault(s, call, number);
}

}  // namespace

CallScope::CallScope(Call call, int* rc, RcUse rcUse)
    : s(state()), guard_(s.lock), rc_(rc), function(callName(call)), fault(enterCall(s, call)) {
    if (rcUse == RcUse::Required && rc == nullptr) {
        misuse("null return-code pointer");
    }
}

void CallScope::misuse(const std::string& what) const {
    s.misuse.push_back(std::string(function) + ": " + what);
}

}  // namespace brokersim
