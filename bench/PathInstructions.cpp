// PathInstructions.cpp - runs a fixed number of messages down one path of evaluate through the
// plug-in on the stub broker, for counting instructions with callgrind (see scripts/bench).
//
//   path_instructions PATH [MESSAGES]
//
// Every path uses MAXMSGDATASIZE 65536 and a body of 1 KiB: "forwarded" (MSGTYPES ANY, MQMD
// Format MQSTR), "failed" (ALLIMS, MQSTR), "toims" (MQIMSVS, wrapped), "fromims-1" (one
// segment, stripped), "fromims-64" (64 segments of 12 data bytes, stripped).
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "NodeNames.h"
#include "StubBroker.h"

namespace {

constexpr std::size_t BODY_BYTES = 1024;

// A framed body of BODY_BYTES in `segments` equal segments.
std::vector<std::uint8_t> framed(std::size_t segments) {
    const std::size_t ll = BODY_BYTES / segments;
    std::vector<std::uint8_t> body;
    for (std::size_t i = 0; i < segments; ++i) {
        body.push_back(static_cast<std::uint8_t>(ll >> 8));
        body.push_back(static_cast<std::uint8_t>(ll & 0xFF));
        body.push_back(0);
        body.push_back(0);
        body.insert(body.end(), ll - 4, 0x5A);
    }
    return body;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : "forwarded";
    const int messages = argc > 2 ? static_cast<int>(std::strtol(argv[2], nullptr, 10)) : 10000;
    void* plugin = dlopen(OSTREVEL_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    void* symbol = plugin == nullptr ? nullptr : dlsym(plugin, "bipGetMessageflowNodeFactory");
    if (symbol == nullptr) {
        std::fprintf(stderr, "cannot load the plug-in: %s\n", dlerror());
        return 2;
    }
    reinterpret_cast<BrokerFactory* (*)()>(symbol)();
    NodeFunctionTable* table = stub::definedTable();
    void* node = table->createContext(nullptr, ostrevel::NODE_CLASS_NAME, nullptr);
    table->setAttribute(node, u"MSGTYPES", path == "failed" ? u"ALLIMS" : u"ANY");
    table->setAttribute(node, u"DIRECTION", path == "toims" ? u"TOIMS" : u"FROMIMS");
    table->setAttribute(node, u"MAXMSGDATASIZE", u"65536");
    const std::vector<std::uint8_t> text(BODY_BYTES, 0x41);
    if (path == "forwarded" || path == "failed") {
        stub::setInput(u"MQSTR   ", u"", text);
    } else if (path == "toims") {
        stub::setInput(u"MQIMSVS ", u"", text);
    } else if (path == "fromims-1") {
        stub::setInput(u"MQIMSVS ", u"", framed(1));
    } else if (path == "fromims-64") {
        stub::setInput(u"MQIMSVS ", u"", framed(64));
    } else {
        std::fprintf(stderr, "unknown path %s\n", path.c_str());
        return 2;
    }
    for (int i = 0; i < messages; ++i) {
        table->evaluate(node, nullptr, nullptr, stub::inputMessage());
    }
    return stub::propagated() == static_cast<std::uint64_t>(messages) ? 0 : 1;
}
