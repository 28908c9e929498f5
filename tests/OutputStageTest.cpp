// OutputStageTest.cpp - the output stage in-process: one run at a time per folder, a commit
// that fails part way put back whole, a change made while the run went refused at the commit,
// the record's own text, and the paths checked against the system's limits before anything is
// written.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "FileCallHooks.h"
#include "TempNames.h"
#include "files/ContentHash.h"
#include "files/NewFiles.h"
#include "files/OutputInventory.h"
#include "files/OutputLimits.h"
#include "files/OutputStage.h"
#include "files/StageLayout.h"
#include "files/StaleStages.h"
#include "platform/Files.h"

namespace {

using test::processNumber;

namespace fs = std::filesystem;
using namespace std::string_literals;

std::string slurp(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

// A folder of the test's own, removed when the test ends.
class OutputStageTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::path(::testing::TempDir()) /
               ("stage-test-" + std::to_string(std::random_device{}()));
        fs::remove_all(root);
        fs::create_directories(root);
        dir = (root / "dir").string();
    }
    void TearDown() override {
        host::platform::setFileCalls(nullptr);
        fs::remove_all(root);
    }
    // A committed run whose out/a.bin holds `body`.
    void commitRun(const std::string& body) {
        host::OutputStage stage(dir, true);
        stage.write("out/a.bin", {body.begin(), body.end()});
        stage.commit();
    }
    fs::path root;
    std::string dir;
};

std::string refusal(const std::string& folder, bool force) {
    try {
        host::OutputStage stage(folder, force);
    } catch (const host::HostError& error) {
        return error.what();
    }
    return "";
}

// A second run into a folder that a run holds is refused at once, before it writes anything,
// and the folder is free again once the first run is done, however it ended.
TEST_F(OutputStageTest, OneRunAtATimePerFolder) {
    {
        host::OutputStage first(dir, false);
        const std::string second = refusal(dir, true);
        EXPECT_NE(second.find("is in use by another run of this tool, which holds its lock " +
                              host::platform::textOf(fs::path(dir) / ".ostrevel-host-lock")),
                  std::string::npos)
            << second;
        // The first run's staging folder, and on Windows its lock file.
        std::size_t entries = 0;
        for (const auto& entry : fs::directory_iterator(dir)) {
            entries += entry.path().filename() == ".ostrevel-host-lock" ? 0 : 1;
        }
        EXPECT_EQ(entries, 1U) << "the second run wrote";
    }
    EXPECT_FALSE(fs::exists(dir)) << "the abandoned run left its folder";
    commitRun("one");
    EXPECT_EQ(refusal(dir, true), "");
}

// What a record lists is removed only where the tool made it: a link (or, on Windows, a
// junction) put in place of a folder it made is neither walked nor removed, and what it leads
// to stays, even holding the very bytes the record lists.
TEST_F(OutputStageTest, RemovalNeverGoesThroughALink) {
    const fs::path made = root / "made";
    const fs::path outside = root / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "f", std::ios::binary) << "f";
    fs::create_directories(made);
    std::error_code error;
    fs::create_directory_symlink(outside, made / "sub", error);
    if (error || !fs::is_symlink(made / "sub")) GTEST_SKIP() << "no symlinks here";
    host::Inventory record;
    record["sub"].folder = true;
    record["sub/f"].digest.size = 1;
    const std::optional<host::Stranger> stranger = host::firstStranger(made, "", record);
    ASSERT_TRUE(stranger.has_value());
    EXPECT_EQ(stranger->path, "sub");
    const std::string failed = host::removeRecorded(made, "", record);
    EXPECT_NE(failed.find("sub"), std::string::npos) << failed;
    EXPECT_EQ(slurp(outside / "f"), "f") << "removed through the link";
    EXPECT_TRUE(fs::is_symlink(made / "sub"));
}

