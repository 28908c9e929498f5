// PlatformFilesTest.cpp - the platform's rules for names and paths, as tables, and the lock
// of an output folder: what Windows cannot take for a file's name, paths kept whole in every
// form Windows reads, and a lock told held from one a stopped run left.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "TempNames.h"
#include "common/ExitCodes.h"
#include "files/InputFiles.h"
#include "files/NewFiles.h"
#include "platform/Files.h"
#include "platform/Interrupts.h"
#include "platform/Memory.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::processNumber;

// A part of a path is refused for what Windows would make of it: a device (in every form it
// reads as one) or a name whose last blank or dot it drops; any other name is taken.
TEST(PlatformNames, WhatWindowsCannotTakeForAFileName) {
    const std::string device = "is the name of a device on Windows";
    const std::string dropped = "ends in a blank or a dot";
    struct Case {
        const char* part;
        std::string why;  // the start of the reason, "" for a name Windows takes
    };
    const Case cases[] = {
        {"NUL:", device},
        {"COM1:", device},
        {"aux :", device},
        {"Con.txt:x", device},
        {"LPT9: ", device},
        {"com\xC2\xB9", device},
        {"nul.tar.gz", device},
        {"od ", dropped},
        {"od.", dropped},
        {"a b.txt.", dropped},
        {".", ""},
        {"..", ""},
        {"od", ""},
        {".hidden", ""},
        {"a.b", ""},
        {"COM10:", ""},
        {"nul_", ""},
        {"x:NUL", ""},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> why = host::platform::unusableNameReason(c.part);
        EXPECT_EQ(why.value_or("").substr(0, c.why.size()), c.why) << "'" << c.part << "'";
        EXPECT_EQ(why.has_value(), !c.why.empty()) << "'" << c.part << "'";
    }
}

