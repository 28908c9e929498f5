// PluginLoadTest.cpp - loads the built plug-in with dlopen as a broker does, looks the export
// up by name, and drives a node end to end through the table; the simulated broker linked
// into this program provides the broker functions that the plug-in leaves undefined.
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "NodeHarness.h"

namespace {

using namespace ostrevel_test;

using GetFactory = BrokerFactory* (*)();

// Loading a library and finding a symbol, the way the platform's brokers do it.
#if defined(_WIN32)
void* openLibrary(const char* path) {
    return reinterpret_cast<void*>(LoadLibraryA(path));
}
void* findSymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}
void closeLibrary(void* library) {
    FreeLibrary(static_cast<HMODULE>(library));
}
// GetLastError reports only the last failing call on this thread, so this must run straight after
// the failed load or lookup.
std::string loadError() {
    return "error " + std::to_string(GetLastError());
}
#else
void* openLibrary(const char* path) {
    // RTLD_NOW resolves every undefined symbol while loading, so a broker function the simulated
    // broker lacks makes dlopen fail here, not on its first call. RTLD_LOCAL keeps the plug-in's
    // symbols out of the global namespace.
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}
void* findSymbol(void* library, const char* name) {
    return dlsym(library, name);
}
void closeLibrary(void* library) {
    dlclose(library);
}
std::string loadError() {
    // dlerror returns null when no error has been recorded since it was last called; the empty
    // string stands in so std::string is never built from a null pointer.
    const char* error = dlerror();
    return error != nullptr ? error : "";
}
#endif

class PluginLoadTest : public ::testing::Test {
protected:
    // The library is opened once per suite, and every test reuses the static handle and
    // getFactory. A failed ASSERT returns early from this function and leaves getFactory null.
    static void SetUpTestSuite() {
        handle = openLibrary(OSTREVEL_PLUGIN_PATH);
        ASSERT_NE(handle, nullptr) << loadError();
        // The export is found by its plain name, as a broker looks it up. An export that is
        // missing or C++-mangled gives null here.
        void* symbol = findSymbol(handle, "bipGetMessageflowNodeFactory");
        ASSERT_NE(symbol, nullptr) << loadError();
        getFactory = reinterpret_cast<GetFactory>(symbol);
    }
    static void TearDownTestSuite() {
        // After a failed open, handle stays null and there is nothing to close.
        if (handle != nullptr) closeLibrary(handle);
    }
    void SetUp() override {
        // Each test starts from a clean simulated broker, so counts, faults and rethrow modes set
        // by one test never reach the next.
        brokersim::reset();
        node = std::make_unique<NodeHarness>(getFactory);
        ASSERT_TRUE(node->ready());
    }
    // Every test must leave no broker message alive and no broken rule recorded by the simulated
    // broker.
    void TearDown() override {
        EXPECT_EQ(brokersim::liveMessages(), 0);
        EXPECT_EQ(brokersim::violations(), std::vector<std::string>{});
    }
    static inline void* handle = nullptr;
    static inline GetFactory getFactory = nullptr;
    std::unique_ptr<NodeHarness> node;
};

TEST_F(PluginLoadTest, EveryRouteThroughTheLoadedPlugin) {
    // Two segments: LL 7 (4-byte prefix plus "ABC") and LL 6 (prefix plus "DE"). Stripping the
    // prefixes leaves "ABCDE", which is the expected body of the FROMIMS case.
    const Bytes framed = hexBytes("00 07 00 00 41 42 43 00 06 00 00 44 45");
    const NodeCase cases[] = {
        {"convert to IMS", u"ANY", u"TOIMS", message(u"MQIMS   ", u"MQIMSVS ", bytesOf("ABC")),
         u"out", true, hexBytes("00 07 00 00 41 42 43")},
        {"convert from IMS", u"ALLIMS", u"FROMIMS", message(u"MQIMSVS ", std::nullopt, framed),
         u"out", true, bytesOf("ABCDE")},
        {"forward", u"ANY", u"TOIMS", message(u"MQSTR   ", std::nullopt, bytesOf("xyz")), u"out",
         false, bytesOf("xyz")},
        {"fail", u"IMSIIH", u"TOIMS", message(u"MQIMSVS ", std::nullopt, bytesOf("xyz")),
         u"failure", false, bytesOf("xyz")},
        {"invalid framing", u"ANY", u"FROMIMS", message(u"MQIMSVS ", std::nullopt, bytesOf("xyz")),
         u"failure", false, bytesOf("xyz")},
    };
    // One node serves every case; configure is called before each run with that case's MSGTYPES
    // value, its direction and 1000.
    for (const NodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        node->configure(c.msgtypes, c.direction, 1000);
        const RunResult run = node->run(c.layout);
        EXPECT_EQ(run.terminal, c.terminal);
        // A conversion sends a new body, so the input message is sent exactly when the case does
        // not convert.
        EXPECT_EQ(run.sentInput, !c.converted);
        EXPECT_EQ(run.sentBody, c.body);
        // Every route, failure included, writes exactly one "Message propagated" record from
        // Evaluation.cpp.
        ASSERT_EQ(run.logs.size(), 1U);
        EXPECT_EQ(run.logs[0].text, "Message propagated");
        EXPECT_EQ(run.logs[0].module, "Evaluation.cpp");
    }
}

TEST_F(PluginLoadTest, AttributesThroughTheTable) {
    const NodeFunctionTable& table = node->table();
    EXPECT_EQ(table.reserved, nullptr);
    // Sixteen units hold the 14 characters of MAXMSGDATASIZE plus its terminator.
    char16_t name[16];
    // Attribute index 2 names MAXMSGDATASIZE; a return of 0 means success.
    EXPECT_EQ(table.attributeNameAt(node->context(), 2, name), 0);
    EXPECT_EQ(std::u16string(name), u"MAXMSGDATASIZE");
    // Leading blanks and zeros are accepted: " 0042" is stored as 42 and reads back as "42".
    EXPECT_EQ(table.setAttribute(node->context(), u"MAXMSGDATASIZE", u" 0042"), 0);
    char16_t value[256];
    // 512 equals sizeof(value), which is 256 two-byte units.
    EXPECT_EQ(table.getAttribute(node->context(), u"MAXMSGDATASIZE", value, 512), 0);
    EXPECT_EQ(std::u16string(value), u"42");
    // An unknown attribute name returns 1 and not 0.
    EXPECT_EQ(table.getAttribute(node->context(), u"NOSUCH", value, 512), 1);
}

// An exception raised by the broker's rethrow passes through the plug-in unchanged, and the
// plug-in still deletes its output message.
TEST_F(PluginLoadTest, BrokerExceptionPassesThroughAndNothingLeaks) {
    node->configure(u"ANY", u"TOIMS", 1000);
    // In Throw mode the broker's rethrow raises a C++ exception instead of returning.
    brokersim::setRethrowMode(brokersim::RethrowMode::Throw);
    // The first Propagate call fails with RC_EXCEPTION; the plug-in's rethrow then throws out of
    // evaluate.
    brokersim::failCall(brokersim::Call::Propagate, 1, brokersim::Fault{RC_EXCEPTION, false, {}});
    const RunResult run = node->run(message(u"MQIMSVS ", std::nullopt, bytesOf("ABC")));
    EXPECT_TRUE(run.threw);
    // The exception leaves before the propagation log, so no record is written.
    EXPECT_TRUE(run.logs.empty());
    EXPECT_EQ(brokersim::rethrows().size(), 1U);
}

}  // namespace
