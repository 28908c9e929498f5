// UnloadReader.cpp - an unload file read a message at a time: its lines and their kinds, the
// MQMD fields of its A lines, and the fields every message needs.
#include "UnloadReader.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "Classification.h"
#include "FormatField.h"
#include "UnloadLineLayout.h"
#include "common/DisplayText.h"
#include "common/Hex.h"
#include "common/NumberText.h"
#include "files/TextLines.h"

namespace host {

namespace {

constexpr std::size_t CODE_COLUMN = 2;  // columns 3-5, from 0
constexpr std::size_t CODE_LENGTH = 3;
constexpr std::size_t CODE_END = CODE_COLUMN + CODE_LENGTH;  // the blank after the code
constexpr std::size_t VALUE_COLUMN = 6;                      // column 7, from 0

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
const MqmdField* mqmdField(std::string_view code) {
    const auto* found = std::find_if(std::begin(MQMD_FIELDS), std::end(MQMD_FIELDS),
                                     [&](const MqmdField& field) { return code == field.code; });
    return found == std::end(MQMD_FIELDS) ? nullptr : found;
}

// The bit of `field` among a message's fields.
std::uint32_t fieldBit(const MqmdField* field) {
    return std::uint32_t{1} << static_cast<unsigned>(field - std::begin(MQMD_FIELDS));
}

// The code of an A line, or the empty text for a line too short to have one.
std::string_view codeOf(std::string_view line) {
    return line.size() >= CODE_END ? line.substr(CODE_COLUMN, CODE_LENGTH) : std::string_view();
}

// `text` without its trailing blanks.
std::string trimmedRight(std::string_view text) {
    const std::size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

}  // namespace

UnloadReader::UnloadReader(const std::string& path, std::size_t maxMessageBytes,
                           const std::optional<FileState>& checked, std::size_t keptDataBytes)
    : path_(path),
      maxMessageBytes_(maxMessageBytes),
      keptDataBytes_(keptDataBytes),
      lines_(path, MAX_UNLOAD_LINE),
      input_(path) {
    if (checked) {
        input_.checked(checked);
        input_.holdToCheck(lines_);
    }
}

void UnloadReader::refuse(std::size_t line, LineForm form, const std::string& found) const {
    throw HostError(lineOf(path_, line) + ": " + lineFormRule(form).rule +
                    (found.empty() ? "" : ": " + found));
}

bool UnloadReader::readLine(std::size_t& number) {
    const bool got = lines_.next(line_);
    if (!got || !lines_.lineEnded()) input_.requireWhole(lines_);
    if (!got) return false;
    number = lines_.lineNumber();
    // An X line's NUL check waits: a line that decodes as hex to its end has none, and every
    // other way through an X line checks before anything else can refuse it (checkNul).
    nulUnchecked_ = true;
    if (line_.empty() || line_[0] != 'X' || !lines_.lineEnded()) checkNul(number);
    if (!lines_.lineEnded()) refuse(number, LineForm::NoLineEnd);
    line_ = line_.substr(0, textLength(line_));
    if (number == 1) line_.remove_prefix(byteOrderMarkLength(line_));
    return true;
}

void UnloadReader::checkNul(std::size_t number) {
    if (nulUnchecked_ && std::memchr(line_.data(), '\0', line_.size()) != nullptr) {
        refuse(number, LineForm::Nul);
    }
    nulUnchecked_ = false;
}

void UnloadReader::addField(UnloadMessage& message, std::size_t number) const {
    const std::string_view line = line_;
    if (line.size() <= CODE_END || line[1] != ' ' || line[CODE_END] != ' ') {
        refuse(number, LineForm::NotALine);
    }
    const std::string code(line.substr(CODE_COLUMN, CODE_LENGTH));
    const MqmdField* field = mqmdField(code);
    if (field == nullptr) refuse(number, LineForm::UnknownCode, quotedText(code));
    const std::string value(line.substr(VALUE_COLUMN));
    const std::string trimmed = trimmedRight(value);
    if (field->hexDigits != 0) {
        if (trimmed.size() != field->hexDigits ||
            !std::all_of(trimmed.begin(), trimmed.end(), isHexDigit)) {
            refuse(number, LineForm::NotHexField,
                   code + " " + quotedText(value) + " is not " + std::to_string(field->hexDigits) +
                       " hex digits");
        }
    }
    switch (field->use) {
        case FieldUse::Encoding:
        case FieldUse::Ccsid: {
            const std::optional<long long> integer = wholeNumber(trimmed, INT32_MIN, INT32_MAX);
            if (!integer) refuse(number, LineForm::NotNumber, code + " " + quotedText(value));
            (field->use == FieldUse::Encoding ? message.encoding : message.ccsid) =
                static_cast<std::int32_t>(*integer);
            break;
        }
        case FieldUse::Format:
            if (trimmed.size() > ostrevel::FORMAT_CHARS) {
                refuse(number, LineForm::FormatTooLong,
                       quotedText(trimmed) + " (" + plural(trimmed.size(), "byte") + ")");
            }
            message.format = padded(trimmed);  // as the MQMD holds it
            break;
        case FieldUse::MsgId: {
            // Its bytes, written again in upper case: the same MsgId however it was written.
            std::vector<std::uint8_t> bytes(trimmed.size() / 2);
            (void)decodeHexPairs(trimmed.data(), bytes.size(), bytes.data());  // checked above
            message.msgIdHex = hexText(bytes.data(), bytes.size());
            break;
        }
        case FieldUse::LineOnly:
            break;
    }
    message.mqmdLines.emplace_back(line);
}

void UnloadReader::finish(const UnloadMessage& message, std::uint32_t fields) const {
    for (const MqmdField& field : MQMD_FIELDS) {
        if (field.required && (fields & fieldBit(&field)) == 0) {
            refuse(message.line, LineForm::MissingField, std::string("no ") + field.code);
        }
    }
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): the line kinds, as the format has them
std::optional<UnloadMessage> UnloadReader::next() {
    std::optional<UnloadMessage> message;
    bool hasData = false;
    bool hasField = false;
    std::uint32_t fields = 0;  // the fields the message has, a bit each
    for (;;) {
        std::size_t number = 0;
        if (pending_) {
            pendingLine_ = std::move(*pending_);
            pending_.reset();
            line_ = pendingLine_;
            number = pendingNumber_;
        } else if (!readLine(number)) {
            break;
        }
        const bool blankFirst = !line_.empty() && (line_[0] == ' ' || line_[0] == '\t');
        if (line_.empty() ||
            (blankFirst && line_.find_first_not_of(" \t") == std::string_view::npos)) {
            continue;  // a blank line
        }
        const char kind = line_[0];
        if (kind == '*') {
            if (!inMessages_) header_.emplace_back(line_);
            continue;
        }
        const MqmdField* field = kind == 'A' ? mqmdField(codeOf(line_)) : nullptr;
        const bool repeated = field != nullptr && (fields & fieldBit(field)) != 0;
        const bool starts = kind == 'N' || (kind == 'A' && (!message || hasData || repeated));
        if (starts && message) {
            pending_ = std::string(line_);  // the next message's first line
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
                message->mqmdLines.emplace_back(line_);
                break;
            case 'A':
                addField(*message, number);
                hasField = true;
                fields |= fieldBit(field);
                break;
            case 'X':
            case 'S':
            case 'T':
                if (!message || !hasField) {
                    checkNul(number);  // before the refusal for the place
                    refuse(number, LineForm::DataBeforeA);
                }
                // A line of hex to its end is most often followed by more: they are taken
                // in one run.
                if (addData(*message, number) && hexRuns_) takeHexRun(*message);
                hasData = true;
                break;
            default:
                refuse(number, LineForm::UnknownKind, quotedText(std::string(1, kind)));
        }
    }
    if (message) {
        flush(*message);
        finish(*message, fields);
    }
    return message;
}

}  // namespace host