// An earlier output and marker made read-only (attrib +r on Windows) are replaced all the
// same: the record vouches for them, so --force clears the attribute and removes them, as
// `del /f` would; the attribute of no other file is touched.
TEST_F(OutputStageTest, AReadOnlyEarlierOutputIsReplaced) {
    commitRun("first");
    const fs::path output = fs::path(dir) / "out" / "a.bin";
    for (const fs::path& file : {output, fs::path(dir) / host::OUTPUT_MARKER_NAME}) {
        fs::permissions(file,
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }
    commitRun("second");
    EXPECT_EQ(slurp(output), "second");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 2) << "a staging folder was left";
    // Where the system refuses the removal of a read-only file, the same steps, seen through
    // the file calls: removal refused, the attribute cleared, removal again.
    struct Hooks {
        static std::vector<std::string>& calls() {
            static std::vector<std::string> made;
            return made;
        }
        static int remove(const fs::path& path) {
            const bool cleared = !calls().empty() && calls().back() == "clear";
            calls().emplace_back("remove");
            if (path.filename() == "a.bin" && !cleared) return (errno = EACCES, -1);
            return host::platform::systemFileCalls().removeEntry(path);
        }
        static int clear(const fs::path& path) {
            calls().emplace_back("clear");
            return host::platform::systemFileCalls().clearReadOnly(path);
        }
    };
    host::platform::FileCalls hooked = host::platform::systemFileCalls();
    hooked.removeEntry = Hooks::remove;
    hooked.clearReadOnly = Hooks::clear;
    {
        host::OutputStage stage(dir, true);
        stage.write("out/a.bin", {'3'});
        host::platform::setFileCalls(&hooked);
        stage.commit();
        host::platform::setFileCalls(nullptr);
    }
    EXPECT_EQ(slurp(output), "3");
    const std::vector<std::string> steps = Hooks::calls();
    ASSERT_GE(steps.size(), 3U);
    EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + 3),
              (std::vector<std::string>{"remove", "clear", "remove"}));
}

#ifdef _WIN32
// A folder given in the verbatim form (\\?\C:\...) is made part by part below its drive, and
// the outputs reach it: no part of the path is lost on the way to the text the stage keeps.
TEST_F(OutputStageTest, AVerbatimPathIsKeptWhole) {
    const std::string verbatim =
        "\\\\?\\" + fs::absolute(root / "new" / "od").lexically_normal().string();
    {
        host::OutputStage stage(verbatim, false);
        stage.write("out/k/a.bin", {'a'});
        stage.commit();
    }
    EXPECT_EQ(slurp(root / "new" / "od" / "out" / "k" / "a.bin"), "a");
}

// A name Windows takes for one of the tool's in DIR (OUT for out) is refused up front, named.
TEST_F(OutputStageTest, ACaseTwinOfTheToolsFolderIsRefused) {
    fs::create_directories(fs::path(dir) / "OUT");
    std::ofstream(fs::path(dir) / "OUT" / "mine.txt") << "mine";
    const std::string error = refusal(dir, true);
    EXPECT_NE(error.find("/OUT would be taken for the tool's out"), std::string::npos) << error;
    EXPECT_EQ(slurp(fs::path(dir) / "OUT" / "mine.txt"), "mine");
}
#endif

// A run makes only the folders it needs: those on the way to DIR that hold nothing once it is
// through go (`new` in `new/../res`), DIR and its marker stay.
TEST_F(OutputStageTest, ARunMakesOnlyTheFoldersItNeeds) {
    const std::string spelled = (root / "new" / ".." / "res").string();
    host::OutputStage stage(spelled, false);
    stage.write("out/a.bin", {'a'});
    stage.commit();
    EXPECT_FALSE(fs::exists(root / "new"));
    EXPECT_EQ(slurp(root / "res" / "out" / "a.bin"), "a");
    EXPECT_TRUE(fs::exists(root / "res" / host::OUTPUT_MARKER_NAME));
}

