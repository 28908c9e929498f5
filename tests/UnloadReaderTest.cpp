// UnloadReaderTest.cpp - the queue unload reader in-process: lines and files with what each
// reads to, or the line and text of its refusal; and a file that changed after its check.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "UnloadReader.h"

namespace {

namespace fs = std::filesystem;

constexpr char MQMD[] = "A ENC 546\nA CCS 819\nA FMT MQSTR   \n";

class UnloadReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ =
            fs::temp_directory_path() /
            ("unload-reader-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override { fs::remove(path_); }
    void write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }

    // Every message of `text` in a few words ("FMT|ENC|CCS|data;"), or "refused: ..." from its
    // refusal, without the file's name.
    std::string read(const std::string& text, std::size_t maxBytes = 1000) {
        write(text);
        std::string out;
        try {
            host::UnloadReader reader(path_.string(), maxBytes);
            while (const std::optional<host::UnloadMessage> m = reader.next()) {
                out += m->format + "|" + std::to_string(m->encoding) + "|" +
                       std::to_string(m->ccsid) + "|" +
                       std::string(m->data.begin(), m->data.end()) + ";";
            }
        } catch (const host::HostError& error) {
            const std::string what = error.what();
            return "refused" + what.substr(what.rfind(':', what.find(": ") - 1));
        }
        return out;
    }

    fs::path path_;
};

TEST_F(UnloadReaderTest, ReadsWhatTheUtilityWrites) {
    const std::string m = MQMD;
    struct Case {
        std::string file;
        std::string read;
    };
    const Case cases[] = {
        {m + "X 4142\n", "MQSTR   |546|819|AB;"},
        {m + "X 6a6B\n", "MQSTR   |546|819|jk;"},  // hex in either case
        {"A ENC 546   \nA CCS 819  \nA FMT MQSTR   \nX 41\n", "MQSTR   |546|819|A;"},
        {"A ENC 546\nA CCS 819\nA FMT MQIMS\nX 41\n", "MQIMS   |546|819|A;"},
        {"A ENC 546\nA CCS 819\nA FMT\nX 41\n", "        |546|819|A;"},
        {m + "X 41 text column\r\n", "MQSTR   |546|819|A;"},
        {m + "S \"a~\"b~~c\"\n", "MQSTR   |546|819|a\"b~c;"},
        {m + "S \"a~xb\"\n", "MQSTR   |546|819|a~xb;"},  // ~ before another character stays
        {m + "S plain \t \n", "MQSTR   |546|819|plain;"},
        {m + "T  as is  \n", "MQSTR   |546|819| as is  ;"},
        // An empty message stays apart, whether an N line or a repeated code starts the next.
        {m + m + "X 42\n", "MQSTR   |546|819|;MQSTR   |546|819|B;"},
        {"N\n" + m + "N\n" + m + "X 42\n", "MQSTR   |546|819|;MQSTR   |546|819|B;"},
        {m + "X 41\n* between\n" + m + "X 42\n", "MQSTR   |546|819|A;MQSTR   |546|819|B;"},
        {m + "X " + std::string(65534, '4') + "\n",
         "refused:4: message 1 is larger than --max-input-size (1000 bytes)"},
    };
    for (const Case& c : cases) EXPECT_EQ(read(c.file), c.read) << c.file.substr(0, 120);
    EXPECT_EQ(read(m + "X " + std::string(65534, '4') + "\n", 40000).size(),
              std::string("MQSTR   |546|819|;").size() + 32767);  // a line of 65,536 bytes
}

// The header is the comment lines before the first message; comments between messages are
// not part of it.
TEST_F(UnloadReaderTest, TheHeaderIsWhatComesBeforeTheFirstMessage) {
    write("* one\n* two\n\n" + std::string(MQMD) + "X 41\n* between\n" + MQMD + "X 42\n");
    host::UnloadReader reader(path_.string(), 1000);
    ASSERT_TRUE(reader.next());
    EXPECT_EQ(reader.header(), (std::vector<std::string>{"* one", "* two"}));
    ASSERT_TRUE(reader.next());
    EXPECT_FALSE(reader.next());
    EXPECT_EQ(reader.header(), (std::vector<std::string>{"* one", "* two"}));
}

TEST_F(UnloadReaderTest, RefusesWhatIsNotWhole) {
    const std::string m = MQMD;
    struct Case {
        std::string file;
        std::string refusal;
    };
    const Case cases[] = {
        {m + "X 41", ":4: the file ends inside this line, without its line end: cut short?"},
        {m + "X 414\n", ":4: an odd number of hex digits"},
        {m + "X414\n", ":4: a data line needs a blank after its kind"},
        {m + "S \"open\n", ":4: a string without its closing quote"},
        {"A ENC 546\nA FMT MQSTR   \nX 41\n",
         ":1: a message without CCS (its MQMD's Encoding, CodedCharSetId and Format are needed)"},
        {"A ENC 546 x\nA CCS 819\nA FMT MQSTR   \nX 41\n", ":1: ENC 546 x is not a number"},
        {m + "A MSI 0102\nX 41\n", ":4: MSI 0102 is not 48 hex digits"},
        {m + "X " + std::string(65535, '4') + "\n", ":4: line longer than 65536 bytes"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read(c.file), "refused" + c.refusal) << c.file.substr(0, 120);
    }
}

TEST_F(UnloadReaderTest, AFileThatChangedAfterItsCheckIsRefused) {
    write(std::string(MQMD) + "X 41\n");
    std::optional<host::FileState> checked;
    {
        host::UnloadReader check(path_.string(), 1000);
        while (check.next()) {
        }
        checked = check.openedState();
    }
    ASSERT_TRUE(checked);
    {
        host::UnloadReader again(path_.string(), 1000, checked);  // unchanged: read again
        EXPECT_TRUE(again.next());
    }
    std::ofstream(path_, std::ios::binary | std::ios::app) << std::string(MQMD) << "X 42\n";
    try {
        host::UnloadReader changed(path_.string(), 1000, checked);
        ADD_FAILURE() << "a grown file was read again";
    } catch (const host::HostError& error) {
        EXPECT_NE(std::string(error.what()).find("changed since it was checked"), std::string::npos)
            << error.what();
    }
}

}  // namespace
