// SimState.h - the simulated broker's inside: the objects behind the interface's handles, the
// one process-wide state with its lock, the handle checks, and the scoped opening that every
// broker function starts with. Internal to brokersim/; tests and tools use BrokerSim.h.
#ifndef OSTREVEL_BROKERSIM_SIMSTATE_H
#define OSTREVEL_BROKERSIM_SIMSTATE_H

#include <array>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "BrokerSim.h"

// The broker's objects. The interface declares these types incomplete; the simulator
// gives them their content.
struct BrokerElement {
    std::u16string name;
    std::optional<std::u16string> characterValue;
    std::optional<std::vector<std::uint8_t>> byteValue;
    std::vector<std::unique_ptr<BrokerElement>> children;
};

struct BrokerMessageContext {
    int unused = 0;
};

struct BrokerMessage {
    BrokerMessageContext* context = nullptr;
    std::unique_ptr<BrokerElement> root;
    bool createdByPlugin = false;
    bool deleted = false;
};

struct BrokerTerminal {
    BrokerNode* node = nullptr;
    std::u16string name;
    bool output = false;
    bool attached = true;
};

struct BrokerNode {
    std::vector<BrokerTerminal*> terminals;
    void* context = nullptr;  // what createContext returned for this node
};

struct BrokerFactory {
    std::u16string name;
    std::vector<std::pair<std::u16string, NodeFunctionTable*>> classes;
};

namespace brokersim {

// A fault planned for the k-th call of a function (or every call from it on).
struct FaultPlan {
    Call call{};
    std::uint64_t k = 0;
    bool andAfter = false;
    Fault fault;
    bool throws = false;  // the call throws BrokerException instead
};

// Everything the simulator knows; guarded by `lock`.
struct State {
    std::mutex lock;
    std::vector<std::unique_ptr<BrokerFactory>> factories;
    std::vector<std::unique_ptr<BrokerNode>> nodes;
    std::vector<std::unique_ptr<BrokerTerminal>> terminals;
    std::vector<std::unique_ptr<BrokerMessageContext>> contexts;
    std::vector<std::unique_ptr<BrokerMessage>> messages;  // kept until reset, deleted or not
    std::unordered_set<const BrokerMessage*> messageSet;
    std::unordered_set<const BrokerElement*> elements;  // every element of a live message
    std::array<std::uint64_t, CALL_KINDS> counts{};
    std::vector<Call> calls;
    std::vector<FaultPlan> faults;
    RethrowMode rethrowMode = RethrowMode::Return;
    std::vector<LogRecord> logs;
    std::vector<Propagation> sent;
    std::vector<ExceptionFetch> fetches;
    std::vector<Rethrow> rethrown;
    std::uint64_t injectedThrows = 0;
    std::int64_t live = 0;
    std::vector<std::string> misuse;
    // Node contexts are never released by the plug-in; like a real broker, the simulator
    // holds them until the process ends, also across reset().
    std::vector<void*> retainedContexts;
};

using Guard = std::lock_guard<std::mutex>;

// The one state of the process.
State& state();

// Runs `work(state)` under the lock and returns what it returns: the body of every function
// that is not a broker function.
template <typename Work>
auto withState(Work work) {
    State& s = state();
    Guard guard(s.lock);
    return work(s);
}

// The tag of the calling thread's records (setThreadTag).
std::uint64_t currentThreadTag();

// The fault planned for the `number`-th call of `call`, if any; throws BrokerException when
// the plan says the call throws. Called with the lock held.
std::optional<Fault> plannedFault(State& s, Call call, std::uint64_t number);

// Forgets messages, records, faults and counters; keeps factories, nodes and terminals.
// Called with the lock held.
void clearRecordsLocked(State& s);

// Whether a return-code pointer is part of a broker function's contract.
enum class RcUse { Required, Optional };

// The opening of every broker function: holds the lock for the whole call, counts and traces
// the call, raises a planned throw (the lock is released on the way out), records a missing
// return-code pointer as misuse where the function requires one, and offers the planned
// fault to the function's body.
class CallScope {
public:
    CallScope(Call call, int* rc, RcUse rcUse = RcUse::Required);
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;
    CallScope(CallScope&&) = delete;
    CallScope& operator=(CallScope&&) = delete;
    ~CallScope() = default;

    State& s;

private:
    // Declared before `fault`: the lock is taken before the plan is consulted, and a planned
    // throw leaves with it released.
    Guard guard_;
    int* rc_;

public:
    const char* const function;  // the exported name, for misuse texts
    const std::optional<Fault> fault;

    // Stores `code` through the caller's pointer, when there is one.
    void setRc(int code) const {
        if (rc_ != nullptr) *rc_ = code;
    }
    // The code this call reports when it does its work: the planned one, else success.
    [[nodiscard]] int plannedCode() const { return fault ? fault->code : RC_SUCCESS; }
    // A fault that makes the call skip its work.
    [[nodiscard]] bool failing() const {
        return fault && fault->code != RC_SUCCESS && !fault->workDone;
    }
    // The code an element call reports once its work is done: success, or a planned code
    // that comes with the work done.
    [[nodiscard]] int doneCode() const {
        return fault && fault->workDone ? fault->code : RC_SUCCESS;
    }
    // A fault that makes a handle-returning call return null.
    [[nodiscard]] bool nullHandle() const { return fault && fault->nullHandle; }
    // Records a misuse of the interface by the plug-in, prefixed with the function's name.
    void misuse(const std::string& what) const;
};

// Handle checks: true for a handle the simulator issued and still holds; otherwise the misuse
// is recorded under `function` and false returned. Called with the lock held.
bool knownElement(State& s, BrokerElement* element, const char* function);
bool knownMessage(State& s, BrokerMessage* message, const char* function);
bool knownTerminal(State& s, const BrokerTerminal* terminal, const char* function);
bool knownContext(State& s, BrokerMessageContext* context);
// The node object behind the handle, or null.
BrokerNode* findNode(const State& s, const BrokerNode* node);

// Element trees. Every element made is registered as live until its message goes.
std::unique_ptr<BrokerElement> newElement(State& s, const std::u16string& name);
std::unique_ptr<BrokerElement> copyTree(State& s, const BrokerElement& source);
void unregisterTree(State& s, const BrokerElement* element);
BrokerMessage* newMessage(State& s, BrokerMessageContext* context, bool byPlugin);
BrokerMessageContext* newContext(State& s);

// A message's Formats, body and header names as read back from its tree.
MessageView view(const BrokerElement& root);

}  // namespace brokersim

#endif  // OSTREVEL_BROKERSIM_SIMSTATE_H