// The page beside the output folders goes by their rule: committed with them, replaced by a
// later run with --force (and removed by one that writes none), and a page changed since, or
// one the tool did not write, refuses --force by name.
TEST_F(OutputStageTest, ThePageIsReplacedByTheSameRuleAsTheOutputFolders) {
    const fs::path page = fs::path(dir) / "report.html";
    const auto runWith = [this](const std::string& text) {
        host::OutputStage stage(dir, true);
        stage.write("out/a.bin", {'a'});
        if (!text.empty()) stage.write("report.html", {text.begin(), text.end()});
        stage.commit();
    };
    runWith("one");
    EXPECT_EQ(slurp(page), "one");
    runWith("two");
    EXPECT_EQ(slurp(page), "two");
    runWith("");
    EXPECT_FALSE(fs::exists(page)) << "the earlier run's page outlived its outputs";
    for (const auto& entry : fs::directory_iterator(dir)) {
        EXPECT_NE(entry.path().filename().string().rfind(".ostrevel-host-staging", 0), 0U)
            << entry.path();
    }
    std::ofstream(page) << "mine";
    const std::string stranger = refusal(dir, true);
    EXPECT_NE(stranger.find("report.html is not (a file this tool did not write)"),
              std::string::npos)
        << stranger;
    fs::remove(page);
    runWith("three");
    std::ofstream(page, std::ios::app) << " edited";
    const std::string changed = refusal(dir, true);
    EXPECT_NE(changed.find("report.html is not (changed since this tool wrote it)"),
              std::string::npos)
        << changed;
    EXPECT_EQ(slurp(page), "three edited");
}

// A commit that fails after the earlier run's folder was set aside puts everything back: the
// earlier outputs and marker stay as they were, and the error says what failed.
TEST_F(OutputStageTest, AFailedCommitPutsTheEarlierRunBack) {
    commitRun("first");
    const std::string marker = slurp(fs::path(dir) / host::OUTPUT_MARKER_NAME);
    struct Hooks {
        static long failAfterOne(int fd, const void* bytes, std::size_t count) {
            static int calls = 0;
            if (++calls > 1) {
                errno = ENOSPC;
                return -1;
            }
            return test::systemWrite(fd, bytes, count);
        }
    };
    std::string error;
    {
        host::OutputStage stage(dir, true);
        stage.write("out/a.bin", {'2'});
        // The commit's first write (its journal of the earlier files) goes through; the new
        // marker's, after the earlier out/ is set aside, fails.
        const test::FileCalls failing = test::systemCallsWith(Hooks::failAfterOne);
        host::platform::setFileCalls(&failing);
        try {
            stage.commit();
            ADD_FAILURE() << "the commit was reported as done";
        } catch (const host::HostError& failed) {
            host::platform::setFileCalls(nullptr);
            error = stage.abandon(failed.what());
        }
    }
    EXPECT_NE(error.find("No space left on device; nothing was written"), std::string::npos)
        << error;
    EXPECT_EQ(slurp(fs::path(dir) / "out/a.bin"), "first");
    EXPECT_EQ(slurp(fs::path(dir) / host::OUTPUT_MARKER_NAME), marker);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 2) << "a staging folder was left";
}

// What changed in DIR/out while the run went is checked where it was set aside: the commit
// refuses it and puts it back, untouched; the new outputs go with the abandoned stage.
TEST_F(OutputStageTest, AChangeWhileTheRunWentIsRefusedAtTheCommit) {
    commitRun("first");
    struct Change {
        const char* name;
        void (*make)(const fs::path& out);
        const char* path;  // below DIR, named in the error
    };
    const Change changes[] = {
        {"an output rewritten",
         [](const fs::path& out) { std::ofstream(out / "a.bin", std::ios::binary) << "FIRST"; },
         "out/a.bin"},
        {"a file of the user's put in",
         [](const fs::path& out) { std::ofstream(out / "notes.txt") << "mine"; }, "out/notes.txt"},
        {"a folder of the user's put in",
         [](const fs::path& out) { fs::create_directory(out / "mine"); }, "out/mine"},
    };
    for (const Change& change : changes) {
        host::OutputStage stage(dir, true);
        stage.write("out/a.bin", {'2'});
        change.make(fs::path(dir) / "out");
        try {
            stage.commit();
            ADD_FAILURE() << change.name << ": committed";
        } catch (const host::HostError& error) {
            EXPECT_NE(
                std::string(error.what()).find((fs::path(dir) / change.path).generic_string()),
                std::string::npos)
                << change.name << ": " << error.what();
        }
        EXPECT_TRUE(fs::exists(fs::path(dir) / change.path)) << change.name;
        (void)stage.abandon("");
        fs::remove_all(fs::path(dir) / change.path);
        std::ofstream(fs::path(dir) / "out/a.bin", std::ios::binary) << "first";
    }
}

