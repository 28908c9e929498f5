// BrokerSimTest.cpp - the simulated broker's own behaviour that the other tests rely on:
// fault injection, the message ledger, the rethrow modes, value reads and the records.
#include <cstring>
#include <thread>

#include "NodeContext.h"
#include "TestSupport.h"

namespace {

using namespace ostrevel_test;
using brokersim::Call;
using brokersim::Fault;
using brokersim::RC_FAILURE;

class BrokerSimTest : public BrokerTest {};

TEST_F(BrokerSimTest, FaultsHitTheChosenCallOrEveryCallFromItOn) {
    BrokerMessage* message = brokersim::makeMessage({});
    brokersim::failCall(Call::RootElement, 2, Fault{RC_EXCEPTION, true, {}});
    brokersim::failCall(Call::LastChild, 3, Fault{7, false, {}}, true);
    int rc = -1;
    EXPECT_NE(cniRootElement(&rc, message), nullptr);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(cniRootElement(&rc, message), nullptr);
    EXPECT_EQ(rc, RC_EXCEPTION);
    EXPECT_NE(cniRootElement(&rc, message), nullptr);
    EXPECT_EQ(rc, 0);
    BrokerElement* root = brokersim::rootOf(message);
    for (int call = 1; call <= 5; ++call) {
        EXPECT_NE(cniLastChild(&rc, root), nullptr);  // code only: the handle still comes
        EXPECT_EQ(rc, call >= 3 ? 7 : 0) << call;
    }
    EXPECT_EQ(brokersim::callCount(Call::RootElement), 3U);
    EXPECT_EQ(brokersim::callCount(Call::LastChild), 5U);
    EXPECT_EQ(brokersim::trace().size(), 8U);
    EXPECT_EQ(brokersim::trace().front(), Call::RootElement);
}

TEST_F(BrokerSimTest, LedgerCountsMessagesCreatedAndNotDeleted) {
    BrokerMessage* input = brokersim::makeMessage({});
    int rc = 0;
    BrokerMessageContext* context = cniGetMessageContext(&rc, input);
    BrokerMessage* a = cniCreateMessage(&rc, context);
    BrokerMessage* b = cniCreateMessage(&rc, context);
    EXPECT_EQ(brokersim::liveMessages(), 2);
    cniDeleteMessage(nullptr, a);
    EXPECT_EQ(brokersim::liveMessages(), 1);
    cniDeleteMessage(nullptr, b);
    EXPECT_EQ(brokersim::liveMessages(), 0);
    // Misuse is recorded, not ignored: a second delete, deleting the broker's own message.
    cniDeleteMessage(nullptr, a);
    cniDeleteMessage(nullptr, input);
    EXPECT_EQ(brokersim::violations().size(), 2U);
    brokersim::reset();
}

// A call without a return-code pointer is misuse where the interface requires one, named by
// the function; the delete, the exception fetch and the rethrow take a null one.
TEST_F(BrokerSimTest, NullReturnCodeIsMisuseWhereOneIsRequired) {
    BrokerMessage* message = brokersim::makeMessage({});
    BrokerElement* root = cniRootElement(nullptr, message);
    cniLastChild(nullptr, root);
    int rc = 0;
    BrokerMessage* created = cniCreateMessage(&rc, cniGetMessageContext(&rc, message));
    cniDeleteMessage(nullptr, created);
    ExceptionData data{};
    cciGetLastExceptionData(nullptr, &data);
    cciRethrowLastException(nullptr);
    EXPECT_EQ(brokersim::violations(),
              (std::vector<std::string>{"cniRootElement: null return-code pointer",
                                        "cniLastChild: null return-code pointer"}));
    brokersim::reset();  // the misuse was the point: the fixture need not report it
}

// Propagating from an input terminal, or from an output terminal that is not attached, is
// misuse the simulator records.
TEST_F(BrokerSimTest, PropagationOnlyFromAnAttachedOutputTerminal) {
    NodeFunctionTable table{};
    table.createContext = ostrevel::createContext;
    const brokersim::Node node = brokersim::createNode(table, ostrevel::NODE_CLASS_NAME);
    BrokerMessage* message = brokersim::makeMessage({});
    BrokerTerminal* in = brokersim::terminalNamed(node.object, u"in");
    BrokerTerminal* out = brokersim::terminalNamed(node.object, u"out");
    int rc = 0;
    cniPropagate(&rc, out, nullptr, nullptr, message);
    EXPECT_TRUE(brokersim::violations().empty());
    brokersim::setAttached(out, false);
    cniPropagate(&rc, out, nullptr, nullptr, message);
    cniPropagate(&rc, in, nullptr, nullptr, message);
    EXPECT_EQ(
        brokersim::violations(),
        std::vector<std::string>(2, "cniPropagate: terminal is not an attached output terminal"));
    brokersim::reset();  // the misuse was the point: the fixture need not report it
}

TEST_F(BrokerSimTest, RethrowReturnsOrThrows) {
    cciRethrowLastException(nullptr);
    brokersim::setRethrowMode(brokersim::RethrowMode::Throw);
    EXPECT_THROW(cciRethrowLastException(nullptr), brokersim::BrokerException);
    const auto rethrows = brokersim::rethrows();
    ASSERT_EQ(rethrows.size(), 2U);
    EXPECT_FALSE(rethrows[0].threw);
    EXPECT_TRUE(rethrows[1].threw);
    EXPECT_FALSE(rethrows[1].rcGiven);
}

TEST_F(BrokerSimTest, CharacterReadCountsBytesAndWritesNothingThatDoesNotFit) {
    brokersim::MessageLayout layout;
    layout.mqmdFormat = u"ABC";
    BrokerMessage* message = brokersim::makeMessage(layout);
    int rc = 0;
    BrokerElement* mqmd = cniSearchFirstChild(&rc, brokersim::rootOf(message), 4, 0, u"MQMD");
    BrokerElement* format = cniSearchFirstChild(&rc, mqmd, 4, 0, u"Format");
    ASSERT_NE(format, nullptr);
    char16_t buffer[8] = {u'#', u'#', u'#', u'#', u'#', u'#', u'#', u'#'};
    cniElementCharacterValue(&rc, format, buffer, 7);  // 3 characters + terminator = 8 bytes
    EXPECT_NE(rc, 0);
    EXPECT_EQ(buffer[0], u'#');
    EXPECT_EQ(cniElementCharacterValue(&rc, format, buffer, 8), 3);  // the terminator uncounted
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(std::u16string(buffer), u"ABC");
    // Only search by name (mode 4) of any type (0) is supported.
    EXPECT_EQ(cniSearchFirstChild(&rc, mqmd, 3, 0, u"Format"), nullptr);
    EXPECT_NE(rc, 0);
    EXPECT_EQ(cniSearchFirstChild(&rc, mqmd, 4, 0, u"format"), nullptr);
    EXPECT_EQ(rc, 0);  // not found is not a failure
}

TEST_F(BrokerSimTest, ByteReadPlacesNothingWhenTheValueIsLongerThanTheCapacity) {
    brokersim::MessageLayout layout;
    layout.body = bytesOf("hello");
    BrokerMessage* message = brokersim::makeMessage(layout);
    int rc = 0;
    BrokerElement* body = cniLastChild(&rc, cniLastChild(&rc, brokersim::rootOf(message)));
    std::uint8_t buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    ByteArrayRef small{buffer, 4};
    EXPECT_EQ(cniElementByteArrayValue(&rc, body, &small), 0);
    EXPECT_NE(rc, 0);
    EXPECT_EQ(buffer[0], '#');
    ByteArrayRef exact{buffer, 5};
    EXPECT_EQ(cniElementByteArrayValue(&rc, body, &exact), 5);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(std::memcmp(buffer, "hello#", 6), 0);
    // No buffer: nothing to place a value in, which fails; an empty value needs none.
    ByteArrayRef none{nullptr, 8};
    EXPECT_EQ(cniElementByteArrayValue(&rc, body, &none), 0);
    EXPECT_NE(rc, 0);
    brokersim::failCall(Call::ElementByteArrayValue, 4, Fault{0, false, -1});
    EXPECT_EQ(cniElementByteArrayValue(&rc, body, &exact), -1);  // result overridden
    layout.body = {};
    BrokerMessage* empty = brokersim::makeMessage(layout);
    BrokerElement* emptyBody = cniLastChild(&rc, cniLastChild(&rc, brokersim::rootOf(empty)));
    rc = -1;
    EXPECT_EQ(cniElementByteArrayValue(&rc, emptyBody, &none), 0);
    EXPECT_EQ(rc, 0);
}

// A fault planned to come after the work (workDone) leaves the work done: the value is read
// in full and returned, and only the code says the call failed.
TEST_F(BrokerSimTest, AFaultAfterTheWorkLeavesTheWorkDone) {
    brokersim::MessageLayout layout;
    layout.mqmdFormat = u"ABC";
    layout.body = bytesOf("hello");
    BrokerMessage* message = brokersim::makeMessage(layout);
    int rc = 0;
    BrokerElement* root = brokersim::rootOf(message);
    BrokerElement* format =
        cniSearchFirstChild(&rc, cniSearchFirstChild(&rc, root, 4, 0, u"MQMD"), 4, 0, u"Format");
    BrokerElement* body = cniLastChild(&rc, cniLastChild(&rc, root));
    ASSERT_NE(format, nullptr);
    ASSERT_NE(body, nullptr);
    const Fault afterWork{7, false, {}, true};
    brokersim::failCall(Call::ElementCharacterValue, 1, afterWork);
    brokersim::failCall(Call::ElementByteArrayValue, 1, afterWork);
    char16_t characters[8] = {};
    EXPECT_EQ(cniElementCharacterValue(&rc, format, characters, sizeof characters), 3);
    EXPECT_EQ(rc, 7);
    EXPECT_EQ(std::u16string(characters), u"ABC");
    std::uint8_t bytes[8] = {};
    ByteArrayRef room{bytes, 8};
    rc = 0;
    EXPECT_EQ(cniElementByteArrayValue(&rc, body, &room), 5);
    EXPECT_EQ(rc, 7);
    EXPECT_EQ(std::memcmp(bytes, "hello", 5), 0);
}

// What the simulator reports of a message is what it holds: its MQIIH and that header's
// Format, or none; and the exception data a caller fetches fills its whole record.
TEST_F(BrokerSimTest, ViewsAndExceptionDataReportWhatIsThere) {
    for (const bool withIih : {false, true}) {
        brokersim::MessageLayout layout;
        layout.withIih = withIih;
        layout.iihFormat = u"MQIMSVS ";
        const brokersim::MessageView view = brokersim::viewMessage(brokersim::makeMessage(layout));
        EXPECT_EQ(view.hasIih, withIih);
        EXPECT_EQ(view.iihFormat,
                  withIih ? std::optional<std::u16string>(u"MQIMSVS ") : std::nullopt);
        EXPECT_EQ(view.mqmdFormat, std::optional<std::u16string>(u"MQSTR   "));
    }
    ExceptionData data{};
    int rc = -1;
    cciGetLastExceptionData(&rc, &data);
    EXPECT_EQ(rc, 0);
    for (const auto byte : data.bytes) EXPECT_NE(byte, 0);
}

TEST_F(BrokerSimTest, CopyIsDeepAndPropagationKeepsACopy) {
    brokersim::MessageLayout layout;
    layout.mqmdFormat = u"MQIMS   ";
    layout.withIih = true;
    layout.body = bytesOf("data");
    BrokerMessage* input = brokersim::makeMessage(layout);
    int rc = 0;
    BrokerMessage* output = cniCreateMessage(&rc, cniGetMessageContext(&rc, input));
    BrokerElement* outRoot = cniRootElement(&rc, output);
    cniCopyElementTree(&rc, cniRootElement(&rc, input), outRoot);
    BrokerElement* outBody = cniLastChild(&rc, cniLastChild(&rc, outRoot));
    Bytes changed = bytesOf("DATA!");
    ByteArrayRef ref{changed.data(), 5};
    cniSetElementByteArrayValue(&rc, outBody, &ref);
    EXPECT_EQ(brokersim::viewMessage(input).body, bytesOf("data"));
    const auto view = brokersim::viewMessage(output);
    EXPECT_EQ(view.body, changed);
    EXPECT_EQ(view.iihFormat, u"MQIMSVS ");
    EXPECT_EQ(view.childNames,
              (std::vector<std::u16string>{u"Properties", u"MQMD", u"MQIIH", u"BLOB"}));

    BrokerNode* node = brokersim::newNodeObject();
    BrokerTerminal* out = cniCreateOutputTerminal(&rc, node, u"out");
    cniPropagate(&rc, out, brokersim::opaqueHandle(1), brokersim::opaqueHandle(2), output);
    cniDeleteMessage(nullptr, output);
    const auto sent = brokersim::propagations();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].terminalName, u"out");
    EXPECT_EQ(sent[0].first, brokersim::opaqueHandle(1));
    EXPECT_EQ(sent[0].copy.body, changed);  // still readable after the delete
    EXPECT_EQ(brokersim::liveMessages(), 0);
}

