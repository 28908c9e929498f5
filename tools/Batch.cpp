// Batch.cpp - the batch from FILEs or a manifest: fields, quoting, comments and body paths.
#include "Batch.h"

#include <cctype>
#include <filesystem>
#include <sstream>

namespace host {
namespace {

namespace fs = std::filesystem;

// Splits a manifest line into whitespace-separated fields; "..." keeps blanks in a field.
std::vector<std::string> fields(const std::string& line, const std::string& where) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[i])) != 0) {
            ++i;
            continue;
        }
        // An unquoted '#' ends the line as a comment. A '#' inside a quoted field, or after the
        // first character of an unquoted one, stays in that field, because each field is read
        // whole before the loop checks again.
        if (line[i] == '#') {
            break;
        }
        std::string field;
        if (line[i] == '"') {
            // A quoted field ends at the next quote, with no escape. "" gives an empty field, and
            // text right after the closing quote starts a new field: "ab"cd gives ab and cd.
            const std::size_t close = line.find('"', i + 1);
            if (close == std::string::npos) {
                throw HostError(where + ": unclosed quote");
            }
            field = line.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])) == 0) {
                field.push_back(line[i++]);
            }
        }
        out.push_back(field);
    }
    return out;
}

std::vector<Entry> readManifest(const std::string& path, std::size_t limit) {
    const std::vector<std::uint8_t> content = readInput(path, limit);
    std::istringstream stream(std::string(content.begin(), content.end()));
    // Relative body paths resolve against the manifest's folder. A manifest read from standard
    // input gives an empty folder, so its paths stay relative to the working directory.
    const fs::path folder = path == STDIN_NAME ? fs::path() : fs::path(path).parent_path();
    std::vector<Entry> entries;
    bool standardInputUsed = false;
    std::string line;
    // Blank and comment-only lines are counted too, so error messages name the line number the
    // file shows.
    for (int number = 1; std::getline(stream, line); ++number) {
        const std::string where =
            (path == STDIN_NAME ? "standard input" : path) + ":" + std::to_string(number);
        const std::vector<std::string> parts = fields(line, where);
        if (parts.empty()) {
            continue;
        }
        // A line needs a body and an MQMD Format, with an optional MQIIH Format. A lone name or a
        // fourth field is refused.
        if (parts.size() < 2 || parts.size() > 3) {
            throw HostError(where + ": expected BODY-FILE MQMD-FORMAT [MQIIH-FORMAT]");
        }
        Entry entry;
        entry.name = parts[0];
        // Standard input can feed only one entry, and none when it already held the manifest,
        // since its bytes can be read only once.
        if (parts[0] == STDIN_NAME) {
            if (path == STDIN_NAME) {
                throw HostError(where + ": '-' names standard input, which holds the manifest");
            }
            if (standardInputUsed) {
                throw HostError(where + ": standard input ('-') can be read only once");
            }
            standardInputUsed = true;
            entry.path = STDIN_NAME;
        } else {
            const fs::path body = parts[0];
            entry.path = body.is_absolute() ? body.string() : (folder / body).string();
        }
        entry.mqmdFormat = padded(parts[1]);
        // A third field of "-" leaves the MQIIH Format unset, the same as leaving it out.
        if (parts.size() == 3 && parts[2] != "-") {
            entry.iihFormat = padded(parts[2]);
        }
        entries.push_back(std::move(entry));
    }
    if (entries.empty()) {
        throw HostError("manifest " + path + " names no message");
    }
    return entries;
}

}  // namespace

// "MQIMS" gains trailing blanks up to FORMAT_CHARS. A longer format comes back unchanged, not cut.
std::string padded(std::string format) {
    if (format.size() < FORMAT_CHARS) {
        format.append(FORMAT_CHARS - format.size(), ' ');
    }
    return format;
}

// A manifest replaces FILEs entirely. Otherwise each FILE gets the formats from the options, so
// mqmdFormat must be set, and no FILE means one entry for standard input.
std::vector<Entry> batchOf(const RunOptions& options) {
    if (options.manifest) {
        return readManifest(*options.manifest, options.maxInput);
    }
    std::vector<std::string> files = options.files;
    if (files.empty()) {
        files.emplace_back(STDIN_NAME);
    }
    std::vector<Entry> entries;
    for (const std::string& file : files) {
        Entry entry;
        entry.name = file == STDIN_NAME ? STDIN_REPORT_NAME : file;
        entry.path = file;
        entry.mqmdFormat = padded(*options.mqmdFormat);
        if (options.iihFormat) {
            entry.iihFormat = padded(*options.iihFormat);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace host
