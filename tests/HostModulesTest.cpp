// HostModulesTest.cpp - smaller modules of ostrevel-host in-process: the MQIIH decoder, the
// display of names, the progress bar, new files and the staging folder on a full
// disk, the manifest's line forms, and an unload file cut during the replay.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "FileCallHooks.h"
#include "Ostrevel.h"
#include "RunReport.h"
#include "common/DisplayText.h"
#include "files/ContentHash.h"
#include "files/InputFiles.h"
#include "files/LineReader.h"
#include "files/NewFiles.h"
#include "files/OutputStage.h"
#include "files/StandardStreams.h"
#include "platform/Files.h"
#include "platform/Interrupts.h"
#include "platform/Memory.h"
#include "replay/Mqiih.h"
#include "replay/UnloadReader.h"
#include "replay/UnloadWriter.h"
#include "run/Batch.h"
#include "run/OutputPaths.h"
#include "run/PluginVersion.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A part of a file name that no other test process uses at the same time.
std::string processNumber() {
    static const std::string number = std::to_string(std::random_device{}());
    return number;
}

Bytes ascii(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

void put(Bytes& out, std::uint32_t value, bool bigEndian) {
    for (int i = 0; i < 4; ++i) {
        const int shift = bigEndian ? 24 - 8 * i : 8 * i;
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// An ASCII MQIIH with distinct characters in its three one-byte fields, then `body`.
Bytes mqiih(bool bigEndian, const Bytes& body = {}) {
    Bytes out = ascii("IIH ");
    put(out, 1, bigEndian);
    put(out, 84, bigEndian);
    put(out, 0, bigEndian);
    put(out, 0, bigEndian);
    const Bytes names = ascii("MQIMSVS LTERM   MFSMAP  MQIMSVS AUTH    ");
    out.insert(out.end(), names.begin(), names.begin() + 8);
    put(out, 5, bigEndian);
    out.insert(out.end(), names.begin() + 8, names.end());
    out.insert(out.end(), 16, 0xAB);
    const Bytes states = ascii("1CS ");
    out.insert(out.end(), states.begin(), states.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

TEST(Mqiih, FieldsInEitherByteOrder) {
    for (const auto& [encoding, bigEndian] : {std::pair{785, true}, std::pair{546, false}}) {
        // UTF-8 is built into every iconv, also under an emulator without the target's modules.
        const auto reading = host::readMqiih(mqiih(bigEndian, ascii("BODY")), encoding, 1208);
        ASSERT_TRUE(reading);
        ASSERT_TRUE(reading->header) << encoding << " " << reading->problem;
        const host::Mqiih& h = *reading->header;
        EXPECT_EQ(h.format, "MQIMSVS ");
        EXPECT_TRUE(h.formatExact);
        EXPECT_EQ(h.formatHex, "4D51494D53565320");
        EXPECT_EQ(h.flags, 5U);
        EXPECT_EQ(h.ltermOverride, "LTERM   ");
        EXPECT_EQ(h.authenticator, "AUTH    ");
        EXPECT_EQ(h.tranState, "1");
        EXPECT_EQ(h.commitMode, "C");
        EXPECT_EQ(h.securityScope, "S");
    }
}

TEST(Mqiih, WhatIsNoValidMqiih) {
    struct Case {
        Bytes data;
        std::int32_t encoding, ccsid;
        std::string problem;  // empty: a valid MQIIH
    };
    Bytes badStrucId = mqiih(false);
    badStrucId[1] = 0x90;
    Bytes cutShort = mqiih(false);
    cutShort.pop_back();
    const Case cases[] = {
        {mqiih(false), 546, 1208, ""},  // an MQIIH and an empty body
        {cutShort, 546, 1208, "its data (83 bytes) is shorter than an MQIIH (84 bytes)"},
        {mqiih(true), 0, 1208, "its MQMD Encoding 0 names no byte order"},
        {mqiih(true), 3, 1208, "its MQMD Encoding 3 names no byte order"},
        {mqiih(true), 546, 1208, "its Version reads 16777216 little-endian"},
        {badStrucId, 546, 1208, "its StrucId X'49904820' is not text in CCSID 1208"},
    };
    for (const Case& c : cases) {
        const auto reading = host::readMqiih(c.data, c.encoding, c.ccsid);
        ASSERT_TRUE(reading) << c.problem;
        if (c.problem.empty()) {
            EXPECT_TRUE(reading->header) << reading->problem;
        } else {
            EXPECT_FALSE(reading->header) << c.problem;
            EXPECT_NE(reading->problem.find(c.problem), std::string::npos) << reading->problem;
        }
    }
    EXPECT_FALSE(host::readMqiih(mqiih(false), 546, 99999));  // no such code page: refused
}

TEST(DisplayText, NamesAreEscapedAtEveryBound) {
    struct Case {
        std::string name;
        std::string shown;
    };
    const Case cases[] = {
        {"plain.bin", "plain.bin"},
        {"d\xC3\xA9j\xC3\xA0", "d\xC3\xA9j\xC3\xA0"},  // UTF-8 as it stands
        {"a\nb", "\"a\\nb\""},
        {"a\\nb", "\"a\\\\nb\""},  // a backslash and n: not a newline
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"\x1F", "\"\\x1F\""},
        {"~", "~"},
        {"\x7F", "\"\\x7F\""},
        {"\xC2\xA0", "\xC2\xA0"},             // U+00A0, past the C1 controls
        {"\xC2\x9F", "\"\\u{009F}\""},        // U+009F, the last C1 control
        {"\xC2\x80", "\"\\u{0080}\""},        // U+0080, the first
        {"\xE2\x80\xA9", "\"\\u{2029}\""},    // paragraph separator
        {"\xE2\x80\xAE", "\"\\u{202E}\""},    // right-to-left override
        {"\xEF\xBB\xBF#", "\"\\u{FEFF}#\""},  // a byte order mark: invisible
        {"a\xE2\x80\x8B"
         "b",
         "\"a\\u{200B}b\""},                               // a zero-width space
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},          // U+10FFFF
        {"\xF4\x90\x80\x80", "\"\\xF4\\x90\\x80\\x80\""},  // past U+10FFFF
        {"\xFF", "\"\\xFF\""},
    };
    for (const Case& c : cases) EXPECT_EQ(host::quotedName(c.name), c.shown) << c.shown;
    EXPECT_FALSE(host::isValidUtf8("\xF4\x90\x80\x80"));
    EXPECT_EQ(host::hexOf("\xF4\x90"), "f490");
}

// What was written to `file`, a temporary file, which is then closed.
std::string contentsOf(std::FILE* file) {
    std::rewind(file);
    std::string written;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        written.push_back(static_cast<char>(c));
    }
    std::fclose(file);
    return written;
}

TEST(RunReport, TheProgressBarRewritesItsOwnLine) {
    std::FILE* capture = std::tmpfile();
    ASSERT_NE(capture, nullptr);
    std::fflush(stderr);
    const int saved = dup(fileno(stderr));
    ASSERT_GE(saved, 0);
    ASSERT_GE(dup2(fileno(capture), fileno(stderr)), 0);
    {
        host::RunOptions options;
        host::NodeSettings settings;
        host::RunReport report(options, settings, stdout, true);
        report.progress(1, 40);
        report.progress(40, 40);
        host::RunReport::endProgress();
    }
    std::fflush(stderr);
    dup2(saved, fileno(stderr));
    close(saved);
    EXPECT_EQ(contentsOf(capture),
              "\r[                              ] 1/40\r[" + std::string(30, '#') + "] 40/40\n");
}

// Each row shows its own message's figures: the bytes in, and the bytes of the message sent
// on ("-" for a message sent nowhere), which for a conversion differ from those in.
TEST(RunReport, TheTableShowsEachMessagesBytesInAndOut) {
    std::FILE* capture = std::tmpfile();
    ASSERT_NE(capture, nullptr);
    struct Case {
        const char* name;
        std::optional<std::string> terminal;
        bool converted;
        std::uint64_t inputBytes;
        std::uint64_t outputBytes;
        std::string shown;  // the row up to its log column
    };
    const Case cases[] = {
        {"wrap", "out", true, 5, 9, "wrap   converted -> out              5         9"},
        {"strip", "out", true, 4096, 4092, "strip  converted -> out           4096      4092"},
        {"fail", "failure", false, 7, 7, "fail   unchanged -> failure          7         7"},
        {"lost", std::nullopt, false, 3, 0, "lost   nowhere                       3         -"},
    };
    const std::string logAndReason = "  -" + std::string(30, ' ') + "  why\n";
    std::string expected = "input  route                        in       out  log" +
                           std::string(28, ' ') + "  reason\n";
    {
        host::RunOptions options;
        host::NodeSettings settings;
        host::RunReport report(options, settings, capture, false);
        for (const Case& c : cases) {
            host::Entry entry;
            entry.name = c.name;
            host::Observed observed;
            observed.terminal = c.terminal;
            observed.converted = c.converted;
            report.row({entry, observed, host::ReasonCode::Converted, "why", true, std::nullopt,
                        c.inputBytes, c.outputBytes});
            expected += c.shown + logAndReason;
        }
    }
    EXPECT_EQ(contentsOf(capture), expected);
}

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

// A run's outputs are staged: a disk that fills up (the write seam's ENOSPC) leaves the new
// output folder as it was (gone), and the error names the output where it would have been;
// a committed stage moves out/ into place with its marker, and a second commit over it
// replaces it.
TEST(OutputStage, AFailedRunLeavesTheFolderAsItWas) {
    namespace fs = std::filesystem;
    struct Hooks {
        static long full(int /*fd*/, const void* /*bytes*/, std::size_t /*count*/) {
            errno = ENOSPC;
            return -1;
        }
    };
    const fs::path root = fs::path(::testing::TempDir()) / ("output-stage-" + processNumber());
    fs::remove_all(root);
    const fs::path folder = root / "new" / "dir";
    std::string error;
    {
        host::OutputStage stage(folder.string(), false);
        const test::FileCalls fullDisk = test::systemCallsWith(Hooks::full);
        host::platform::setFileCalls(&fullDisk);
        try {
            stage.write("out/a.bin", {1, 2, 3});
        } catch (const host::HostError& failed) {
            error = stage.abandon(failed.what());
        }
        host::platform::setFileCalls(nullptr);
    }
    // The tool shows the paths it makes with '/' on every platform.
    EXPECT_EQ(error, "cannot write " + (folder / "out" / "a.bin").generic_string() +
                         ": No space left on device; nothing was written: " +
                         folder.generic_string() + " is as it was");
    EXPECT_FALSE(fs::exists(root)) << "the folders the run made are left";
    // Every folder the run made goes, however DIR is spelled; nothing it did not make.
    for (const std::string spelling : {"a/../b/./c/", "a/./b/../c"}) {
        fs::create_directories(root / "kept");
        {
            host::OutputStage stage((root / "kept" / spelling).string(), false);
            (void)stage.abandon("failed");
        }
        EXPECT_TRUE(fs::is_empty(root / "kept")) << spelling << ": folders the run made are left";
        fs::remove_all(root);
    }

    for (const std::string body : {"first", "second"}) {
        host::OutputStage stage(folder.string(), true);
        stage.write("out/a.bin", {body.begin(), body.end()});
        stage.commit();
        std::ifstream written(folder / "out" / "a.bin");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), body);
    }
    // A folder put in DIR/out while a run went is someone else's: the commit refuses it,
    // and it stays with what is in it.
    const fs::path other = root / "other";
    {
        host::OutputStage stage(other.string(), false);
        stage.write("out/a.bin", {1});
        fs::create_directory(other / "out");
        host::writeNewFile((other / "out" / "mine.txt").string(), {2});
        EXPECT_THROW(stage.commit(), host::HostError);
        EXPECT_TRUE(fs::exists(other / "out" / "mine.txt")) << "a folder put there was replaced";
    }
    fs::remove_all(other);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{host::OUTPUT_MARKER_NAME, "out"}));
    fs::remove_all(root);
}