// A failing copy leaves part of the tree behind, as a real broker's may, so that a plug-in
// that ignores the copy's return code would go on with a tree that looks whole.
TEST_F(BrokerSimTest, AFailingCopyLeavesAPartialTree) {
    brokersim::MessageLayout layout;
    BrokerMessage* input = brokersim::makeMessage(layout);
    int rc = 0;
    BrokerMessage* output = cniCreateMessage(&rc, cniGetMessageContext(&rc, input));
    brokersim::failCall(Call::CopyElementTree, 1);
    cniCopyElementTree(&rc, cniRootElement(&rc, input), cniRootElement(&rc, output));
    EXPECT_NE(rc, 0);
    EXPECT_EQ(brokersim::viewMessage(output).childNames,
              (std::vector<std::u16string>{u"Properties"}));
    cniDeleteMessage(&rc, output);
}

// A message context the simulator never issued is refused and recorded as misuse.
TEST_F(BrokerSimTest, UnknownMessageContextIsMisuse) {
    int rc = 0;
    EXPECT_EQ(
        cniCreateMessage(&rc, reinterpret_cast<BrokerMessageContext*>(brokersim::opaqueHandle(7))),
        nullptr);
    EXPECT_NE(rc, 0);
    const std::vector<std::string> misuse = brokersim::violations();
    ASSERT_EQ(misuse.size(), 1U);
    EXPECT_NE(misuse[0].find("cniCreateMessage: unknown message context"), std::string::npos)
        << misuse[0];
    brokersim::reset();  // the misuse was the point
}

