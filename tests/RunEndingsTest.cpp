// RunEndingsTest.cpp - every way a run of `run --output DIR` can end, at every step, shown by
// ending it there: each file call a run makes is in turn failed, has a stop requested at it,
// or has the process killed at it, for a --force run over an earlier run's outputs (plain
// files, and unload files) and for a run into a new DIR. After each: nothing of the user's
// changed, DIR holds the earlier outputs or the new ones, whole, as the last line says, and
// the next runs, without and then with --force, say what they found and recover. Runs go
// in-process, as the tool's main runs them; a killed run in a child process: forked on POSIX,
// and on Windows, which has no fork, this test program started again to run only the child's
// test (RunEndingsChild), told the run and the call to die at. Linux, and Windows under wine.
#include <fcntl.h>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CommandLine.h"
#include "FileCallHooks.h"
#include "files/OutputInventory.h"
#include "files/OutputStage.h"
#include "files/StandardStreams.h"
#include "platform/Files.h"
#include "platform/Interrupts.h"
#include "unload/CodePage.h"

namespace {

namespace fs = std::filesystem;
using Action = test::CallTurn::Action;
// Path below a folder: "<folder>", or a file's size and a hash of its bytes.
using Tree = std::map<std::string, std::string>;

constexpr int STOP_EXIT = 128 + SIGINT;
constexpr char STAGING[] = ".ostrevel-host-staging.";
#ifdef _WIN32
// A closed pipe ends the Windows tool with EXIT_ERROR: it has no SIGPIPE to end by.
constexpr int CLOSED_PIPE_EXIT = host::EXIT_ERROR;
#else
constexpr int CLOSED_PIPE_EXIT = 128 + SIGPIPE;
#endif

// The C library's descriptor calls, by their names on each system.
#ifdef _WIN32
int duplicate(int fd) {
    return ::_dup(fd);
}
int duplicateTo(int fd, int to) {
    return ::_dup2(fd, to);
}
int closeDescriptor(int fd) {
    return ::_close(fd);
}
int createFile(const fs::path& path) {
    return ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY,
                    _S_IREAD | _S_IWRITE);
}
#else
int duplicate(int fd) {
    return ::dup(fd);
}
int duplicateTo(int fd, int to) {
    return ::dup2(fd, to);
}
int closeDescriptor(int fd) {
    return ::close(fd);
}
int createFile(const fs::path& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
}
#endif