// Each manifest line form, taken with its meaning or refused with MANIFEST:LINE and why: '#'
// starts a comment where a field would begin, never inside a field or quotes; control bytes
// (NUL first) are refused, as in the unload reader; a CRLF line end is a line end; a line of
// too few or too many fields says how many it has; a manifest of no message is no batch.
TEST(Batch, ManifestLinesByOneRule) {
    const std::string path =
        ::testing::TempDir() + "manifest-lines-" + processNumber() + ".manifest";
    struct Case {
        std::string line;
        std::string read;  // "BODY|MQMD|MQIIH" (MQIIH "-" for none), or the error's end
    };
    const std::string at = host::quotedName(path) + ":1: ";
    const Case cases[] = {
        {"order.txt MQSTR", "order.txt|MQSTR   |-"},
        {"order.txt MQSTR # the order form", "order.txt|MQSTR   |-"},
        {"\xEF\xBB\xBForder.txt MQSTR", "order.txt|MQSTR   |-"},  // a byte order mark
        {"order.txt MQIMS #MQIIH", "order.txt|MQIMS   |-"},
        {"order.txt\tMQIMS\tMQIMSVS\r", "order.txt|MQIMS   |MQIMSVS "},
        {"a#b.txt MQSTR", "a#b.txt|MQSTR   |-"},
        {"\"#x y.txt\" \"MQ STR\"", "#x y.txt|MQ STR  |-"},
        {"order.txt MQIMS -", "order.txt|MQIMS   |-"},
        {std::string("p.txt\0zzz MQSTR", 15), at + "not a text file (a NUL byte at column 6)"},
        {"p.txt\x01zzz MQSTR", at + "control byte \"\\x01\" at column 6: a manifest is text"},
        {"p.txt MQSTR\x7F", at + "control byte \"\\x7F\" at column 12: a manifest is text"},
        {"p.txt\rx MQSTR", at + "control byte \"\\x0D\" at column 6: a manifest is text"},
        {"\"p.txt\"x MQSTR", at + "text right after a closing quote (a blank must follow it)"},
        {"\"p.txt MQSTR", at + "unclosed quote"},
        {"p.txt", at + "expected BODY-FILE MQMD-FORMAT [MQIIH-FORMAT], found 1 field"},
        {"p.txt MQIMS MQIMSVS extra",
         at + "expected BODY-FILE MQMD-FORMAT [MQIIH-FORMAT], found 4 fields"},
        {"  # a manifest of comments only",
         host::quotedName(path) + " names no message (only blank and comment lines)"},
    };
    for (const Case& c : cases) {
        std::ofstream(path, std::ios::binary) << c.line << "\n";
        host::RunOptions options;
        options.manifest = path;
        std::string read;
        try {
            host::BatchSource batch(options);
            const std::optional<host::Entry> entry = batch.next();
            ASSERT_TRUE(entry) << c.line;
            read = std::filesystem::path(entry->path).filename().string() + "|" +
                   entry->mqmdFormat + "|" + entry->iihFormat.value_or("-");
        } catch (const host::HostError& error) {
            read = error.what();
        }
        EXPECT_EQ(read, c.read) << c.line;
    }
    std::remove(path.c_str());
}

