// NewFilesTest.cpp - new files written whole or not at all: short writes, failed writes and
// closes, and the digest of what was written.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FileCallHooks.h"
#include "TempNames.h"
#include "files/ContentHash.h"
#include "files/NewFiles.h"

namespace {

using test::processNumber;

// Every write and close of a new file is checked: short writes go on until all is written; a
// failed write or close names the file and the reason, and the partial file is removed.
TEST(CheckedIo, NewFilesAreWholeOrGone) {
    struct Hooks {
        static long oneByte(int fd, const void* bytes, std::size_t count) {
            return test::systemWrite(fd, bytes, count > 0 ? 1 : 0);
        }
        static long fullAfterThree(int fd, const void* bytes, std::size_t count) {
            static std::size_t written = 0;
            if (written >= 3) {
                errno = ENOSPC;
                return -1;
            }
            const long put = test::systemWrite(fd, bytes, count < 3 ? count : 3);
            written += static_cast<std::size_t>(put);
            return put;
        }
        static int failingClose(int fd) {
            (void)test::systemClose(fd);
            errno = EIO;
            return -1;
        }
    };
    const std::string path = ::testing::TempDir() + "checked-io-" + processNumber() + ".bin";
    const std::vector<std::uint8_t> bytes(20000, 0x5A);

    const test::FileCalls shortWrites = test::systemCallsWith(Hooks::oneByte);
    host::platform::setFileCalls(&shortWrites);
    const host::FileDigest digest =
        host::writeNewFile(path, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 100));
    host::platform::setFileCalls(nullptr);
    // Written a byte at a time, the file's digest is still that of all its bytes.
    host::ContentHash whole;
    whole.add(bytes.data(), 100);
    EXPECT_EQ(digest, whole.digest());
    EXPECT_EQ(digest.size, 100U);
    std::FILE* written = std::fopen(path.c_str(), "rb");
    ASSERT_NE(written, nullptr);
    std::fseek(written, 0, SEEK_END);
    EXPECT_EQ(std::ftell(written), 100);
    std::fclose(written);
    std::remove(path.c_str());

    // A new file is never written over one that is there, which stays as it was.
    std::ofstream(path, std::ios::binary) << "there";
    try {
        host::writeNewFile(path, {'x'});
        ADD_FAILURE() << "written over " << path;
    } catch (const host::HostError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("cannot write " + path + ": ", 0), 0U)
            << error.what();
    }
    std::ifstream kept(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "there");
    kept.close();
    std::remove(path.c_str());

    struct Case {
        test::FileCalls calls;
        std::string error;
    };
    const Case cases[] = {
        {test::systemCallsWith(Hooks::fullAfterThree),
         "cannot write " + path + ": No space left on device"},
        {test::systemCallsWith(Hooks::oneByte, Hooks::failingClose),
         "cannot write " + path + ": Input/output error"},
    };
    for (const Case& c : cases) {
        host::platform::setFileCalls(&c.calls);
        try {
            host::writeNewFile(path, bytes);
            ADD_FAILURE() << "reported as written: " << c.error;
        } catch (const host::HostError& error) {
            EXPECT_EQ(std::string(error.what()), c.error);
        }
        host::platform::setFileCalls(nullptr);
        EXPECT_FALSE(std::filesystem::exists(path)) << "a partial file was left: " << c.error;
    }
}

}  // namespace