std::string slurp(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

void write(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

Tree tree(const fs::path& root) {
    Tree found;
    if (!fs::exists(root)) return found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string bytes = entry.is_directory() ? "" : slurp(entry.path());
        found[fs::relative(entry.path(), root).generic_string()] =
            entry.is_directory() ? "<folder>"
                                 : std::to_string(bytes.size()) + " bytes, hash " +
                                       std::to_string(std::hash<std::string>{}(bytes));
    }
    return found;
}

// How a run ended: its exit code, the error it ended with (main's last line), and what it
// wrote to standard error before.
struct Ending {
    int code = 0;
    std::string error;
    std::string err;
};

// Runs the tool's command line in this process, as its main does, standard output and error
// (the descriptors, so that every way the tool writes them is caught) to files in `scratch`;
// a stop request left over is cleared.
Ending runTool(const std::vector<std::string>& args, const fs::path& scratch) {
    Ending ending;
    (void)std::fflush(stdout);
    (void)std::fflush(stderr);
    const int savedOut = duplicate(1);
    const int savedErr = duplicate(2);
    const int out = createFile(scratch / "stdout");
    const int err = createFile(scratch / "stderr");
    (void)duplicateTo(out, 1);
    (void)duplicateTo(err, 2);
    try {
        const host::CommandLine line = host::parseCommandLine(args);
        ending.code = line.execute(line, "ostrevel-host");
    } catch (const host::ClosedPipe&) {
        ending.code = CLOSED_PIPE_EXIT;
    } catch (const host::Interrupted& stop) {
        ending.code = stop.exitCode();
        ending.error = stop.what();
    } catch (const host::HostError& error) {
        ending.code = 2;
        ending.error = error.what();
    }
    (void)std::fflush(stdout);
    (void)std::fflush(stderr);
    std::clearerr(stdout);
    (void)duplicateTo(savedOut, 1);
    (void)duplicateTo(savedErr, 2);
    for (const int fd : {savedOut, savedErr, out, err}) (void)closeDescriptor(fd);
    ending.err = slurp(scratch / "stderr");
    host::platform::requestInterrupt(0);
    return ending;
}

// Runs `args` (output to `scratch`) in a child process whose file calls are counted and which
// ends at the call callTurn().at, as turnedCalls() ends it: the child's exit code.
#ifdef _WIN32
// What the child is told: the call to die at, the scratch folder, and the arguments, each
// ended by CHILD_SEPARATOR.
constexpr char CHILD_VARIABLE[] = "OSTREVEL_RUN_ENDINGS_CHILD";
constexpr char CHILD_TEST[] = "RunEndingsChild.DiesAtItsTurn";
constexpr char CHILD_SEPARATOR = '\x1f';

// No fork: this program again, running only the child's test, its own output to NUL.
int runToDeath(const std::vector<std::string>& args, const fs::path& scratch) {
    std::string told =
        std::to_string(test::callTurn().at) + CHILD_SEPARATOR + scratch.string() + CHILD_SEPARATOR;
    for (const std::string& arg : args) told += arg + CHILD_SEPARATOR;
    (void)SetEnvironmentVariableA(CHILD_VARIABLE, told.c_str());
    // A sharded parent's shard would leave the child with no test to run.
    (void)SetEnvironmentVariableA("GTEST_TOTAL_SHARDS", nullptr);
    (void)SetEnvironmentVariableA("GTEST_SHARD_INDEX", nullptr);
    std::wstring program(MAX_PATH, L'\0');
    program.resize(GetModuleFileNameW(nullptr, &program[0], MAX_PATH));
    if (program.empty() || program.size() == MAX_PATH) {  // none, or cut short
        ADD_FAILURE() << "the test program's own path is unknown: error " << GetLastError();
        return -1;
    }
    std::wstring line = L"\"" + program + L"\" --gtest_filter=" + fs::path(CHILD_TEST).wstring();
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE nul =
        CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherited, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = start.hStdOutput = start.hStdError = nul;
    PROCESS_INFORMATION child{};
    const BOOL made = CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr,
                                     nullptr, &start, &child);
    (void)SetEnvironmentVariableA(CHILD_VARIABLE, nullptr);
    (void)CloseHandle(nul);
    if (made == 0) {
        ADD_FAILURE() << "the child did not start: error " << GetLastError();
        return -1;
    }
    DWORD code = 0;
    (void)WaitForSingleObject(child.hProcess, INFINITE);
    (void)GetExitCodeProcess(child.hProcess, &code);
    (void)CloseHandle(child.hProcess);
    (void)CloseHandle(child.hThread);
    return static_cast<int>(code);
}

// The child runToDeath starts: the run it is told, its calls turned, dying at its turn.
// Skipped where it is not a child.
TEST(RunEndingsChild, DiesAtItsTurn) {
    const char* told = std::getenv(CHILD_VARIABLE);
    if (told == nullptr) GTEST_SKIP() << "RunEndingsTest's child: runs only as its child";
    std::vector<std::string> parts;
    std::istringstream stream(told);
    for (std::string part; std::getline(stream, part, CHILD_SEPARATOR);) parts.push_back(part);
    ASSERT_GE(parts.size(), 2U);
    const test::FileCalls calls = test::turnedCalls();
    test::turnAt(test::CallTurn::Action::kill, std::stoi(parts[0]));
    host::platform::setFileCalls(&calls);
    std::_Exit(runTool({parts.begin() + 2, parts.end()}, parts[1]).code);
}
#else
int runToDeath(const std::vector<std::string>& args, const fs::path& scratch) {
    (void)std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const test::FileCalls calls = test::turnedCalls();
        host::platform::setFileCalls(&calls);
        std::_Exit(runTool(args, scratch).code);
    }
    int status = 0;
    (void)::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