// Every message about a line of a file names it FILE:LINE with the name quoted as every name
// is, whichever part of the tool reads the line: the manifest's fields, a line too long for
// its reader, an unload file's line forms, its MQIIH, and the place a message is named by.
TEST(Batch, EveryFileLineNamesTheFileAlike) {
    // A bidirectional control, which a name shows only escaped, in quotes.
    const std::string stem = ::testing::TempDir() + "l\xE2\x80\xAEq-" + processNumber();
    struct Case {
        std::string suffix;
        std::string text;
        std::string line;  // the "LINE: what is wrong" that follows the quoted name and ':'
    };
    const std::string mqmd = "A ENC 546\nA CCS 819\nA FMT MQSTR   \n";
    const Case cases[] = {
        {".manifest", "p.txt\n", "1: expected BODY-FILE MQMD-FORMAT [MQIIH-FORMAT]"},
        {".manifest", "\n" + std::string(70000, 'p') + " MQSTR\n", "2: line longer than"},
        {".unload", "X 41\n" + mqmd, "1: data before any A line"},
        {".unload", mqmd + "X " + std::string(70000, '4') + "\n", "4: line longer than"},
        {".unload", "A ENC 546\nA CCS 65535\nA FMT MQIMS   \nX " + std::string(200, '4') + "\n",
         "1: CCSID 65535"},
        {".unload", mqmd + "X 41\n", "1"},  // taken: where the message is
    };
    for (const Case& c : cases) {
        const std::string path = stem + c.suffix;
        std::ofstream(host::platform::pathOf(path), std::ios::binary) << c.text;
        host::RunOptions options;
        if (c.suffix == ".manifest") {
            options.manifest = path;
        } else {
            options.unload = true;
            options.files = {path};
        }
        std::string said;
        try {
            host::BatchSource batch(options);
            const std::optional<host::Entry> entry = batch.next();
            ASSERT_TRUE(entry) << c.text.substr(0, 40);
            said = entry->where;
        } catch (const host::HostError& error) {
            said = error.what();
        }
        EXPECT_EQ(said.substr(0, host::quotedName(path).size() + 1 + c.line.size()),
                  host::quotedName(path) + ":" + c.line)
            << said;
        std::filesystem::remove(host::platform::pathOf(path));
    }
}

