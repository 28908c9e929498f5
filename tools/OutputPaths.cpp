// OutputPaths.cpp - output paths below the inputs' common folder, their clashes, the output
// folder's preparation and the writing of each output file.
#include "OutputPaths.h"

#include <algorithm>
#include <optional>
#include <set>
#include <system_error>

#include "CheckedIo.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// The output name of standard input's message.
constexpr char STDIN_OUTPUT_NAME[] = "stdin";

}  // namespace

void nameOutputs(std::vector<Entry>& entries) {
    std::vector<fs::path> absolute(entries.size());
    std::optional<fs::path> base;
    std::set<fs::path> seen;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].path == STDIN_NAME) continue;
        std::error_code error;
        absolute[i] = fs::absolute(entries[i].path, error).lexically_normal();
        if (error) {
            throw HostError("cannot name the output of " + entries[i].name + ": " +
                            error.message());
        }
        if (!seen.insert(absolute[i]).second) {
            throw HostError(entries[i].name + " is in the batch twice: each input is run once");
        }
        const fs::path folder = absolute[i].parent_path();
        if (!base) {
            base = folder;
            continue;
        }
        // The common folder: the leading components both paths share.
        fs::path common;
        auto a = base->begin();
        auto b = folder.begin();
        for (; a != base->end() && b != folder.end() && *a == *b; ++a, ++b) common /= *a;
        base = common;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].outputName = entries[i].path == STDIN_NAME
                                    ? STDIN_OUTPUT_NAME
                                    : absolute[i].lexically_relative(*base).string();
    }
    const bool standardInput = std::any_of(entries.begin(), entries.end(),
                                           [](const Entry& e) { return e.path == STDIN_NAME; });
    for (const Entry& entry : entries) {
        if (standardInput && entry.path != STDIN_NAME && entry.outputName == STDIN_OUTPUT_NAME) {
            throw HostError("the output of " + entry.name +
                            " would take the name of standard input's output, 'stdin'");
        }
    }
}

void prepareOutputFolder(const std::string& folder, bool force) {
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    if (fs::exists(status) && !fs::is_directory(status)) {
        throw HostError("cannot use output folder " + folder + ": it exists and is not a folder");
    }
    if (fs::is_directory(status)) {
        const bool empty = fs::is_empty(folder, error);
        if (error) {
            throw HostError("cannot read output folder " + folder + ": " + error.message());
        }
        if (!empty && !force) {
            throw HostError("output folder " + folder +
                            " is not empty: give --force to replace its out/ and failure/ "
                            "folders");
        }
        for (const std::string& terminal : {TERMINAL_OUT_FOLDER, TERMINAL_FAILURE_FOLDER}) {
            fs::remove_all(fs::path(folder) / terminal, error);
            if (error) {
                throw HostError("cannot clear " + (fs::path(folder) / terminal).string() + ": " +
                                error.message());
            }
        }
    }
    fs::create_directories(folder, error);
    if (error) {
        throw HostError("cannot create output folder " + folder + ": " + error.message());
    }
}

void writeOutput(const fs::path& path, const std::vector<std::uint8_t>& body) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error) {
        throw HostError("cannot create folder " + path.parent_path().string() + ": " +
                        error.message());
    }
    writeNewFile(path.string(), body);
}

fs::path outputPath(const std::string& folder, const Entry& entry, const std::string& terminal) {
    return fs::path(folder) / terminal / entry.outputName;
}

}  // namespace host