// A folder as the tool's messages name it: on Windows with '/' between its parts, where the
// test's own paths have '\' (a name the user gave is shown as given: quotedName).
std::string shown(const fs::path& folder) {
    return host::platform::shownPath(folder);
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// One kind of run: its arguments before --output, where DIR is below the test's folder, and
// whether it goes over an earlier run's outputs (made with `earlierArgs`).
struct RunKind {
    const char* name;
    std::vector<std::string> earlierArgs;  // empty: DIR is new
    std::vector<std::string> args;
    const char* dir;  // below the test's folder
};

class RunEndingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::path(::testing::TempDir()) /
               ("run-endings-" + std::to_string(std::random_device{}()));
        fs::remove_all(root);
        fs::create_directories(root / "scratch");
        // The inputs: one reaches out, one is too long for either run's MAXMSGDATASIZE, one
        // reaches out with the earlier run's and failure with the new run's.
        write(root / "in/a.txt", "short");
        write(root / "in/b.txt", std::string(5000, 'b'));
        write(root / "in/sub/c.txt", std::string(200, 'c'));
        fs::copy_file(fs::path(OSTREVEL_SAMPLES_DIR) / "ims-requests.unload",
                      root / "in/requests.unload");
        write(root / "keep.txt", "the user's, beside DIR");
    }
    void TearDown() override {
        host::platform::setFileCalls(nullptr);
        host::platform::requestInterrupt(0);
        fs::remove_all(root);
    }

    std::vector<std::string> command(const std::vector<std::string>& args, const fs::path& dir,
                                     bool force) const {
        std::vector<std::string> line{"run", "--plugin", OSTREVEL_PLUGIN_PATH, "--jobs", "1"};
        for (const std::string& arg : args) {
            line.push_back(arg.rfind("in/", 0) == 0 ? (root / arg).string() : arg);
        }
        line.insert(line.end(), {"--output", dir.string()});
        if (force) line.emplace_back("--force");
        return line;
    }
    Ending run(const RunKind& kind, bool force) {
        return runTool(command(kind.args, root / kind.dir, force), root / "scratch");
    }

    // What DIR's outputs are: out/ and failure/ with their files.
    Tree outputs(const RunKind& kind) const {
        Tree found;
        for (const char* terminal : {"out", "failure"}) {
            for (const auto& [path, content] : tree(root / kind.dir / terminal)) {
                found[std::string(terminal) + "/" + path] = content;
            }
        }
        return found;
    }
    // Everything of the user's: the test's folder but for what the tool makes in DIR and on
    // the way to it.
    Tree users(const RunKind& kind) const {
        Tree found = tree(root);
        const std::string dir = kind.dir;
        for (auto entry = found.begin(); entry != found.end();) {
            const std::string& path = entry->first;
            const bool tools = path.rfind("scratch", 0) == 0 || path.rfind("pristine", 0) == 0 ||
                               path == dir || dir.rfind(path + "/", 0) == 0 ||  // DIR, above it
                               path.rfind(dir + "/out", 0) == 0 ||
                               path.rfind(dir + "/failure", 0) == 0 ||
                               path.rfind(dir + "/.ostrevel-host-", 0) == 0;
            entry = tools ? found.erase(entry) : std::next(entry);
        }
        return found;
    }
    std::vector<fs::path> stagingFolders(const RunKind& kind) const {
        std::vector<fs::path> found;
        if (!fs::exists(root / kind.dir)) return found;
        for (const auto& entry : fs::directory_iterator(root / kind.dir)) {
            if (entry.path().filename().string().rfind(STAGING, 0) == 0) {
                found.push_back(entry.path());
            }
        }
        return found;
    }

    // The run of `kind` with its file calls turned as callTurn() says; a killed run in a child.
    Ending turned(const RunKind& kind, Action action) {
        test::callTurn().calls = 0;
        if (action != Action::kill) {
            const test::FileCalls calls = test::turnedCalls();
            host::platform::setFileCalls(&calls);
            Ending ending = run(kind, true);
            host::platform::setFileCalls(nullptr);
            return ending;
        }
        Ending ending;
        ending.code = runToDeath(command(kind.args, root / kind.dir, true), root / "scratch");
        return ending;
    }

    fs::path root;
};

