// ForwardInstructions.cpp - forwards a fixed number of messages through the plug-in on the
// stub broker, for counting instructions with callgrind (see scripts/bench).
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "NodeNames.h"
#include "StubBroker.h"

// Loads the plug-in as a broker would, then sends one node the same 100-byte MQSTR body `messages`
// times. The exit code is 2 when the plug-in cannot be loaded, 0 when the stub counted exactly
// `messages` propagations, and 1 otherwise.
int main(int argc, char** argv) {
    // atoi gives 0 for a non-numeric argument, so no message is evaluated.
    const int messages = argc > 1 ? std::atoi(argv[1]) : 10000;
    void* plugin = dlopen(OSTREVEL_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    void* symbol = plugin == nullptr ? nullptr : dlsym(plugin, "bipGetMessageflowNodeFactory");
    if (symbol == nullptr) {
        std::fprintf(stderr, "cannot load the plug-in: %s\n", dlerror());
        return 2;
    }
    // The factory function is called before definedTable is read, so the plug-in has had its
    // chance to define its node class on the stub.
    reinterpret_cast<BrokerFactory* (*)()>(symbol)();
    NodeFunctionTable* table = stub::definedTable();
    void* node = table->createContext(nullptr, ostrevel::NODE_CLASS_NAME, nullptr);
    table->setAttribute(node, u"MSGTYPES", u"ANY");
    table->setAttribute(node, u"MAXMSGDATASIZE", u"4096");
    stub::setInput(u"MQSTR   ", u"", std::vector<std::uint8_t>(100, 0x41));
    for (int i = 0; i < messages; ++i) {
        table->evaluate(node, nullptr, nullptr, stub::inputMessage());
    }
    return stub::propagated() == static_cast<std::uint64_t>(messages) ? 0 : 1;
}
