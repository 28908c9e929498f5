// UnloadReader.cpp - the unload file's line kinds, MQMD codes, and data encodings.
#include "UnloadReader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "DisplayText.h"
#include "NumberText.h"

namespace host {
namespace {

// The longest line read: a data line of the utility holds 25 bytes (50 hex digits); MQMD
// values are at most 48 characters. Anything far longer is not an unload file.
constexpr std::size_t MAX_UNLOAD_LINE = std::size_t{64} * 1024;
constexpr std::size_t CODE_COLUMN = 2;  // columns 3-5, from 0
constexpr std::size_t CODE_LENGTH = 3;
constexpr std::size_t VALUE_COLUMN = 6;  // column 7, from 0
constexpr std::size_t DATA_COLUMN = 2;   // after "X ", "S ", "T "
constexpr char STRING_QUOTE = '"';
constexpr char STRING_ESCAPE = '~';

// What the reader takes from an MQMD field, beside keeping its line as read.
enum class FieldUse { LineOnly, Encoding, Ccsid, Format, MsgId };

// Every MQMD field the utility writes, in its order (AID and AOD stand for AIX and AOX in
// character form): its code, what the reader takes from it, and whether a message needs it.
struct MqmdField {
    const char* code;
    FieldUse use;
    bool required;
};
constexpr MqmdField MQMD_FIELDS[] = {
    {"VER", FieldUse::LineOnly, false}, {"RPT", FieldUse::LineOnly, false},
    {"MST", FieldUse::LineOnly, false}, {"EXP", FieldUse::LineOnly, false},
    {"FDB", FieldUse::LineOnly, false}, {"ENC", FieldUse::Encoding, true},
    {"CCS", FieldUse::Ccsid, true},     {"FMT", FieldUse::Format, true},
    {"PRI", FieldUse::LineOnly, false}, {"PER", FieldUse::LineOnly, false},
    {"MSI", FieldUse::MsgId, false},    {"COI", FieldUse::LineOnly, false},
    {"BOC", FieldUse::LineOnly, false}, {"RTQ", FieldUse::LineOnly, false},
    {"RTM", FieldUse::LineOnly, false}, {"USR", FieldUse::LineOnly, false},
    {"ACC", FieldUse::LineOnly, false}, {"AIX", FieldUse::LineOnly, false},
    {"PAT", FieldUse::LineOnly, false}, {"PAN", FieldUse::LineOnly, false},
    {"PTD", FieldUse::LineOnly, false}, {"PTT", FieldUse::LineOnly, false},
    {"AOX", FieldUse::LineOnly, false}, {"GRP", FieldUse::LineOnly, false},
    {"MSQ", FieldUse::LineOnly, false}, {"OFF", FieldUse::LineOnly, false},
    {"MSF", FieldUse::LineOnly, false}, {"ORL", FieldUse::LineOnly, false},
    {"AID", FieldUse::LineOnly, false}, {"AOD", FieldUse::LineOnly, false},
};

// The field of `code`, or null for a code the utility never writes.
const MqmdField* mqmdField(const std::string& code) {
    const auto* found = std::find_if(std::begin(MQMD_FIELDS), std::end(MQMD_FIELDS),
                                     [&](const MqmdField& field) { return code == field.code; });
    return found == std::end(MQMD_FIELDS) ? nullptr : found;
}

constexpr int NOT_HEX = -1;

// The value of each byte as a hex digit, NOT_HEX for the others: one lookup per digit, as
// data lines are most of an unload file.
struct HexTable {
    std::array<int, 256> value{};
    constexpr HexTable() {
        for (int& v : value) v = NOT_HEX;
        for (int c = '0'; c <= '9'; ++c) value[static_cast<std::size_t>(c)] = c - '0';
        for (int c = 'A'; c <= 'F'; ++c) value[static_cast<std::size_t>(c)] = c - 'A' + 10;
        for (int c = 'a'; c <= 'f'; ++c) value[static_cast<std::size_t>(c)] = c - 'a' + 10;
    }
};
constexpr HexTable HEX;

int hexValue(char c) {
    return HEX.value[static_cast<unsigned char>(c)];
}

// A signed decimal 32-bit value (trailing blanks allowed, as fields are padded), or nothing.
std::optional<std::int32_t> integerValue(const std::string& text) {
    const std::size_t end = text.find_last_not_of(' ');
    const std::optional<long long> value =
        wholeNumber(end == std::string::npos ? "" : text.substr(0, end + 1), INT32_MIN, INT32_MAX);
    if (!value) return std::nullopt;
    return static_cast<std::int32_t>(*value);
}

}  // namespace

UnloadReader::UnloadReader(const std::string& path) : path_(path), lines_(path, MAX_UNLOAD_LINE) {}

void UnloadReader::refuse(std::size_t line, const std::string& what) const {
    throw HostError(quotedName(path_ == STDIN_NAME ? "standard input" : path_) + ":" +
                    std::to_string(line) + ": " + what);
}

void UnloadReader::addField(UnloadMessage& message, const std::string& line,
                            std::size_t number) const {
    if (line.size() < CODE_COLUMN + CODE_LENGTH || line[1] != ' ') {
        refuse(number, "an A line is \"A CCC value\"");
    }
    const std::string code = line.substr(CODE_COLUMN, CODE_LENGTH);
    const MqmdField* field = mqmdField(code);
    if (field == nullptr) {
        refuse(number, "unknown MQMD field " + quotedName(code));
    }
    const std::string value = line.size() > VALUE_COLUMN ? line.substr(VALUE_COLUMN) : "";
    switch (field->use) {
        case FieldUse::Encoding:
        case FieldUse::Ccsid: {
            const std::optional<std::int32_t> integer = integerValue(value);
            if (!integer) refuse(number, code + " " + quotedName(value) + " is not a number");
            (field->use == FieldUse::Encoding ? message.encoding : message.ccsid) = *integer;
            break;
        }
        case FieldUse::Format:
            message.format = value;
            break;
        case FieldUse::MsgId:
            message.msgIdHex = value;
            break;
        case FieldUse::LineOnly:
            break;
    }
    message.mqmdLines.push_back(line);
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): the three data kinds, each short
void UnloadReader::addData(UnloadMessage& message, const std::string& line,
                           std::size_t number) const {
    if (line.size() > 1 && line[1] != ' ') refuse(number, "a data line has a blank after its kind");
    if (line[0] == 'X') {
        // The hex runs to the first blank; what follows is the utility's text column.
        const std::size_t start = std::min(line.size(), DATA_COLUMN);
        const std::size_t stop = std::min(line.find(' ', start), line.size());
        if ((stop - start) % 2 != 0) refuse(number, "an odd number of hex digits");
        const std::size_t old = message.data.size();
        message.data.resize(old + (stop - start) / 2);
        std::uint8_t* out = message.data.data() + old;
        for (std::size_t i = start; i < stop; i += 2) {
            const int high = hexValue(line[i]);
            const int low = hexValue(line[i + 1]);
            if (high == NOT_HEX || low == NOT_HEX) {
                refuse(number, "a character that is not hex: " +
                                   quotedName(std::string(1, line[high == NOT_HEX ? i : i + 1])));
            }
            *out++ = static_cast<std::uint8_t>(high << 4 | low);
        }
        return;
    }
    const std::string rest = line.size() > DATA_COLUMN ? line.substr(DATA_COLUMN) : "";
    if (line[0] == 'S') {
        if (!rest.empty() && rest[0] == STRING_QUOTE) {
            std::size_t i = 1;
            for (; i < rest.size() && rest[i] != STRING_QUOTE; ++i) {
                if (rest[i] == STRING_ESCAPE && i + 1 < rest.size() &&
                    (rest[i + 1] == STRING_QUOTE || rest[i + 1] == STRING_ESCAPE)) {
                    ++i;
                }
                message.data.push_back(static_cast<std::uint8_t>(rest[i]));
            }
            if (i >= rest.size()) refuse(number, "a string without its closing quote");
        } else {
            const std::size_t end = rest.find_last_not_of(' ');
            const std::string text = end == std::string::npos ? "" : rest.substr(0, end + 1);
            message.data.insert(message.data.end(), text.begin(), text.end());
        }
    } else {  // 'T'
        message.data.insert(message.data.end(), rest.begin(), rest.end());
    }
}

void UnloadReader::finish(const UnloadMessage& message) const {
    for (const MqmdField& field : MQMD_FIELDS) {
        if (!field.required) continue;
        const bool given = std::any_of(
            message.mqmdLines.begin(), message.mqmdLines.end(), [&](const std::string& line) {
                return line.size() >= CODE_COLUMN + CODE_LENGTH && line[0] == 'A' &&
                       line.compare(CODE_COLUMN, CODE_LENGTH, field.code) == 0;
            });
        if (!given) {
            refuse(message.line,
                   std::string("a message without ") + field.code +
                       " (its MQMD's Encoding, CodedCharSetId and Format are needed)");
        }
    }
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): the line kinds, as the format has them
std::optional<UnloadMessage> UnloadReader::next() {
    std::optional<UnloadMessage> message;
    bool hasData = false;
    bool hasField = false;
    std::string line;
    for (;;) {
        std::size_t number = 0;
        if (pending_) {
            line = std::move(*pending_);
            pending_.reset();
            number = pendingNumber_;
        } else if (lines_.next(line)) {
            number = lines_.lineNumber();
            // CRLF line ends; a CR is never part of a line's content, so every trailing one goes.
            while (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.find('\0') != std::string::npos) refuse(number, "not a text file");
        } else {
            break;
        }
        if (line.empty() || line.find_first_not_of(" \t") == std::string::npos) continue;
        const char kind = line[0];
        if (kind == '*') {
            if (!inMessages_) header_.push_back(line);
            continue;
        }
        const bool starts = kind == 'N' || (kind == 'A' && (!message || hasData));
        if (starts && message) {
            pending_ = line;  // the next message's first line
            pendingNumber_ = number;
            break;
        }
        if (starts) {
            inMessages_ = true;
            message.emplace();
            message->place = ++places_;
            message->line = number;
        }
        switch (kind) {
            case 'N':
                message->mqmdLines.push_back(line);
                break;
            case 'A':
                addField(*message, line, number);
                hasField = true;
                break;
            case 'X':
            case 'S':
            case 'T':
                if (!message || !hasField) refuse(number, "data before any A line");
                addData(*message, line, number);
                hasData = true;
                break;
            default:
                refuse(number, "unknown line kind " + quotedName(std::string(1, kind)));
        }
    }
    if (message) finish(*message);
    return message;
}

}  // namespace host