// Each file call a --force run over an earlier run makes, failed in turn: the run ends whole,
// or it reports an error and DIR then holds what the error says: DIR as it was, or the new
// outputs in place with what could not be removed named. The earlier run's files are never
// lost while the new ones are not in place.
namespace torture {

// Every file and folder below `dir`: its path below it, and its bytes or "<folder>".
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        found[fs::relative(entry.path(), dir).generic_string()] =
            entry.is_directory() ? "<folder>" : slurp(entry.path());
    }
    return found;
}

}  // namespace torture

TEST_F(OutputStageTest, EachFileCallFailedInTurnLeavesTheFolderAsTheErrorSays) {
    commitRun("first");
    std::map<std::string, std::string> earlier = torture::snapshot(dir);
    const host::platform::FileCalls failing = test::turnedCalls();
    test::CallTurn& turn = test::callTurn();
    test::turnAt(test::CallTurn::Action::fail, 0);
    int failed = 0;
    for (turn.at = 1; turn.at < 1000; ++turn.at) {
        turn.calls = 0;
        host::platform::setFileCalls(&failing);
        std::string error;
        {
            std::optional<host::OutputStage> stage;
            try {
                stage.emplace(dir, true);
                stage->write("out/sub/b.bin", {'2'});
                stage->write("failure/c.bin", {'3'});
                stage->commit();
            } catch (const host::HostError& e) {
                error = stage ? stage->abandon(e.what()) : e.what();
            }
        }
        host::platform::setFileCalls(nullptr);
        const std::string at = "call " + std::to_string(turn.at) + ": " + error;
        const std::map<std::string, std::string> now = torture::snapshot(dir);
        // A path the error names in DIR is one DIR has, not one of the staging folder's.
        for (const char* inside : {"/earlier-", "/marker"}) {
            EXPECT_EQ(error.find(dir + inside), std::string::npos) << at;
        }
        if (error.empty() || error.find("the outputs are in place") != std::string::npos) {
            EXPECT_EQ(now.count("out/a.bin"), 0U) << at;
            EXPECT_EQ(now.at("out/sub/b.bin"), "2") << at;
            EXPECT_EQ(now.at("failure/c.bin"), "3") << at;
            EXPECT_EQ(now.count(host::OUTPUT_MARKER_NAME), 1U) << at;
            if (error.empty()) {
                EXPECT_EQ(now.size(), 6U) << at << ": something was left";
                if (turn.calls < turn.at) break;  // no call failed: all were tried
            }
            // What the run could not remove, the next --force does.
            commitRun("first");
            EXPECT_EQ(torture::snapshot(dir).size(), 3U) << at << ": the next run left some";
            earlier = torture::snapshot(dir);
        } else {
            ++failed;
            EXPECT_EQ(now, earlier) << at;
            EXPECT_EQ(error.find("could not be put back"), std::string::npos) << at;
        }
    }
    EXPECT_LT(turn.at, 1000);
    EXPECT_GT(failed, 20) << "the run made fewer file calls than it should";
}

// A staging folder a run left is named to the next run without --force: one that holds only
// that run's files is to be removed, one that holds the outputs a run stopped past its point of
// no return replaced says so, naming what it holds.
TEST_F(OutputStageTest, AStagingFolderLeftIsNamedForWhatItHolds) {
    const fs::path stage = root / ".ostrevel-host-staging.abc123";
    fs::create_directories(stage / "out");
    EXPECT_NE(host::staleNote(stage).find("and remove"), std::string::npos)
        << host::staleNote(stage);
    fs::create_directories(stage / "earlier-out");
    const std::string note = host::staleNote(stage);
    EXPECT_NE(note.find("holds the outputs that run replaced, as earlier-out"), std::string::npos)
        << note;
}

