// SimNodes.cpp - the broker's side of registration and of nodes: the factories and classes the
// plug-in defined, node objects with their contexts, and the terminals the plug-in created.
#include "SimState.h"

namespace brokersim {

std::vector<std::u16string> factoryNames() {
    return withState([](const State& s) {
        std::vector<std::u16string> names;
        for (const auto& factory : s.factories) {
            names.push_back(factory->name);
        }
        return names;
    });
}

// Only the factory whose pointer equals `factory` is searched. An unknown factory or class name
// gives null, and no misuse is recorded.
NodeFunctionTable* definedTable(BrokerFactory* factory, const std::u16string& className) {
    return withState([&](const State& s) -> NodeFunctionTable* {
        for (const auto& f : s.factories) {
            if (f.get() != factory) {
                continue;
            }
            for (const auto& definition : f->classes) {
                if (definition.first == className) {
                    return definition.second;
                }
            }
        }
        return nullptr;
    });
}

// The node is owned by the state's node list and lives until reset(). The returned pointer is the
// handle createNode passes to createContext.
BrokerNode* newNodeObject() {
    return withState([](State& s) {
        s.nodes.push_back(std::make_unique<BrokerNode>());
        return s.nodes.back().get();
    });
}

void adoptContext(BrokerNode* node, void* context) {
    withState([&](State& s) {
        // The node is gone only when a reset() ran after newNodeObject. The context is then kept
        // in retainedContexts, so it still stays reachable.
        if (BrokerNode* owner = findNode(s, node)) {
            owner->context = context;
        } else {
            s.retainedContexts.push_back(context);
        }
    });
}

Node createNode(const NodeFunctionTable& table, const std::u16string& className) {
    BrokerNode* object = newNodeObject();
    // Called without the lock held: createContext calls back into the broker.
    void* context = table.createContext(nullptr, className.c_str(), object);
    adoptContext(object, context);
    return Node{object, context};
}

// Returns a copy of the list, so terminalNamed can walk it after the lock is released. An unknown
// node gives an empty list, and no misuse is recorded.
std::vector<BrokerTerminal*> terminalsOf(BrokerNode* node) {
    return withState([&](const State& s) {
        BrokerNode* owner = findNode(s, node);
        return owner == nullptr ? std::vector<BrokerTerminal*>{} : owner->terminals;
    });
}

BrokerTerminal* terminalNamed(BrokerNode* node, const std::u16string& name) {
    // The first terminal with that name wins. The result is null when the node is unknown or has
    // no terminal of that name.
    for (BrokerTerminal* terminal : terminalsOf(node)) {
        if (terminal->name == name) {
            return terminal;
        }
    }
    return nullptr;
}

std::u16string terminalName(BrokerTerminal* terminal) {
    return withState([&](State& s) {
        return knownTerminal(s, terminal, "terminalName") ? terminal->name : std::u16string();
    });
}

bool isOutputTerminal(BrokerTerminal* terminal) {
    return withState([&](State& s) {
        // An unknown terminal reads as not an output terminal, after its misuse is recorded.
        return knownTerminal(s, terminal, "isOutputTerminal") && terminal->output;
    });
}

void setAttached(BrokerTerminal* terminal, bool attached) {
    withState([&](State& s) {
        // An unknown terminal is recorded as misuse and left unchanged. A terminal starts out
        // attached, since BrokerTerminal::attached defaults to true.
        if (knownTerminal(s, terminal, "setAttached")) {
            terminal->attached = attached;
        }
    });
}

bool isAttached(BrokerTerminal* terminal) {
    return withState(
        [&](State& s) { return knownTerminal(s, terminal, "isAttached") && terminal->attached; });
}

}  // namespace brokersim
