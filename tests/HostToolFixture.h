// HostToolFixture.h - runs ostrevel-host as a user does, as a process (through the target's
// emulator in a cross build), in a fresh folder per test, and reads back its output, the
// files it writes and its exit code.
#ifndef OSTREVEL_TESTS_HOSTTOOLFIXTURE_H
#define OSTREVEL_TESTS_HOSTTOOLFIXTURE_H

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Bytes.h"

// Set where the tool under test is the Windows one, run under wine.
#ifndef OSTREVEL_TOOL_ON_WINDOWS
#define OSTREVEL_TOOL_ON_WINDOWS 0
#endif

namespace ostrevel_test {

namespace fs = std::filesystem;

inline constexpr bool TOOL_ON_WINDOWS = OSTREVEL_TOOL_ON_WINDOWS != 0;

inline const std::string TOOL = OSTREVEL_HOST_PATH;
// The tool as a shell command: in a cross build, started through the target's emulator.
inline const std::string TOOL_COMMAND = std::string(OSTREVEL_EMULATOR) + " '" + TOOL + "'";
inline const std::string PLUGIN = OSTREVEL_PLUGIN_PATH;
inline const std::string SAMPLES = OSTREVEL_SAMPLES_DIR;

struct Outcome {
    int exitCode;
    std::string out;
    std::string err;
};

inline std::string slurp(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

class HostToolTest : public ::testing::Test {
public:  // the helpers below are for a table's own steps too
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("ostrevel-host-test-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the tool with `args` (a shell word list) and standard input from `input`.
    Outcome run(const std::string& args, const std::string& input = "/dev/null") {
        return runRedirected(args, "<'" + input + "' >'" + (dir / "stdout").string() + "'");
    }
    // Runs the tool with `args` and the shell redirections given for its standard input and
    // output; standard error is always captured.
    Outcome runRedirected(const std::string& args, const std::string& redirections) {
        const fs::path out = dir / "stdout";
        const fs::path err = dir / "stderr";
        fs::remove(out);
        const std::string command =
            TOOL_COMMAND + " " + args + " " + redirections + " 2>'" + err.string() + "'";
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
    }
    // Runs the tool with `args`, standard input from /dev/null and standard output a pipe
    // whose reader has gone before the tool starts, so that its first write there meets a
    // closed pipe whatever the timing; standard error is captured. A tool ended by a signal
    // gives 128 and the signal's number, as a shell shows it.
    Outcome runIntoClosedPipe(const std::string& args) {
        int ends[2];
        if (::pipe(ends) != 0) return {-1, "", "no pipe"};
        ::close(ends[0]);
        const fs::path err = dir / "stderr";
        const std::string command =
            TOOL_COMMAND + " " + args + " </dev/null 2>'" + err.string() + "'";
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(ends[1], STDOUT_FILENO);
            ::close(ends[1]);
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ends[1]);
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child) return {-1, "", "not started"};
        return {WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status), "", slurp(err)};
    }
    std::string node(const std::string& msgtypes, const std::string& direction,
                     const std::string& maxSize = "4096") {
        return "run --plugin '" + PLUGIN + "' --msgtypes " + msgtypes + " --direction " +
               direction + " --max-size " + maxSize;
    }
    void write(const fs::path& path, const std::string& content) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }
    fs::path dir;
};

}  // namespace ostrevel_test

#endif  // OSTREVEL_TESTS_HOSTTOOLFIXTURE_H