// Each file call a run makes, in turn, failed (EIO, ENOSPC), stopped at, or killed at.
TEST_F(RunEndingsTest, EveryRunEndsWithTheOutputsWholeAndTheNextRunRecovers) {
    const std::vector<std::string> plainNode{"--msgtypes", "ANY",           "--direction",
                                             "TOIMS",      "--mqmd-format", "MQIMSVS"};
    const auto with = [](std::vector<std::string> args, std::vector<std::string> more) {
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    const std::vector<std::string> plainFiles{"in/a.txt", "in/b.txt", "in/sub/c.txt"};
    const std::vector<std::string> unloadNode{"--msgtypes", "ANY", "--direction", "TOIMS",
                                              "--unload"};
    const RunKind kinds[] = {
        {"--force over plain outputs", with(with(plainNode, {"--max-size", "4096"}), plainFiles),
         with(with(plainNode, {"--max-size", "100"}), plainFiles), "dir"},
        {"--force over unload outputs",
         with(unloadNode, {"--max-size", "4096", "in/requests.unload"}),
         with(unloadNode, {"--max-size", "10", "in/requests.unload"}), "dir"},
        {"a new DIR", {}, with(with(plainNode, {"--max-size", "100"}), plainFiles), "new/p/d"},
    };
    struct Mode {
        Action action;
        int error;
        const char* name;
    };
    const Mode modes[] = {{Action::fail, EIO, "EIO"},
                          {Action::fail, ENOSPC, "ENOSPC"},
                          {Action::stop, 0, "stop"},
                          {Action::kill, 0, "kill"}};
    for (const RunKind& kind : kinds) {
        // The unload sample's MQIIH is in CCSID 819: where the system cannot read it (an
        // emulator's C library without code pages), that run is refused, and not tried here.
        if (kind.name == std::string("--force over unload outputs") && !host::knowsCcsid(819)) {
            continue;
        }
        const fs::path dir = root / kind.dir;
        // The new run's outputs, as a run into a fresh folder makes them.
        RunKind fresh = kind;
        fresh.dir = "fresh";
        ASSERT_LT(run(fresh, false).code, 2) << kind.name;
        const Tree made = outputs(fresh);
        fs::remove_all(root / "fresh");
        // DIR as the earlier run left it, with a file of the user's beside its outputs.
        if (!kind.earlierArgs.empty()) {
            const Ending earlier = runTool(command(kind.earlierArgs, dir, false), root / "scratch");
            ASSERT_LT(earlier.code, 2) << kind.name << ": " << earlier.error;
            write(dir / "notes.txt", "the user's, in DIR");
            fs::copy(dir, root / "pristine", fs::copy_options::recursive);
        }
        const Tree earlier = outputs(kind);
        ASSERT_NE(earlier, made) << kind.name << ": the runs must differ";
        const Tree mine = users(kind);
        // How many file calls the run makes.
        test::turnAt(Action::count, 0);
        ASSERT_LT(turned(kind, Action::count).code, 2) << kind.name;
        const int calls = test::callTurn().calls;
        ASSERT_GT(calls, 20) << kind.name;
        RecordProperty(std::string(kind.name) + ": file calls", calls);
        // The commit's steps, by call: the first move out of DIR (setting the earlier outputs
        // aside), and the first and last move of a new folder into DIR (the point of no return,
        // and the commit's end).
        const int never = calls + 1;  // a step the run does not take
        int setAside = never;
        int movedIn = never;
        int lastIn = 0;
        for (const test::CallTurn::Move& move : test::callTurn().moves) {
            if (move.from.parent_path() == dir) setAside = std::min(setAside, move.call);
            if (move.to.parent_path() == dir && move.from.filename() == move.to.filename() &&
                (move.to.filename() == "out" || move.to.filename() == "failure")) {
                movedIn = std::min(movedIn, move.call);
                lastIn = std::max(lastIn, move.call);
            }
        }
        ASSERT_LE(movedIn, lastIn) << kind.name;
        // Under an emulator, where each trial costs many times as much, every call of the commit
        // and every fifth call besides; natively, every call.
        const int stride = OSTREVEL_EMULATED ? 5 : 1;
        for (const Mode& mode : modes) {
            for (int at = 1; at <= calls; ++at) {
                if (at % stride != 0 && (at < setAside - 1 || at > lastIn + 1)) continue;
                fs::remove_all(root / "new");
                fs::remove_all(dir);
                if (!kind.earlierArgs.empty()) {
                    fs::copy(root / "pristine", dir, fs::copy_options::recursive);
                }
                test::turnAt(mode.action, at, mode.error);
                const Ending o = turned(kind, mode.action);
                const std::string what = std::string(kind.name) + ", " + mode.name + " at call " +
                                         std::to_string(at) + ": " + o.error;
                EXPECT_EQ(users(kind), mine) << what;
                const Tree now = outputs(kind);
                const bool kept =
                    contains(o.error, "nothing was written: " + shown(dir) + " is as it was");
                if (mode.action == Action::fail) {
                    // Done, or failed and said what DIR holds: as it was, or the new outputs
                    // with what could not be removed named.
                    if (o.code < 2) {
                        EXPECT_EQ(now, made) << what;
                        EXPECT_EQ(stagingFolders(kind).size(), 0U) << what;
                    } else {
                        // Refused at the start, unwound, or done but for a removal, as it says.
                        EXPECT_EQ(o.code, 2) << what;
                        const bool done = contains(o.error, "the outputs are in place");
                        EXPECT_FALSE(kept && done) << what;
                        EXPECT_EQ(now, done ? made : earlier) << what;
                    }
                } else if (mode.action == Action::stop) {
                    // A stop is always honoured: unwound, or too late to undo and said so.
                    EXPECT_EQ(o.code, STOP_EXIT) << what;
                    const bool tooLate = at >= movedIn;
                    EXPECT_EQ(contains(o.error, "too late to undo"), tooLate) << what;
                    EXPECT_TRUE(tooLate || (kept && o.error.rfind("interrupted", 0) == 0)) << what;
                    EXPECT_EQ(now, tooLate ? made : earlier) << what;
                    if (kept && kind.earlierArgs.empty()) {
                        EXPECT_FALSE(fs::exists(root / "new")) << what;
                    }
                } else {
                    // As the guide's table says: DIR as it was before the commit, short of what
                    // was set aside while the commit went, the new outputs once it was through.
                    EXPECT_EQ(o.code, test::KILLED_EXIT) << what;
                    const int firstMove = std::min(setAside, movedIn);
                    if (at <= firstMove) {
                        EXPECT_EQ(now, earlier) << what;
                    }
                    if (at > firstMove && at <= lastIn) {
                        EXPECT_TRUE(now != earlier && now != made) << what;
                    }
                    if (at > lastIn) {
                        EXPECT_EQ(now, made) << what;
                    }
                }
                // The next run without --force: refused where DIR is not empty, after making
                // whole what a stopped commit left half moved; then --force replaces it all.
                const Ending next = run(kind, false);
                const Tree recovered = outputs(kind);
                EXPECT_TRUE(recovered == earlier || recovered == made) << what << "\n"
                                                                       << next.error;
                if (mode.action == Action::kill && next.code == 2) {
                    EXPECT_EQ(recovered, at <= movedIn ? earlier : made) << what;
                }
                if (next.code == 2) {
                    EXPECT_TRUE(contains(next.error, "is not empty: give --force")) << what;
                    if (!stagingFolders(kind).empty()) {
                        EXPECT_TRUE(contains(next.error, "which a run that did not finish left") ||
                                    contains(next.error, "--force removes them with it"))
                            << what << "\n"
                            << next.error;
                    }
                } else {
                    EXPECT_LT(next.code, 2) << what;
                    EXPECT_EQ(recovered, made) << what;
                }
                Ending forced = run(kind, true);
                if (forced.code == 2 && contains(forced.error, "remove it by hand")) {
                    // A file the killed run was writing: its staging folder, which holds no
                    // earlier output (DIR's are whole, above), is the user's to remove.
                    EXPECT_EQ(mode.action, Action::kill) << what << "\n" << forced.error;
                    for (const fs::path& stage : stagingFolders(kind)) fs::remove_all(stage);
                    forced = run(kind, true);
                }
                EXPECT_LT(forced.code, 2) << what << "\n" << forced.error;
                EXPECT_EQ(outputs(kind), made) << what;
                EXPECT_EQ(stagingFolders(kind).size(), 0U) << what;
                EXPECT_EQ(users(kind), mine) << what;
            }
        }
        fs::remove_all(root / "pristine");
        fs::remove_all(root / "new");
        fs::remove_all(dir);
    }
}

// A stop keeps its exit code through every layer: one that cuts the read of a manifest's
// standard-input body, and (POSIX) one that cuts a report waiting on a full pipe (`| less`).
TEST_F(RunEndingsTest, AStopKeepsItsExitCodeThroughEveryLayer) {
    write(root / "m.manifest", "- MQSTR\n");
    test::FileCalls calls = host::platform::systemFileCalls();
    calls.readSome = [](int fd, void* buffer, std::size_t count) -> long {
        if (fd != host::platform::STANDARD_INPUT) {
            return host::platform::systemFileCalls().readSome(fd, buffer, count);
        }
        host::platform::requestInterrupt(SIGINT);  // Ctrl-C while the read waits
        errno = EINTR;
        return -1;
    };
    host::platform::setFileCalls(&calls);
    const Ending manifest =
        runTool({"run", "--plugin", OSTREVEL_PLUGIN_PATH, "--msgtypes", "ANY", "--direction",
                 "TOIMS", "--max-size", "100", "--manifest", (root / "m.manifest").string(),
                 "--output", (root / "dir").string()},
                root / "scratch");
    host::platform::setFileCalls(nullptr);
    EXPECT_EQ(manifest.code, STOP_EXIT) << manifest.error;
    EXPECT_EQ(manifest.error,
              "interrupted; nothing was written: " + shown(root / "dir") + " is as it was");
    EXPECT_FALSE(fs::exists(root / "dir"));

#ifndef _WIN32  // a forked writer and a pipe's fill level: POSIX only
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    (void)std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        (void)::dup2(ends[1], 1);
        host::platform::watchInterrupts();
        try {
            for (int row = 0; row < 100000; ++row)
                host::writeTo(stdout, std::string(99, 'r') + "\n");
            std::_Exit(0);
        } catch (const host::Interrupted& stop) {
            std::_Exit(stop.exitCode());
        } catch (...) {
            std::_Exit(2);
        }
    }
    (void)::close(ends[1]);
    // Once the pipe is full the child waits in its write; then Ctrl-C.
    const int full = ::fcntl(ends[0], F_GETPIPE_SZ);
    int waiting = 0;
    for (int tries = 0; tries < 1000 && waiting < full; ++tries) {
        (void)::ioctl(ends[0], FIONREAD, &waiting);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    (void)::kill(child, SIGINT);
    int status = 0;
    for (int tries = 0; tries < 500 && ::waitpid(child, &status, WNOHANG) == 0; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (::waitpid(child, &status, WNOHANG) == 0) {  // never woke: ended, and failed below
        (void)::kill(child, SIGKILL);
        (void)::waitpid(child, &status, 0);
    }
    (void)::close(ends[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == STOP_EXIT) << status;
#endif
}

// What a stopped or broken run left is never lost to the next: an input inside its staging
// folder is refused up front; the staging folder a failed commit kept (its undo failing too)
// keeps its journal, closed and whole, so that the next run puts the earlier outputs back.
TEST_F(RunEndingsTest, WhatAStoppedRunLeftIsNeverLost) {
    const fs::path dir = root / "dir";
    const std::vector<std::string> node{
        "run",         "--plugin", OSTREVEL_PLUGIN_PATH, "--msgtypes", "ANY",
        "--direction", "TOIMS",    "--max-size",         "100",        "--mqmd-format",
        "MQIMSVS",     "--output", dir.string()};
    const auto runWith = [&](std::vector<std::string> more) {
        std::vector<std::string> args = node;
        args.insert(args.end(), more.begin(), more.end());
        return runTool(args, root / "scratch");
    };
    ASSERT_LT(runWith({(root / "in/a.txt").string(), (root / "in/b.txt").string()}).code, 2);
    const Tree earlier = tree(dir);

    // A file a killed run left in its staging folder, given as this run's input.
    const fs::path left = dir / (std::string(STAGING) + "abc123") / "out/big.txt";
    write(left, "left by a killed run");
    const Ending input = runWith({"--force", left.string()});
    EXPECT_EQ(input.code, 2);
    EXPECT_TRUE(contains(input.error, host::quotedName(left.string()) + " lies inside " +
                                          shown(left.parent_path().parent_path()) +
                                          ", a staging folder a run of this tool left"))
        << input.error;
    EXPECT_EQ(slurp(left), "left by a killed run");
    fs::remove_all(left.parent_path().parent_path());

    // A folder of the user's appears at DIR/out while the commit moves the new one in: the move
    // and the undo of the earlier out/'s setting aside both fail.
    test::FileCalls calls = host::platform::systemFileCalls();
    calls.moveFile = [](const fs::path& from, const fs::path& to) {
        if (to.filename() == "out" &&
            from.parent_path().filename().string().rfind(STAGING, 0) == 0 && !fs::exists(to)) {
            write(to / "mine.txt", "the user's");
        }
        return host::platform::systemFileCalls().moveFile(from, to);
    };
    host::platform::setFileCalls(&calls);
    const Ending broken = runWith({"--force", (root / "in/a.txt").string()});
    host::platform::setFileCalls(nullptr);
    EXPECT_EQ(broken.code, 2);
    EXPECT_TRUE(contains(broken.error, "could not be put back")) << broken.error;
    std::vector<fs::path> stages;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().rfind(STAGING, 0) == 0) stages.push_back(entry.path());
    }
    ASSERT_EQ(stages.size(), 1U);
    const host::Inventory record =
        host::readInventory(stages[0] / host::OUTPUT_MARKER_NAME, "journal");  // closed and whole
    EXPECT_EQ(record.count("earlier-out/a.txt"), 1U);
    // The user takes their folder back; the next run puts the earlier out/ back in its place.
    fs::remove_all(dir / "out");
    const Ending next = runWith({(root / "in/a.txt").string()});
    EXPECT_EQ(next.code, 2);
    EXPECT_TRUE(contains(next.error, "put back " + shown(dir / "out"))) << next.error;
    Tree now = tree(dir);
    for (auto entry = now.begin(); entry != now.end();) {
        entry = entry->first.rfind(STAGING, 0) == 0 ? now.erase(entry) : std::next(entry);
    }
    EXPECT_EQ(now, earlier);
}

// Two runs into one new DIR: the run that made DIR but lost the lock leaves it to the run
// that holds it.
TEST_F(RunEndingsTest, ARunRemovesTheFoldersItMadeOnlyWhileItHoldsThem) {
    static std::intptr_t other = -1;
    test::FileCalls calls = host::platform::systemFileCalls();
    calls.lockFolder = [](const fs::path& folder, const std::string& name) {
        // The other run takes DIR first.
        other = host::platform::systemFileCalls().lockFolder(folder, name);
        return host::platform::systemFileCalls().lockFolder(folder, name);
    };
    host::platform::setFileCalls(&calls);
    const std::string dir = (root / "new/p/d").string();
    try {
        host::OutputStage stage(dir, false);
        ADD_FAILURE() << "two runs held one folder";
    } catch (const host::HostError& error) {
        EXPECT_TRUE(contains(error.what(), "is in use by another run")) << error.what();
    }
    host::platform::setFileCalls(nullptr);
    EXPECT_TRUE(fs::is_directory(dir)) << "removed from under the run that holds it";
    host::platform::unlockFolder(other);
}

}  // namespace
