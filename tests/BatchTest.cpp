// BatchTest.cpp - the batch in-process: its messages taken whole from each source, and what a
// stop while a body is read does.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "FileCallHooks.h"
#include "TempNames.h"
#include "platform/Interrupts.h"
#include "run/Batch.h"

namespace {

using test::processNumber;

// The first read raises a stop request, as a signal arriving while the read waits would, and
// fails with EINTR; later reads are the system's.
long stoppedRead(int fd, void* buffer, std::size_t count) {
    if (host::platform::interruption() == 0) {
        host::platform::requestInterrupt(SIGTERM);
        errno = EINTR;
        return -1;
    }
    return host::platform::systemFileCalls().readSome(fd, buffer, count);
}

// A stop while a body is read ends the run as a stop, with the signal's exit code, whether the
// message came alone or from a manifest's line: the line is not blamed for it.
TEST(Batch, AStopWhileABodyIsReadIsAStop) {
    const std::string path = ::testing::TempDir() + "batch-stop-body.bin";
    std::ofstream(path, std::ios::binary) << "body";
    for (const char* where : {"", "m.manifest:1"}) {
        host::Entry entry;
        entry.path = path;
        entry.where = where;
        test::FileCalls calls = host::platform::systemFileCalls();
        calls.readSome = stoppedRead;
        host::platform::setFileCalls(&calls);
        try {
            (void)host::BatchSource::takeBody(entry, 100);
            ADD_FAILURE() << "the stop was not seen (" << where << ")";
        } catch (const host::Interrupted& stop) {
            EXPECT_EQ(stop.exitCode(), 128 + SIGTERM) << where;
        } catch (const host::HostError& error) {
            ADD_FAILURE() << "a stop reported as an error: " << error.what();
        }
        host::platform::setFileCalls(nullptr);
        host::platform::requestInterrupt(0);
    }
    std::remove(path.c_str());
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

}  // namespace