// A folder's lock is held by one holder at a time, and its file goes with it; a lock file
// that no process holds (one a power cut left) is taken over, and nothing else of its name.
TEST(PlatformLock, AHeldLockIsRefusedAndAStaleOneTakenOver) {
    const fs::path folder =
        fs::path(::testing::TempDir()) / ("lock-test-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder);
    const std::string name = ".ostrevel-host-lock";
    std::ofstream(folder / name) << "";  // left by a run that did not end
    const std::intptr_t first = host::platform::lockFolder(folder, name);
    ASSERT_GE(first, 0) << "a lock nobody holds was taken for a held one: "
                        << host::platform::systemReason(errno);
    errno = 0;
    EXPECT_LT(host::platform::lockFolder(folder, name), 0) << "a held lock was taken again";
    EXPECT_EQ(errno, EWOULDBLOCK);
    host::platform::unlockFolder(first);
    EXPECT_FALSE(fs::exists(folder / name)) << "the lock file outlived its lock";
    const std::intptr_t again = host::platform::lockFolder(folder, name);
    ASSERT_GE(again, 0) << "a lock let go was not free again";
    host::platform::unlockFolder(again);
#ifndef _WIN32
    // A POSIX run of an earlier version locks the folder itself, and is seen too.
    const int earlier = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(earlier, 0);
    ASSERT_EQ(::flock(earlier, LOCK_EX | LOCK_NB), 0);
    EXPECT_LT(host::platform::lockFolder(folder, name), 0) << "an earlier version's lock unseen";
    ::close(earlier);
#endif
    // Only an empty file is a lock file: anything else of that name is neither taken over nor
    // removed.
    struct NotALock {
        const char* name;
        void (*make)(const fs::path& path);
    };
    const NotALock others[] = {
        {"a file with data", [](const fs::path& p) { std::ofstream(p) << "the user's"; }},
#ifndef _WIN32
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
        {"a link to a file",
         [](const fs::path& p) {
             std::ofstream(p.parent_path() / "target") << "";
             fs::create_symlink("target", p);
         }},
#endif
    };
    for (const NotALock& other : others) {
        other.make(folder / name);
        const fs::file_status before = fs::symlink_status(folder / name);
        errno = 0;
        const std::intptr_t taken = host::platform::lockFolder(folder, name);
        EXPECT_LT(taken, 0) << other.name << " was taken for a lock file";
        const int error = errno;
        // cppcheck-suppress knownConditionTrueFalse ; it reads the earlier lock's token for this
        if (taken >= 0) host::platform::unlockFolder(taken);  // a lock wrongly taken let go
        EXPECT_EQ(error, EEXIST) << other.name;
        EXPECT_EQ(fs::symlink_status(folder / name).type(), before.type()) << other.name;
        fs::remove(folder / name);
    }
    fs::remove_all(folder);
}

#ifdef _WIN32
// Every form of path Windows reads keeps its root through the tool's text and back: a UNC
// share, the verbatim form (\\?\, \\?\UNC\), a drive; the root is never made; and two
// spellings of one place have the same parts.
TEST(PlatformPaths, WindowsPathsKeepTheirRoots) {
    struct Case {
        std::string name;
        std::string text;     // textOf(pathOf(name))
        std::string root;     // textOf of the part never made
        std::string folders;  // the parts below it, '|' between
        std::string parts;    // pathParts, '|' between
    };
    const Case cases[] = {
        {"\\\\server\\share\\od\\x", "//server/share/od/x", "//server/share/", "od|x",
         "server|share|od|x"},
        {"//server/share/od", "//server/share/od", "//server/share/", "od", "server|share|od"},
        {"\\\\?\\C:\\od\\x", "\\\\?\\C:/od/x", "\\\\?\\C:/", "od|x", "C|od|x"},
        {"\\\\?\\UNC\\server\\share\\od", "\\\\?\\UNC/server/share/od", "\\\\?\\UNC/server/share/",
         "od", "server|share|od"},
        {"C:\\od\\x", "C:/od/x", "C:/", "od|x", "C|od|x"},
        {"c:/od/", "c:/od/", "c:/", "od", "c|od"},
        {"od\\x", "od/x", "", "od|x", "od|x"},
    };
    const auto joined = [](const auto& parts) {
        std::string text;
        for (const auto& part : parts) {
            text += (text.empty() ? "" : "|") + host::platform::textOf(fs::path(part));
        }
        return text;
    };
    for (const Case& c : cases) {
        const fs::path path = host::platform::pathOf(c.name);
        EXPECT_EQ(host::platform::textOf(path), c.text) << c.name;
        EXPECT_EQ(host::platform::pathOf(host::platform::textOf(path)).native(), path.native())
            << c.name;
        const auto [root, folders] = host::platform::splitRoot(path);
        EXPECT_EQ(host::platform::textOf(root), c.root) << c.name;
        EXPECT_EQ(joined(folders), c.folders) << c.name;
        EXPECT_EQ(joined(host::platform::pathParts(path)), c.parts) << c.name;
    }
    EXPECT_TRUE(host::platform::sameName("Data", "data"));
    EXPECT_TRUE(host::platform::sameName("c", "C"));
    EXPECT_FALSE(host::platform::sameName("out", "out2"));
}

// A path Windows cannot take is refused in every role, by name, before anything is opened.
TEST(PlatformNames, UnusableNamesAreRefusedOnWindows) {
    for (const char* name : {"NUL:", "C:\\data\\COM1:", "od ", "od.\\x", "\\\\?\\C:\\nul: "}) {
        try {
            host::platform::refuseUnusableName(name, "read", "rename it");
            ADD_FAILURE() << name << " was taken";
        } catch (const host::HostError& error) {
            EXPECT_NE(std::string(error.what()).find(std::string("cannot read ") + name + ": "),
                      std::string::npos)
                << error.what();
        }
    }
    EXPECT_NO_THROW(host::platform::refuseUnusableName("C:\\data\\..\\od\\.\\a.txt", "read", ""));
}
#endif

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