TEST_F(BrokerSimTest, LogRecordsEveryArgumentAndTheClosingNull) {
    int rc = 5;
    // Texts as a plug-in built for this simulator hands them over.
    const std::string module = brokersim::asPluginText("M.cpp");
    const std::string function = brokersim::asPluginText("f()");
    const std::string text = brokersim::asPluginText("text");
    const std::string insert = brokersim::asPluginText("insert");
    cciLog(&rc, LOG_ERROR, module.c_str(), 12, function.c_str(), u"Source", 7U, text.c_str(),
           insert.c_str(), static_cast<const char*>(nullptr));
    const auto logs = brokersim::logRecords();
    ASSERT_EQ(logs.size(), 1U);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(logs[0].module, "M.cpp");
    EXPECT_EQ(logs[0].line, 12);
    EXPECT_EQ(logs[0].function, "f()");
    EXPECT_EQ(logs[0].source, u"Source");
    EXPECT_EQ(logs[0].messageNumber, 7U);
    EXPECT_EQ(logs[0].text, "text");
    EXPECT_EQ(logs[0].inserts, std::vector<std::string>{"insert"});
    EXPECT_TRUE(logs[0].closedByNull);
}

// cciLog reads at most 8 inserts: a call whose 8 inserts are not closed by a null pointer is
// misuse; 7 and the null are not.
TEST_F(BrokerSimTest, LogWithoutItsClosingNullIsMisuse) {
    int rc = 0;
    const std::string a = brokersim::asPluginText("a");
    const char* i = a.c_str();
    cciLog(&rc, LOG_ERROR, i, 1, i, u"S", 1U, i, i, i, i, i, i, i, i,
           static_cast<const char*>(nullptr));
    EXPECT_TRUE(brokersim::violations().empty());
    ASSERT_EQ(brokersim::logRecords().size(), 1U);
    EXPECT_EQ(brokersim::logRecords()[0].inserts.size(), 7U);
    EXPECT_TRUE(brokersim::logRecords()[0].closedByNull);
    cciLog(&rc, LOG_ERROR, i, 1, i, u"S", 1U, i, i, i, i, i, i, i, i, i);
    ASSERT_EQ(brokersim::logRecords().size(), 2U);
    EXPECT_EQ(brokersim::logRecords()[1].inserts.size(), 8U);
    EXPECT_FALSE(brokersim::logRecords()[1].closedByNull);
    EXPECT_EQ(brokersim::violations(), std::vector<std::string>{"cciLog: no closing null pointer"});
    brokersim::reset();  // the misuse was the point
}

