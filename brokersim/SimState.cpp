// SimState.cpp - the simulator's one state, its handle checks and element trees, and the
// resets that start afresh.
#include "SimState.h"

#include <algorithm>

namespace brokersim {
namespace {

// Returns the first child with that name, so any later child with the same name is never seen by
// view().
const BrokerElement* childNamed(const BrokerElement& parent, const std::u16string& name) {
    for (const auto& child : parent.children) {
        if (child->name == name) {
            return child.get();
        }
    }
    return nullptr;
}

}  // namespace

// The function-local static is initialised once, even when several threads call this for the first
// time together.
State& state() {
    // Never destroyed, so that what it holds stays reachable for leak checkers at exit.
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory,cppcoreguidelines-avoid-non-const-global-variables)
    static auto* instance = new State;
    return *instance;
}

bool knownElement(State& s, BrokerElement* element, const char* function) {
    // Null is rejected before any lookup. Null, never issued and already unregistered all give the
    // same misuse text.
    if (element != nullptr && s.elements.count(element) != 0) {
        return true;
    }
    s.misuse.push_back(std::string(function) + ": unknown or released element");
    return false;
}

bool knownMessage(State& s, BrokerMessage* message, const char* function) {
    // Membership is checked before the pointer is read, so a made-up handle such as opaqueHandle's
    // is never dereferenced. A deleted message stays in messageSet until clearRecords, so it is
    // reported as deleted rather than unknown.
    if (s.messageSet.count(message) == 0) {
        s.misuse.push_back(std::string(function) + ": unknown message");
        return false;
    }
    if (message->deleted) {
        s.misuse.push_back(std::string(function) + ": deleted message");
        return false;
    }
    return true;
}

bool knownTerminal(State& s, const BrokerTerminal* terminal, const char* function) {
    if (std::any_of(s.terminals.begin(), s.terminals.end(),
                    [&](const auto& t) { return t.get() == terminal; })) {
        return true;
    }
    s.misuse.push_back(std::string(function) + ": unknown terminal");
    return false;
}

// Unlike the other checks, this records no misuse; the caller decides what a bad context means.
bool knownContext(State& s, BrokerMessageContext* context) {
    return std::any_of(s.contexts.begin(), s.contexts.end(),
                       [&](const auto& c) { return c.get() == context; });
}

// Takes a const State, yet returns a pointer the caller can write through, because unique_ptr::get
// yields a non-const pointer.
BrokerNode* findNode(const State& s, const BrokerNode* node) {
    const auto found = std::find_if(s.nodes.begin(), s.nodes.end(),
                                    [&](const auto& n) { return n.get() == node; });
    return found == s.nodes.end() ? nullptr : found->get();
}

std::unique_ptr<BrokerElement> newElement(State& s, const std::u16string& name) {
    auto element = std::make_unique<BrokerElement>();
    element->name = name;
    // The caller owns the element, but its pointer stays in `elements` until unregisterTree or
    // clearRecordsLocked removes it.
    s.elements.insert(element.get());
    return element;
}

// Recursion as deep as the tree: test trees are a few levels deep.
// NOLINTNEXTLINE(misc-no-recursion)
std::unique_ptr<BrokerElement> copyTree(State& s, const BrokerElement& source) {
    // Each copied element is registered anew, so the copy stays known even after the source tree
    // is unregistered.
    auto copy = newElement(s, source.name);
    copy->characterValue = source.characterValue;
    copy->byteValue = source.byteValue;
    for (const auto& child : source.children) {
        copy->children.push_back(copyTree(s, *child));
    }
    return copy;
}

// NOLINTNEXTLINE(misc-no-recursion): as copyTree
void unregisterTree(State& s, const BrokerElement* element) {
    // Only pointers leave the set; the tree itself is freed by whoever owns the root.
    s.elements.erase(element);
    for (const auto& child : element->children) {
        unregisterTree(s, child.get());
    }
}

BrokerMessage* newMessage(State& s, BrokerMessageContext* context, bool byPlugin) {
    auto message = std::make_unique<BrokerMessage>();
    message->context = context;
    message->root = newElement(s, u"Root");
    message->createdByPlugin = byPlugin;
    // messageSet allows lookup by pointer; `messages` keeps ownership, so a deleted message's
    // object stays valid until the records are cleared.
    s.messageSet.insert(message.get());
    s.messages.push_back(std::move(message));
    return s.messages.back().get();
}

BrokerMessageContext* newContext(State& s) {
    s.contexts.push_back(std::make_unique<BrokerMessageContext>());
    return s.contexts.back().get();
}

MessageView view(const BrokerElement& root) {
    MessageView v;
    for (const auto& child : root.children) {
        v.childNames.push_back(child->name);
    }
    if (const BrokerElement* mqmd = childNamed(root, u"MQMD")) {
        v.hasMqmd = true;
        if (const BrokerElement* format = childNamed(*mqmd, u"Format")) {
            v.mqmdFormat = format->characterValue;
        }
    }
    if (const BrokerElement* iih = childNamed(root, u"MQIIH")) {
        v.hasIih = true;
        if (const BrokerElement* format = childNamed(*iih, u"Format")) {
            v.iihFormat = format->characterValue;
        }
    }
    // The body is the last child's last child. With a body, makeMessage's BLOB parser comes last,
    // so its BLOB element gives the bytes. Without one, but with an MQMD that has a Format as the
    // last header, the Format's empty byteValue is read, and body stays empty.
    if (!root.children.empty() && !root.children.back()->children.empty()) {
        v.body = root.children.back()->children.back()->byteValue;
    }
    return v;
}

void clearRecordsLocked(State& s) {
    // The whole `elements` set is emptied at once rather than walked tree by tree. Factories,
    // nodes, terminals and retainedContexts are left untouched.
    s.messages.clear();
    s.messageSet.clear();
    s.contexts.clear();
    s.elements.clear();
    s.counts.fill(0);
    s.calls.clear();
    // Dropping the plans and restoring RethrowMode::Return keeps one test's faults from reaching
    // the next.
    s.faults.clear();
    s.rethrowMode = RethrowMode::Return;
    s.logs.clear();
    s.sent.clear();
    s.fetches.clear();
    s.rethrown.clear();
    s.injectedThrows = 0;
    s.live = 0;
    s.misuse.clear();
}

void reset() {
    withState([](State& s) {
        // Each node's context is moved to retainedContexts before the nodes are destroyed, so the
        // last pointer to it is never lost.
        for (const auto& node : s.nodes) {
            if (node->context != nullptr) {
                s.retainedContexts.push_back(node->context);
            }
        }
        s.factories.clear();
        s.nodes.clear();
        // BrokerNode holds only raw terminal pointers, and the terminals themselves are owned
        // here, so both lists are cleared in the same step.
        s.terminals.clear();
        clearRecordsLocked(s);
    });
}

void clearRecords() {
    // Keeps factories, nodes and terminals, so nodes made once can be reused after this clears
    // what earlier calls recorded.
    withState([](State& s) { clearRecordsLocked(s); });
}

}  // namespace brokersim