// Removing by a record follows no link: a link where the record lists a folder stays, named,
// and what it leads to is untouched, though it bears the recorded names and content.
TEST_F(OutputStageTest, RemovingByARecordFollowsNoLink) {
    const fs::path stage = root / "stage";
    const fs::path mine = root / "mine";
    fs::create_directories(stage);
    fs::create_directories(mine);
    std::ofstream(mine / "a.bin", std::ios::binary) << "a";
    std::error_code error;
    fs::create_directory_symlink(mine, stage / "out", error);
    // Wine makes no links: the walk's own look at each folder is tested where there are links.
    if (error || !fs::is_symlink(stage / "out")) GTEST_SKIP() << "no symlinks here";
    host::InventoryItem folder;
    folder.folder = true;
    host::InventoryItem file;
    file.digest = host::writeNewFile((root / "digest").string(), {'a'});
    const host::Inventory record{{"out", folder}, {"out/a.bin", file}};
    const std::string failed = host::removeRecorded(stage, "", record);
    EXPECT_NE(failed.find("it is not the folder this tool made"), std::string::npos) << failed;
    EXPECT_EQ(slurp(mine / "a.bin"), "a");
    EXPECT_TRUE(fs::is_symlink(stage / "out"));
}

// An earlier run's outputs must fit where a --force run sets them aside, with DIR as it is
// spelled this time: one that would not is refused before anything is written.
TEST_F(OutputStageTest, AnEarlierRunsOutputsMustFitWhereTheyAreSetAside) {
    const host::platform::PathLimits limits = host::platform::pathLimits(root);
    if (limits.path > 8192) GTEST_SKIP() << "no path limit a test can reach";
    // A path below out/ as long as the limit allows, with DIR spelled as `dir`.
    const std::size_t length = limits.path - host::longestStagedForm(dir).size() - 2;
    std::string name;
    while (name.size() + 201 < length) name += std::string(200, 'p') + "/";
    name += std::string(length - name.size(), 'f');
    {
        host::OutputStage stage(dir, true);
        stage.write("out/" + name, {'x'});
        stage.commit();
    }
    EXPECT_NO_THROW(host::OutputStage(dir, true));
    const std::string longer = (root / "." / "dir").string();
    try {
        host::OutputStage stage(longer, true);
        ADD_FAILURE() << "taken";
    } catch (const host::HostError& error) {
        EXPECT_EQ(
            std::string(error.what()).rfind("the earlier run's outputs cannot be set aside", 0), 0U)
            << error.what();
    }
    EXPECT_EQ(slurp(fs::path(dir) / "out" / name), "x");
}

// The record keeps any byte of a name (blanks, line ends, its escape) and refuses any line it
// does not write.
TEST_F(OutputStageTest, TheRecordKeepsEveryNameAndRefusesOtherLines) {
    const fs::path path = root / "record";
    host::InventoryItem file;
    file.digest = {5, 0x0123456789abcdefULL};
    host::InventoryItem folder;
    folder.folder = true;
    const std::string name = "out/a b\n%c\x01\xff.bin";
    std::ofstream(path, std::ios::binary)
        << host::inventoryHead("2026-01-01T00:00:00Z", 1) << host::inventoryLine("out", folder)
        << host::inventoryLine(name, file);
    const host::Inventory record = host::readInventory(path, "record");
    ASSERT_EQ(record.size(), 2U);
    EXPECT_TRUE(record.at("out").folder);
    EXPECT_EQ(record.at(name).digest, file.digest);
    const std::string head = host::inventoryHead("t", 1);
    for (const std::string& lines :
         {std::string("not the head\n"), head + "file out/a 5\n", head + "file out/a 5 xyz\n",
          head + "folder out extra\n", head + "folder out/%4\n", head + "made again\n",
          head + "link out/a\n"}) {
        std::ofstream(path, std::ios::binary) << lines;
        EXPECT_THROW((void)host::readInventory(path, "record"), host::HostError) << lines;
    }
}

