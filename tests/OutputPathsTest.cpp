// OutputPathsTest.cpp - output paths: clashes at any depth, and on Windows paths compared as
// Windows compares them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TempNames.h"
#include "run/OutputPaths.h"

namespace {

using test::processNumber;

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

}  // namespace