// FILEs are one message each, in order, with the Format options' Formats padded; no FILE is
// standard input, once.
TEST(Batch, EachFileIsOneMessage) {
    struct Case {
        std::vector<std::string> files;
        std::string read;  // "NAME|PATH|MQMD|MQIIH;" per entry
    };
    const Case cases[] = {
        {{}, "(stdin)|-|MQIMS   |MQIMSVS ;"},
        {{"a.bin", "-", "b.bin"},
         "a.bin|a.bin|MQIMS   |MQIMSVS ;(stdin)|-|MQIMS   |MQIMSVS ;b.bin|b.bin|MQIMS   |MQIMSVS "
         ";"},
    };
    for (const Case& c : cases) {
        host::RunOptions options;
        options.files = c.files;
        options.mqmdFormat = "MQIMS";
        options.iihFormat = "MQIMSVS";
        host::BatchSource batch(options);
        std::string read;
        while (const std::optional<host::Entry> entry = batch.next()) {
            read += entry->name + "|" + entry->path + "|" + entry->mqmdFormat + "|" +
                    entry->iihFormat.value_or("-") + ";";
        }
        EXPECT_EQ(read, c.read);
    }
}

// A manifest on standard input is read once, so the run's second pass takes the entries kept
// from the first, all of them; a "-" body in it would be the manifest itself, and is refused.
TEST(Batch, AManifestOnStandardInputIsReadOnce) {
    struct Case {
        std::string manifest;
        std::string read;  // "BODY|MQMD;" per entry, each pass closed by "/", or the error
    };
    const Case cases[] = {
        {"a.txt MQSTR\n# a comment\nb.txt MQIMS MQIMSVS\n",
         "a.txt|MQSTR   ;b.txt|MQIMS   ;/a.txt|MQSTR   ;b.txt|MQIMS   ;/"},
        {"a.txt MQSTR\n- MQSTR\n",
         "a.txt|MQSTR   ;standard input:2: '-' names standard input, which holds the manifest"},
    };
    const int saved = dup(fileno(stdin));
    ASSERT_GE(saved, 0);
    for (const Case& c : cases) {
        std::FILE* manifest = std::tmpfile();
        ASSERT_NE(manifest, nullptr);
        ASSERT_EQ(std::fwrite(c.manifest.data(), 1, c.manifest.size(), manifest),
                  c.manifest.size());
        ASSERT_EQ(std::fflush(manifest), 0);
        std::rewind(manifest);
        ASSERT_GE(dup2(fileno(manifest), fileno(stdin)), 0);
        host::RunOptions options;
        options.manifest = "-";
        std::string read;
        try {
            host::BatchSource batch(options);
            for (int pass = 0; pass < 2; ++pass) {
                while (const std::optional<host::Entry> entry = batch.next()) {
                    read += entry->path + "|" + entry->mqmdFormat + ";";
                }
                read += "/";
                batch.rewind();
            }
        } catch (const host::HostError& error) {
            read += error.what();
        }
        EXPECT_EQ(read, c.read) << c.manifest;
        std::fclose(manifest);
    }
    dup2(saved, fileno(stdin));
    close(saved);
}

