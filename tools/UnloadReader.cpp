// UnloadReader.cpp - the unload file's line kinds, MQMD codes, and data encodings.
#include "UnloadReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <new>

#include "DisplayText.h"
#include "NumberText.h"

namespace host {
namespace {

// The longest line read: a data line of the utility holds 25 bytes (50 hex digits); MQMD
// values are at most 48 characters. Anything far longer is not an unload file.
constexpr std::size_t MAX_UNLOAD_LINE = std::size_t{64} * 1024;
constexpr std::size_t CODE_COLUMN = 2;  // columns 3-5, from 0
constexpr std::size_t CODE_LENGTH = 3;
constexpr std::size_t CODE_END = CODE_COLUMN + CODE_LENGTH;  // the blank after the code
constexpr std::size_t VALUE_COLUMN = 6;                      // column 7, from 0
constexpr std::size_t FORMAT_LENGTH = 8;                     // an MQMD Format's characters
constexpr std::size_t DATA_COLUMN = 2;                       // after "X ", "S ", "T "
constexpr char STRING_QUOTE = '"';
constexpr char STRING_ESCAPE = '~';

// What the reader takes from an MQMD field, beside keeping its line as read.
enum class FieldUse { LineOnly, Encoding, Ccsid, Format, MsgId };

// Every MQMD field the utility writes, in its order (AID and AOD stand for AIX and AOX in
// character form): its code, what the reader takes from it, whether a message needs it, and
// for the byte fields written in hex, the number of hex digits they always have (0: any).
struct MqmdField {
    const char* code;
    FieldUse use;
    bool required;
    std::size_t hexDigits;
};
constexpr MqmdField MQMD_FIELDS[] = {
    {"VER", FieldUse::LineOnly, false, 0},  {"RPT", FieldUse::LineOnly, false, 0},
    {"MST", FieldUse::LineOnly, false, 0},  {"EXP", FieldUse::LineOnly, false, 0},
    {"FDB", FieldUse::LineOnly, false, 0},  {"ENC", FieldUse::Encoding, true, 0},
    {"CCS", FieldUse::Ccsid, true, 0},      {"FMT", FieldUse::Format, true, 0},
    {"PRI", FieldUse::LineOnly, false, 0},  {"PER", FieldUse::LineOnly, false, 0},
    {"MSI", FieldUse::MsgId, false, 48},    {"COI", FieldUse::LineOnly, false, 48},
    {"BOC", FieldUse::LineOnly, false, 0},  {"RTQ", FieldUse::LineOnly, false, 0},
    {"RTM", FieldUse::LineOnly, false, 0},  {"USR", FieldUse::LineOnly, false, 0},
    {"ACC", FieldUse::LineOnly, false, 64}, {"AIX", FieldUse::LineOnly, false, 64},
    {"PAT", FieldUse::LineOnly, false, 0},  {"PAN", FieldUse::LineOnly, false, 0},
    {"PTD", FieldUse::LineOnly, false, 0},  {"PTT", FieldUse::LineOnly, false, 0},
    {"AOX", FieldUse::LineOnly, false, 8},  {"GRP", FieldUse::LineOnly, false, 48},
    {"MSQ", FieldUse::LineOnly, false, 0},  {"OFF", FieldUse::LineOnly, false, 0},
    {"MSF", FieldUse::LineOnly, false, 0},  {"ORL", FieldUse::LineOnly, false, 0},
    {"AID", FieldUse::LineOnly, false, 0},  {"AOD", FieldUse::LineOnly, false, 0},
};
static_assert(sizeof MQMD_FIELDS / sizeof MQMD_FIELDS[0] <= 32, "a field's bit in a message");

// The field of `code`, or null for a code the utility never writes.
const MqmdField* mqmdField(const std::string& code) {
    const auto* found = std::find_if(std::begin(MQMD_FIELDS), std::end(MQMD_FIELDS),
                                     [&](const MqmdField& field) { return code == field.code; });
    return found == std::end(MQMD_FIELDS) ? nullptr : found;
}

// The bit of `field` among a message's fields.
std::uint32_t fieldBit(const MqmdField* field) {
    return std::uint32_t{1} << static_cast<unsigned>(field - std::begin(MQMD_FIELDS));
}

// The code of an A line, or the empty text for a line too short to have one.
std::string codeOf(const std::string& line) {
    return line.size() >= CODE_END ? line.substr(CODE_COLUMN, CODE_LENGTH) : std::string();
}

// `text` without its trailing blanks.
std::string trimmedRight(const std::string& text, const char* blanks = " ") {
    const std::size_t end = text.find_last_not_of(blanks);
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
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

UnloadReader::UnloadReader(const std::string& path, std::size_t maxMessageBytes,
                           const std::optional<FileState>& checked)
    : path_(path), maxMessageBytes_(maxMessageBytes), lines_(path, MAX_UNLOAD_LINE) {
    if (checked) {
        if (lines_.openedState() != checked) {
            throw HostError(quotedName(path) + " changed since it was checked: run again");
        }
        lines_.limitTo(checked->size);  // what was checked, and nothing the file grew by
    }
}

void UnloadReader::refuse(std::size_t line, const std::string& what) const {
    throw HostError(quotedName(path_ == STDIN_NAME ? "standard input" : path_) + ":" +
                    std::to_string(line) + ": " + what);
}

void UnloadReader::addField(UnloadMessage& message, const std::string& line,
                            std::size_t number) const {
    if (line.size() < CODE_END || line[1] != ' ' ||
        (line.size() > CODE_END && line[CODE_END] != ' ')) {
        refuse(number, "an A line is \"A CCC value\"");
    }
    const std::string code = line.substr(CODE_COLUMN, CODE_LENGTH);
    const MqmdField* field = mqmdField(code);
    if (field == nullptr) {
        refuse(number, "unknown MQMD field " + quotedName(code));
    }
    const std::string value = line.size() > VALUE_COLUMN ? line.substr(VALUE_COLUMN) : "";
    if (field->hexDigits != 0) {
        const std::string digits = trimmedRight(value);
        const bool hex = std::all_of(digits.begin(), digits.end(),
                                     [](char c) { return hexValue(c) != NOT_HEX; });
        if (digits.size() != field->hexDigits || !hex) {
            refuse(number, code + " " + quotedName(value) + " is not " +
                               std::to_string(field->hexDigits) + " hex digits");
        }
    }
    switch (field->use) {
        case FieldUse::Encoding:
        case FieldUse::Ccsid: {
            const std::optional<std::int32_t> integer = integerValue(value);
            if (!integer) refuse(number, code + " " + quotedName(value) + " is not a number");
            (field->use == FieldUse::Encoding ? message.encoding : message.ccsid) = *integer;
            break;
        }
        case FieldUse::Format:
            if (value.size() > FORMAT_LENGTH &&
                !trimmedRight(value.substr(FORMAT_LENGTH)).empty()) {
                refuse(number, "FMT " + quotedName(value) + " is longer than 8 characters");
            }
            // As the MQMD holds it: 8 characters, a shorter value padded with blanks.
            message.format = value.substr(0, std::min(value.size(), FORMAT_LENGTH));
            message.format.resize(FORMAT_LENGTH, ' ');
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
    if (line.size() > 1 && line[1] != ' ') {
        refuse(number, "a data line needs a blank after its kind");
    }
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
            const std::string text = trimmedRight(rest, " \t");
            message.data.insert(message.data.end(), text.begin(), text.end());
        }
    } else {  // 'T'
        message.data.insert(message.data.end(), rest.begin(), rest.end());
    }
}

void UnloadReader::finish(const UnloadMessage& message, std::uint32_t fields) const {
    for (const MqmdField& field : MQMD_FIELDS) {
        if (field.required && (fields & fieldBit(&field)) == 0) {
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
    std::uint32_t fields = 0;  // the fields the message has, a bit each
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
            if (!lines_.lineEnded()) {
                refuse(number, "the file ends inside this line, without its line end: cut short?");
            }
        } else {
            break;
        }
        if (line.empty() || line.find_first_not_of(" \t") == std::string::npos) continue;
        const char kind = line[0];
        if (kind == '*') {
            if (!inMessages_) header_.push_back(line);
            continue;
        }
        const MqmdField* field = kind == 'A' ? mqmdField(codeOf(line)) : nullptr;
        const bool repeated = field != nullptr && (fields & fieldBit(field)) != 0;
        const bool starts = kind == 'N' || (kind == 'A' && (!message || hasData || repeated));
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
                fields |= fieldBit(field);
                break;
            case 'X':
            case 'S':
            case 'T':
                if (!message || !hasField) refuse(number, "data before any A line");
                try {
                    addData(*message, line, number);
                } catch (const std::bad_alloc&) {
                    refuse(number, "no memory for message " + std::to_string(message->place) +
                                       " (" + plural(message->data.size(), "byte") + " so far)");
                }
                if (message->data.size() > maxMessageBytes_) {
                    refuse(number, "message " + std::to_string(message->place) +
                                       " is larger than --max-input-size (" +
                                       std::to_string(maxMessageBytes_) + " bytes)");
                }
                hasData = true;
                break;
            default:
                refuse(number, "unknown line kind " + quotedName(std::string(1, kind)));
        }
    }
    if (message) finish(*message, fields);
    return message;
}

}  // namespace host
