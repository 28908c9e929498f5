// UnloadWriterTest.cpp - what the unload writer writes, the reader reads back.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TempNames.h"
#include "unload/UnloadReader.h"
#include "unload/UnloadWriter.h"

namespace {

using test::processNumber;

// What the writer writes, the reader reads back: headers, MQMD lines, data of any length,
// empty messages.
TEST(UnloadWriter, WhatIsWrittenReadsBack) {
    const std::string path = ::testing::TempDir() + "unload-writer-" + processNumber() + ".unload";
    // The last header line keeps a CR of its own (it was read from a line ending "\r\r\n").
    const std::vector<std::string> header = {"* made here", "* ends in a CR\r"};
    const std::vector<std::vector<std::uint8_t>> datas = {{},
                                                          {0x00},
                                                          std::vector<std::uint8_t>(25, 0xAB),
                                                          std::vector<std::uint8_t>(26, 0x41),
                                                          std::vector<std::uint8_t>(1000, 0xFF)};
    const std::vector<std::string> mqmd = {"A ENC 546", "A CCS 819", "A FMT MQSTR   "};
    std::string text = host::headerText(header);
    for (const auto& data : datas) text += host::messageText(mqmd, data);
    std::ofstream(path, std::ios::binary) << text;
    host::UnloadReader reader(path, 1U << 20);
    for (const auto& data : datas) {
        const std::optional<host::UnloadMessage> message = reader.next();
        ASSERT_TRUE(message);
        EXPECT_EQ(message->data, data);
        EXPECT_EQ(message->mqmdLines, mqmd);
    }
    EXPECT_FALSE(reader.next());
    EXPECT_EQ(reader.header(), header);
    std::remove(path.c_str());
}

}  // namespace