// An unload file cut short between its check and its replay is said to have changed since
// it was checked, not to end inside a line.
TEST(Batch, AnUnloadFileCutDuringTheReplayHasChanged) {
    const std::string path =
        std::filesystem::path(::testing::TempDir() + "cut-replay-" + processNumber() + ".unload")
            .generic_string();  // a name shown as it is, unquoted
    std::string text;
    for (int i = 0; i < 2000; ++i) {
        text += "A ENC 546\nA CCS 819\nA FMT MQSTR\nX " + std::string(100, 'A') + "\n";
    }
    std::ofstream(path, std::ios::binary) << text;
    host::RunOptions options;
    options.unload = true;
    options.files = {path};
    // The rest of the replay of `batch` is refused as a file that changed since its check.
    auto expectChanged = [&path](host::BatchSource& batch, const char* otherwise) {
        try {
            while (batch.next()) {
            }
            ADD_FAILURE() << otherwise;
        } catch (const host::HostError& error) {
            const std::string what = error.what();
            EXPECT_EQ(what.rfind(path + " changed since it was checked", 0), 0U) << what;
            EXPECT_EQ(what.find("changed since", path.size() + 2), std::string::npos)
                << "said once: " << what;
        }
    };
    host::BatchSource batch(options);
    std::size_t messages = 0;
    while (batch.next()) ++messages;
    EXPECT_EQ(messages, 2000U);
    batch.rewind();
    ASSERT_TRUE(batch.next());
    std::filesystem::resize_file(path, text.size() / 2 + 7);
    expectChanged(batch, "a file cut short was replayed as if whole");
    // Written to (the same size, a byte no longer hex) while it is read again: the same.
    std::ofstream(path, std::ios::binary) << text;
    messages = 0;
    host::BatchSource again(options);
    while (again.next()) ++messages;
    again.rewind();
    ASSERT_TRUE(again.next());
    std::string changed = text;
    changed[changed.find("X ", text.size() / 2) + 5] = 'G';
    std::ofstream(path, std::ios::binary) << changed;
    expectChanged(again, "a file written to was replayed as if unchanged");
    std::remove(path.c_str());
}