// The check before --force removes anything vouches for a tree only as the record lists it:
// each folder one it lists as a folder, each file one it lists as a file, unchanged.
TEST_F(OutputStageTest, TheCheckVouchesOnlyForWhatTheRecordListsAsItIs) {
    host::ContentHash hash;
    hash.add("abc", 3);
    host::Inventory record;
    record["out"].folder = true;
    record["out/a.bin"].digest = hash.digest();
    struct Case {
        const char* name;
        void (*change)(const fs::path& tree, host::Inventory& record);
        std::string path, why;  // the stranger found; empty for none
    };
    const Case cases[] = {
        {"as written", [](const fs::path&, host::Inventory&) {}, "", ""},
        {"a folder where the record lists a file",
         [](const fs::path& tree, host::Inventory&) {
             fs::remove(tree / "out/a.bin");
             fs::create_directory(tree / "out/a.bin");
         },
         "out/a.bin", "a folder this tool did not make"},
        {"a file where the record lists a folder",
         [](const fs::path&, host::Inventory& r) { r["out/a.bin"].folder = true; }, "out/a.bin",
         "a file this tool did not write"},
        {"a file the record does not list",
         [](const fs::path& tree, host::Inventory&) { std::ofstream(tree / "out/b.bin") << "b"; },
         "out/b.bin", "a file this tool did not write"},
        {"a folder the record does not list",
         [](const fs::path& tree, host::Inventory&) { fs::create_directory(tree / "out/sub"); },
         "out/sub", "a folder this tool did not make"},
        {"a file changed, its size kept",
         [](const fs::path& tree, host::Inventory&) { std::ofstream(tree / "out/a.bin") << "abd"; },
         "out/a.bin", "changed since this tool wrote it"},
    };
    for (const Case& c : cases) {
        const fs::path tree = root / "tree";
        fs::remove_all(tree);
        fs::create_directories(tree / "out");
        std::ofstream(tree / "out/a.bin") << "abc";
        host::Inventory changed = record;
        c.change(tree, changed);
        const std::optional<host::Stranger> found = host::firstStranger(tree, "", changed);
        EXPECT_EQ(found ? found->path + ": " + found->why : "",
                  c.path.empty() ? "" : c.path + ": " + c.why)
            << c.name;
    }
}

// Every output path is checked before the first write, in the longest form the tool gives it,
// against the system's limits on a name and on a path.
TEST_F(OutputStageTest, OutputPathsAreCheckedAgainstTheSystemsLimits) {
    const host::platform::PathLimits limits = host::platform::pathLimits(root);
    const std::string longest(limits.name, 'n');
    EXPECT_NO_THROW(host::checkOutputPaths(dir, {"a.bin", longest, "d/" + longest}));
    for (const std::string& name : {longest + "x", "d/" + longest + "#2"}) {
        try {
            host::checkOutputPaths(dir, {"a.bin", name});
            ADD_FAILURE() << "taken: " << name.size() << " bytes";
        } catch (const host::HostError& error) {
            EXPECT_NE(std::string(error.what()).find("bytes long, and this system takes at most"),
                      std::string::npos)
                << error.what();
        }
    }
    // The longest path that fits in the staging folder, with an earlier run's set aside, is
    // taken; a byte more is refused, though DIR/out/NAME would have fitted.
    const std::size_t head = (dir + "/.ostrevel-host-staging.XXXXXX/earlier-failure/").size();
    std::string name;
    while (name.size() < limits.path - head - 1) name += name.size() % 100 == 99 ? '/' : 'p';
    EXPECT_NO_THROW(host::checkOutputPaths(dir, {name})) << name.size();
    EXPECT_THROW(host::checkOutputPaths(dir, {name + "p"}), host::HostError) << name.size();
    EXPECT_LT((dir + "/out/" + name + "p").size() + 1, limits.path);
    // The run's own paths count too: a DIR in whose staging folder an output "x" set aside
    // fits, but the journal, a byte longer, does not, is refused by the journal's path.
    std::string longDir = dir;
    const std::size_t want =
        limits.path - ("/.ostrevel-host-staging.XXXXXX/earlier-failure/x"s).size() - 1;
    while (longDir.size() < want) longDir += longDir.size() % 200 == 199 ? '/' : 'd';
    try {
        host::checkOutputPaths(longDir, {"x"});
        ADD_FAILURE() << "taken: the journal's path is longer than the system takes";
    } catch (const host::HostError& error) {
        EXPECT_NE(std::string(error.what()).find("/.ostrevel-host-run the run makes there is"),
                  std::string::npos)
            << error.what();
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

}  // namespace