// Defining a class without a function table, or reading a body with a negative capacity, is
// refused and recorded as misuse.
TEST_F(BrokerSimTest, ClassWithoutTableAndNegativeCapacityAreMisuse) {
    int rc = 0;
    BrokerFactory* factory = cniCreateNodeFactory(&rc, u"F");
    ASSERT_NE(factory, nullptr);
    cniDefineNodeClass(&rc, factory, u"C", nullptr);
    EXPECT_NE(rc, RC_SUCCESS);
    EXPECT_EQ(brokersim::definedTable(factory, u"C"), nullptr);
    ASSERT_EQ(brokersim::violations().size(), 1U);
    EXPECT_NE(brokersim::violations()[0].find("cniDefineNodeClass"), std::string::npos);

    brokersim::MessageLayout layout;
    layout.body = {1, 2};
    BrokerMessage* message = brokersim::makeMessage(layout);
    BrokerElement* root = cniRootElement(&rc, message);
    BrokerElement* body = cniLastChild(&rc, cniLastChild(&rc, root));
    ASSERT_NE(body, nullptr);
    std::uint8_t buffer[4] = {};
    const ByteArrayRef negative{buffer, -1};
    rc = 0;
    EXPECT_EQ(cniElementByteArrayValue(&rc, body, &negative), 0);
    EXPECT_NE(rc, RC_SUCCESS);
    ASSERT_EQ(brokersim::violations().size(), 2U);
    EXPECT_NE(brokersim::violations()[1].find("negative capacity"), std::string::npos);
    brokersim::reset();  // the misuse was the point
}