// A manifest is read again only as its first reading found it: one with a line added before
// its second reading (whose output was never planned), or cut or written over in place before
// or during it, is refused as changed, not read as another batch; a line added during the
// second reading is not read.
TEST(Batch, AManifestChangedBetweenItsReadingsIsHeldToItsFirst) {
    namespace fs = std::filesystem;
    const std::string path =
        fs::path(::testing::TempDir() + "changed-" + processNumber() + ".manifest")
            .generic_string();  // a name shown as it is, unquoted
    std::string text;
    // Longer than a read, so that a cut during the second reading is felt.
    for (int i = 0; i < 20000; ++i) text += "b" + std::to_string(i % 10) + ".txt MQSTR\n";
    const std::string changed = path + " changed since it was checked";
    auto add = [](const std::string& p, const std::string&) {
        std::ofstream(p, std::ios::binary | std::ios::app) << "added.txt MQSTR\n";
    };
    auto cut = [](const std::string& p, const std::string& t) { fs::resize_file(p, t.size() / 2); };
    auto overwrite = [](const std::string& p, const std::string& t) {
        std::string other = t;
        other[other.size() - 3] = 'R';  // MQSTR becomes MQSRR: still a good line
        std::ofstream(p, std::ios::binary) << other;
        fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(2));
    };
    struct Change {
        const char* name;
        void (*make)(const std::string& path, const std::string& text);
        bool duringSecond;  // after the second reading's first line, else before it
        std::string read;   // the second reading's entries, or its error's start
    };
    const Change changes[] = {
        {"a line added before", add, false, changed},
        {"a line added during", add, true, "20000"},
        {"cut before", cut, false, changed},
        {"cut during", cut, true, changed},
        {"written over before", overwrite, false, changed},
        {"written over during", overwrite, true, changed},
    };
    for (const Change& change : changes) {
        std::ofstream(path, std::ios::binary) << text;
        host::RunOptions options;
        options.manifest = path;
        host::BatchSource batch(options);
        std::size_t entries = 0;
        while (batch.next()) ++entries;
        ASSERT_EQ(entries, 20000U);
        std::string read;
        try {
            if (!change.duringSecond) change.make(path, text);
            batch.rewind();
            entries = 0;
            while (batch.next()) {
                if (++entries == 1 && change.duringSecond) change.make(path, text);
            }
            read = std::to_string(entries);
        } catch (const host::HostError& error) {
            read = error.what();
        }
        EXPECT_EQ(read.rfind(change.read, 0), 0U) << change.name << ": " << read;
    }
    std::remove(path.c_str());
}

// Output paths clash when one would be a file and also a folder of another, at any depth.
TEST(OutputPaths, ClashesAreFoundAtAnyDepth) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(::testing::TempDir()) / ("output-paths-" + processNumber());
    fs::create_directories(root / "k" / "y#2");
    std::ofstream(root / "k" / "y") << "y";
    std::ofstream(root / "k" / "y#2" / "z") << "z";
    std::ofstream(root / "other") << "o";
    auto plan = [&](const std::vector<fs::path>& inputs) {
        host::OutputPlanner planner((root / "o").string(), std::nullopt);
        for (const fs::path& input : inputs) {
            host::Entry entry;
            entry.name = entry.path = input.string();
            planner.add(entry);
        }
        return planner.finish();
    };
    // The same file twice gets "#2"; the other keeps its place below the common folder.
    EXPECT_EQ(plan({root / "k" / "y", root / "k" / "y", root / "other"}),
              (std::vector<std::string>{"k/y", "k/y#2", "other"}));
    try {
        plan({root / "k" / "y", root / "k" / "y", root / "k" / "y#2" / "z", root / "other"});
        ADD_FAILURE() << "k/y#2 as a file and as a folder went unnoticed";
    } catch (const host::HostError& error) {
        EXPECT_NE(
            std::string(error.what()).find("k/y#2 would be a file and also the folder of k/y#2/z"),
            std::string::npos)
            << error.what();
    }
    fs::remove_all(root);
}

