// ManifestLines.cpp - a manifest line read as its fields: text only, blanks between fields,
// "..." keeping blanks in one, '#' starting a comment, two or three fields.
#include "ManifestLines.h"

#include "common/CharacterClasses.h"
#include "common/DisplayText.h"
#include "common/ExitCodes.h"
#include "files/TextLines.h"

namespace host {
namespace {

// A message's line: BODY-FILE MQMD-FORMAT, and an MQIIH-FORMAT or not.
constexpr std::size_t MIN_FIELDS = 2;
constexpr std::size_t MAX_FIELDS = 3;

// The blanks between a manifest line's fields.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Refuses a control byte anywhere in a manifest line, as a text file has none: NUL (the file
// is not text), and every other C0 control and DEL (a path with one would be shown and opened
// as something other than what the line seems to say). A CR at the line's end is the CRLF
// line end, and is dropped.
void checkText(std::string& line, const std::string& where) {
    line.resize(textLength(line));
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if (byte == 0) {
            throw HostError(where + ": not a text file (a NUL byte at column " +
                            std::to_string(i + 1) + ")");
        }
        if (isC0OrDelete(byte) && line[i] != '\t') {
            throw HostError(where + ": control byte " + quotedName(std::string(1, line[i])) +
                            " at column " + std::to_string(i + 1) + ": a manifest is text");
        }
    }
}

// Splits a manifest line into fields separated by blanks; "..." keeps blanks in a field. A
// '#' that begins a field, outside quotes, starts a comment to the line's end; within a
// field or a quoted one it is part of it.
std::vector<std::string> fields(const std::string& line, const std::string& where) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        if (isBlank(line[i])) {
            ++i;
            continue;
        }
        if (line[i] == '#') {
            break;
        }
        std::string field;
        if (line[i] == '"') {
            const std::size_t close = line.find('"', i + 1);
            if (close == std::string::npos) {
                throw HostError(where + ": unclosed quote");
            }
            field = line.substr(i + 1, close - i - 1);
            i = close + 1;
            if (i < line.size() && !isBlank(line[i])) {
                throw HostError(where +
                                ": text right after a closing quote (a blank must "
                                "follow it)");
            }
        } else {
            while (i < line.size() && !isBlank(line[i])) {
                field.push_back(line[i++]);
            }
        }
        out.push_back(field);
    }
    return out;
}

}  // namespace

std::vector<std::string> manifestFields(std::string line, std::size_t number,
                                        const std::string& where) {
    // A UTF-8 byte order mark, as some editors write, is no part of the first body's path.
    if (number == 1) line.erase(0, byteOrderMarkLength(line));
    checkText(line, where);
    std::vector<std::string> parts = fields(line, where);
    if (parts.empty()) return parts;
    if (parts.size() < MIN_FIELDS || parts.size() > MAX_FIELDS) {
        throw HostError(where + ": expected BODY-FILE MQMD-FORMAT [MQIIH-FORMAT], found " +
                        plural(parts.size(), "field"));
    }
    if (parts[0].empty()) throw HostError(where + ": the BODY-FILE is empty");
    return parts;
}

}  // namespace host