// A terminal without a name is refused and recorded as misuse, for input and output alike.
TEST_F(BrokerSimTest, TerminalWithoutANameIsMisuse) {
    NodeFunctionTable table{};
    table.createContext = ostrevel::createContext;
    const brokersim::Node node = brokersim::createNode(table, ostrevel::NODE_CLASS_NAME);
    int rc = 0;
    EXPECT_EQ(cniCreateInputTerminal(&rc, node.object, nullptr), nullptr);
    EXPECT_EQ(rc, RC_FAILURE);
    rc = 0;
    EXPECT_EQ(cniCreateOutputTerminal(&rc, node.object, nullptr), nullptr);
    EXPECT_EQ(rc, RC_FAILURE);
    EXPECT_EQ(
        brokersim::violations(),
        (std::vector<std::string>{"cniCreateInputTerminal: unknown node object or no name",
                                  "cniCreateOutputTerminal: unknown node object or no name"}));
    brokersim::reset();  // the misuse was the point
}

// A search finds a child by its name only when asked by name for any element type: asked for
// any one type, or another way, it finds nothing and fails.
TEST_F(BrokerSimTest, SearchByNameOnlyForAnyElementType) {
    BrokerElement* root = brokersim::rootOf(brokersim::makeMessage({}));
    struct Case {
        std::int32_t mode;
        std::int32_t type;
        bool found;
    };
    const Case cases[] = {
        {SEARCH_CHILD_BY_NAME, SEARCH_ANY_ELEMENT_TYPE, true},
        {SEARCH_CHILD_BY_NAME, SEARCH_ANY_ELEMENT_TYPE + 1, false},
        {SEARCH_CHILD_BY_NAME, 0x01000000, false},
        {SEARCH_CHILD_BY_NAME, SEARCH_ANY_ELEMENT_TYPE - 1, false},
        {SEARCH_CHILD_BY_NAME + 1, SEARCH_ANY_ELEMENT_TYPE, false},
    };
    for (const Case& c : cases) {
        int rc = -1;
        BrokerElement* found = cniSearchFirstChild(&rc, root, c.mode, c.type, u"MQMD");
        EXPECT_EQ(found != nullptr, c.found) << c.mode << " " << c.type;
        EXPECT_EQ(rc, c.found ? RC_SUCCESS : RC_FAILURE) << c.mode << " " << c.type;
    }
}

// Text from the broker is narrowed to ASCII: every character outside it, Latin-1's too,
// becomes '?'.
TEST(BrokerSimText, NarrowingKeepsAsciiOnly) {
    EXPECT_EQ(brokersim::narrow(u"A\u007F\u0080\u00E9\u00FF\u0100\uFFFD"), "A\x7F?????");
}

// Text for the broker is widened a byte at a time, each byte the character of its value:
// bytes of 0x80 and more are not sign-extended.
TEST(BrokerSimText, WideningKeepsEveryByteValue) {
    EXPECT_EQ(brokersim::wide("X\xc3\xa9"), (std::u16string{u'X', u'\u00C3', u'\u00A9'}));
    EXPECT_EQ(brokersim::wide("\xff\x80"), (std::u16string{u'\u00FF', u'\u0080'}));
}

TEST_F(BrokerSimTest, SafeFromSeveralThreads) {
    BrokerMessage* input = brokersim::makeMessage({});
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([input] {
            for (int i = 0; i < 500; ++i) {
                int rc = 0;
                BrokerMessage* m = cniCreateMessage(&rc, cniGetMessageContext(&rc, input));
                cniRootElement(&rc, m);
                cniDeleteMessage(nullptr, m);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(brokersim::liveMessages(), 0);
    EXPECT_EQ(brokersim::callCount(Call::CreateMessage), 2000U);
}

}  // namespace