#ifdef _WIN32
// On Windows paths are compared as Windows compares them: one folder spelled two ways is one,
// written as first spelled; a drive letter in either case is one drive; and inputs on two
// drives keep their drive as the first part of their output paths, never an empty one.
TEST(OutputPaths, PathsAreComparedAsWindowsDoes) {
    namespace fs = std::filesystem;
    const fs::path root =
        fs::absolute(fs::path(::testing::TempDir()) / ("windows-paths-" + processNumber()));
    fs::create_directories(root / "Data");
    std::ofstream(root / "Data" / "a.txt") << "a";
    std::ofstream(root / "Data" / "b.txt") << "b";
    std::ofstream(root / "other.txt") << "o";
    auto plan = [&](const std::vector<std::string>& inputs) {
        host::OutputPlanner planner(host::platform::textOf(root / "o"), std::nullopt);
        for (const std::string& input : inputs) {
            host::Entry entry;
            entry.name = entry.path = input;
            planner.add(entry);
        }
        return planner.finish();
    };
    const std::string at = host::platform::textOf(root);
    std::string lowerDrive = at;
    lowerDrive[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lowerDrive[0])));
    EXPECT_EQ(plan({at + "/Data/a.txt", at + "/data/b.txt", lowerDrive + "/other.txt"}),
              (std::vector<std::string>{"Data/a.txt", "Data/b.txt", "other.txt"}));
    EXPECT_EQ(plan({at + "/DATA/a.txt", "\\\\?\\" + root.string() + "\\data\\a.txt"}),
              (std::vector<std::string>{"a.txt", "a.txt#2"}));
    // Another drive: wine's Z: (the whole POSIX tree) beside the temporary folder's drive.
    const fs::path other = "Z:\\tmp";
    if (std::toupper(static_cast<unsigned char>(at[0])) != 'Z' && fs::is_directory(other)) {
        const fs::path there = other / ("windows-paths-" + processNumber() + ".txt");
        std::ofstream(there) << "z";
        const std::vector<std::string> names =
            plan({at + "/other.txt", host::platform::textOf(there)});
        EXPECT_EQ(names[0].substr(0, 2), std::string(1, at[0]) + "/") << names[0];
        EXPECT_EQ(names[1], "Z/tmp/" + host::platform::textOf(there.filename())) << names[1];
        fs::remove(there);
    }
    fs::remove_all(root);
}
#endif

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

// The names that are devices on Windows, whatever follows their first dot, in any case; names
// that only begin like one are files.
TEST(Platform, DeviceNamesAreKnownByName) {
    for (const char* device : {"CON", "con", "aux.bin", "Nul.txt.gz", "COM1", "lpt9.x", "PRN ",
                               "conin$", "CONOUT$.log", "aux..."}) {
        EXPECT_TRUE(host::platform::isDeviceName(device)) << device;
    }
    for (const char* file : {"CONS", "console.txt", "com0", "COM10", "lpt", "auxiliary.bin", "",
                             "x.con", "nul_", ".aux"}) {
        EXPECT_FALSE(host::platform::isDeviceName(file)) << file;
    }
}

// The machine's memory is counted in bytes: any machine that runs the tests has 64 MiB.
TEST(Platform, MemoryIsCountedInBytes) {
    EXPECT_GE(host::platform::physicalMemoryBytes(), 64.0L * 1024 * 1024);
}

// A name given in UTF-8 names the same file for every call: written, described, read back,
// identified, and listed under the same name.
TEST(Platform, Utf8NamesReachTheSameFile) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(::testing::TempDir()) / ("utf8-names-" + processNumber());
    fs::create_directories(folder);
    const std::string name = host::platform::textOf(folder) +
                             "/fa\xC3\xA7"
                             "ade-\xE2\x82\xAC.txt";
    host::writeNewFile(name, {'o', 'k'});
    EXPECT_EQ(host::readInput(name, 10), (Bytes{'o', 'k'}));
    EXPECT_EQ(host::regularFileSize(name), std::optional<std::uint64_t>(2));
    const auto direct = host::platform::identify(host::platform::pathOf(name));
    const auto roundabout = host::platform::identify(
        host::platform::pathOf(host::platform::textOf(folder) + "/./fa\xC3\xA7"
                                                                "ade-\xE2\x82\xAC.txt"));
    ASSERT_TRUE(direct && roundabout);
    EXPECT_FALSE(*direct < *roundabout || *roundabout < *direct);
    std::vector<std::string> listed;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        listed.push_back(host::platform::textOf(entry.path().filename()));
    }
    EXPECT_EQ(listed, std::vector<std::string>{"fa\xC3\xA7"
                                               "ade-\xE2\x82\xAC.txt"});
    fs::remove_all(folder);
}

#ifndef _WIN32
// A folder the tool makes gets what the user's umask leaves of 0777, as any program's would: a
// team's shared output stays readable to it, and a private umask keeps it private.
TEST(Platform, FoldersTakeTheUmask) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(::testing::TempDir()) / ("umask-" + processNumber());
    for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
        const mode_t earlier = umask(mask);
        const int made = host::platform::makeFolder(folder);
        umask(earlier);
        ASSERT_EQ(made, 0) << std::oct << mask;
        struct stat info {};
        ASSERT_EQ(stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777U, 0777U & ~mask) << std::oct << mask;
        fs::remove(folder);
    }
}

// A record is opened only as itself: a link in its place is not followed, even to a regular
// file (another run's marker, say), and a FIFO is not waited on.
TEST(Platform, OnlyARegularFileOpensAsOne) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(::testing::TempDir()) / ("regular-" + processNumber());
    fs::create_directories(folder);
    std::ofstream(folder / "file") << "record";
    fs::create_symlink("file", folder / "link");
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    struct Case {
        const char* name;
        int error;  // 0: opened
    };
    for (const Case& c : {Case{"file", 0}, Case{"link", ELOOP}, Case{"fifo", EINVAL}}) {
        errno = 0;
        const int fd = host::platform::openRegular(folder / c.name);
        EXPECT_EQ(fd >= 0 ? 0 : errno, c.error) << c.name;
        if (fd >= 0) close(fd);
    }
    fs::remove_all(folder);
}

// A second stop request ends the process at once by its signal, saying so in one line on
// standard error (standard output may be the rows a script reads), and nothing more.
TEST(Platform, ASecondStopRequestEndsTheProcessOnStandardError) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        (void)dup2(ends[1], STDERR_FILENO);
        host::platform::watchInterrupts();
        host::platform::requestInterrupt(SIGTERM);
        (void)kill(getpid(), SIGTERM);  // delivered before kill returns
        _exit(0);                       // not reached: the second request ends the process
    }
    close(ends[1]);
    std::string said;
    char buffer[256];
    for (ssize_t got = read(ends[0], buffer, sizeof buffer); got > 0;
         got = read(ends[0], buffer, sizeof buffer)) {
        said.append(buffer, static_cast<std::size_t>(got));
    }
    close(ends[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(said,
              "ostrevel-host: stopped at once: a staging folder may be left in --output DIR; the "
              "next run into DIR names it\n");
}
#endif

#ifdef _WIN32
// On Windows a device's name is refused by name, for reading and for writing, wherever it
// stands in the path: opening it would reach the device.
TEST(Platform, DeviceNamesAreRefusedOnWindows) {
    struct Case {
        std::string name;
        bool write;
        std::string error;
    };
    const Case cases[] = {
        {"CON", false, "cannot read CON: CON is the name of a device on Windows"},
        {"data/aux.bin", false, "cannot read data/aux.bin: aux.bin is the name of a device"},
        {"C:\\out\\nul\\x.bin", true, "cannot write C:\\out\\nul\\x.bin: nul is the name"},
    };
    for (const Case& c : cases) {
        try {
            if (c.write) {
                host::writeNewFile(c.name, {'x'});
            } else {
                (void)host::readInput(c.name, 10);
            }
            ADD_FAILURE() << c.name << " was opened";
        } catch (const host::HostError& error) {
            EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
        }
    }
}
#endif

}  // namespace

// A plug-in's version mark is read to its terminator and no further than 40 characters; a
// file without one is named.
TEST(PluginVersion, TheMarkIsReadToItsTerminator) {
    const std::string path = ::testing::TempDir() + "version-" + processNumber() + ".bin";
    const std::string mark = ostrevel::VERSION_MARK_PREFIX;
    struct Case {
        std::string bytes;
        std::string shown;
    };
    const Case cases[] = {
        {"xx" + mark + std::string("1.2.3\0tail", 10), path + ", version 1.2.3"},
        {mark + "1.2.3", path + ", version 1.2.3"},
        {mark + std::string(50, '9'), path + ", version " + std::string(40, '9')},
        {"no mark here",
         path + ": no version mark (not an Ostrevel plug-in, or one older than 0.1.0)"},
    };
    for (const Case& c : cases) {
        std::ofstream(path, std::ios::binary) << c.bytes;
        EXPECT_EQ(host::pluginVersion(path), c.shown);
    }
    std::remove(path.c_str());
}
