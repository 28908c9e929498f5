// UnloadReader.cpp - the unload file's line forms, MQMD codes, and data encodings.
#include "UnloadReader.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "Classification.h"
#include "DisplayText.h"
#include "Hex.h"
#include "NumberText.h"

namespace host {

const LineFormRule UNLOAD_LINE_FORMS[] = {
    {LineForm::ByteOrderMark, true, "byte-order-mark",
     "a UTF-8 byte order mark (EF BB BF) at the very start of the file is skipped"},
    {LineForm::LineEnd, true, "line-end",
     "a line ends at LF; one CR right before the LF belongs to the line end"},
    {LineForm::NoLineEnd, false, "no-line-end",
     "the file ends inside this line, without its line end: cut short?"},
    {LineForm::Nul, false, "nul", "a NUL byte: not a text file"},
    {LineForm::LongLine, false, "long-line", "line longer than 65536 bytes"},
    {LineForm::Blank, true, "blank", "a line that is empty or only blanks and tabs is skipped"},
    {LineForm::Comment, true, "comment",
     "a line starting with * is a comment: before the first message, a header line written "
     "back with the messages; elsewhere skipped"},
    {LineForm::UnknownKind, false, "unknown-kind", "unknown line kind"},
    {LineForm::NLine, true, "n-line",
     "a line starting with N starts a message and is kept as read"},
    {LineForm::MessageStart, true, "message-start",
     "an A line after data, or with a code the message already has, starts the next message"},
    {LineForm::ALine, true, "a-line",
     "A, a blank, a code of 3 characters, a blank and the value (which may be empty)"},
    {LineForm::NotALine, false, "a-line-form", "an A line is \"A CCC value\""},
    {LineForm::UnknownCode, false, "unknown-code", "unknown MQMD field"},
    {LineForm::NumberField, true, "number",
     "ENC and CCS: a decimal 32-bit integer, trailing blanks allowed"},
    {LineForm::NotNumber, false, "not-number", "a value that is not a decimal 32-bit number"},
    {LineForm::HexField, true, "hex-field",
     "MSI, COI and GRP (48 digits), ACC and AIX (64), AOX (8): hex digits of either case, "
     "trailing blanks allowed; MSI gives the JSON msgId, in upper case"},
    {LineForm::NotHexField, false, "not-hex-field",
     "a value that is not its field's number of hex digits"},
    {LineForm::FormatField, true, "format",
     "FMT: at most 8 bytes once trailing blanks are trimmed, padded with blanks to 8 as the "
     "MQMD holds it (an empty value is 8 blanks)"},
    {LineForm::FormatTooLong, false, "format-too-long", "an FMT over 8 bytes"},
    {LineForm::OtherField, true, "other-field", "any other code's value is kept as read"},
    {LineForm::MissingField, false, "missing-field",
     "a message without its ENC, CCS and FMT lines"},
    {LineForm::DataBeforeA, false, "data-before-a", "data before any A line"},
    {LineForm::NoBlankAfterKind, false, "data-line-form",
     "a data line needs a blank after its kind"},
    {LineForm::XData, true, "x-data",
     "X: hex digit pairs of either case up to the first blank or the line end, a byte each"},
    {LineForm::XTextColumn, true, "x-text-column",
     "X: a blank after the hex and any text after it (the utility's text column) are ignored"},
    {LineForm::XNoHex, false, "x-no-hex", "a text column without hex before it"},
    {LineForm::OddHex, false, "odd-hex", "an odd number of hex digits"},
    {LineForm::NotHex, false, "not-hex", "a character that is not hex"},
    {LineForm::SQuoted, true, "s-quoted",
     "S \"...\": the bytes between the quotes, ~\" a quote and ~~ a tilde (a ~ before any other "
     "character stays, with it); blanks and tabs after the closing quote are ignored"},
    {LineForm::SNoClosingQuote, false, "s-no-closing-quote", "a string without its closing quote"},
    {LineForm::STextAfterQuote, false, "s-text-after-quote",
     "text after the string's closing quote"},
    {LineForm::SPlain, true, "s-plain",
     "S without a quote after its blank: the rest of the line less its trailing blanks and tabs"},
    {LineForm::TData, true, "t-data", "T: the rest of the line as it stands"},
    {LineForm::TooLarge, false, "too-large", "a message larger than --max-input-size"},
};
static_assert(sizeof UNLOAD_LINE_FORMS / sizeof UNLOAD_LINE_FORMS[0] ==
                  static_cast<std::size_t>(LineForm::TooLarge) + 1,
              "a row for every form");

const LineFormRule& lineFormRule(LineForm form) {
    return UNLOAD_LINE_FORMS[static_cast<std::size_t>(form)];  // rows in the forms' order
}

namespace {

// The longest line read: a data line of the utility holds 25 bytes (50 hex digits); MQMD
// values are at most 48 characters. Anything far longer is not an unload file.
constexpr std::size_t MAX_UNLOAD_LINE = std::size_t{64} * 1024;
// Decoded data is gathered this far before it goes into the message, so that a message grows
// a few times rather than once per line, and one of up to 1 MiB is made at its size at once.
constexpr std::size_t STAGE_BYTES = std::size_t{1024} * 1024;
constexpr std::size_t MIN_STAGE_BYTES = std::size_t{4} * 1024;  // its first size
constexpr std::size_t CODE_COLUMN = 2;                          // columns 3-5, from 0
constexpr std::size_t CODE_LENGTH = 3;
constexpr std::size_t CODE_END = CODE_COLUMN + CODE_LENGTH;    // the blank after the code
constexpr std::size_t VALUE_COLUMN = 6;                        // column 7, from 0
constexpr std::size_t FORMAT_LENGTH = ostrevel::FORMAT_CHARS;  // an MQMD Format's bytes
constexpr std::size_t DATA_COLUMN = 2;                         // after "X ", "S ", "T "
constexpr char STRING_QUOTE = '"';
constexpr char STRING_ESCAPE = '~';
constexpr char BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";
constexpr std::size_t BYTE_ORDER_MARK_LENGTH = 3;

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

// `text` without its trailing characters of `blanks`.
std::string trimmedRight(std::string_view text) {
    const std::size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

// Refuses a file read again that is no longer as it was checked.
[[noreturn]] void refuseChanged(const std::string& path) {
    throw HostError(quotedName(path) + " changed since it was checked: run again");
}

}  // namespace

UnloadReader::UnloadReader(const std::string& path, std::size_t maxMessageBytes,
                           const std::optional<FileState>& checked, std::size_t keptDataBytes)
    : path_(path),
      maxMessageBytes_(maxMessageBytes),
      keptDataBytes_(keptDataBytes),
      lines_(path, MAX_UNLOAD_LINE) {
    if (checked) {
        if (lines_.openedState() != checked) {
            refuseChanged(path);
        }
        lines_.limitTo(checked->size);  // what was checked, and nothing the file grew by
        checkedSize_ = checked->size;
    }
}

void UnloadReader::refuse(std::size_t line, LineForm form, const std::string& found) const {
    throw HostError(quotedName(path_ == STDIN_NAME ? "standard input" : path_) + ":" +
                    std::to_string(line) + ": " + lineFormRule(form).rule +
                    (found.empty() ? "" : ": " + found));
}

bool UnloadReader::readLine(std::size_t& number) {
    const bool got = lines_.next(line_);
    // A file cut while it is read again ends before the bytes checked: it changed, and what
    // was read of it is not what was checked.
    if ((!got || !lines_.lineEnded()) && checkedSize_ && lines_.bytesRead() < *checkedSize_) {
        refuseChanged(path_);
    }
    if (!got) return false;
    number = lines_.lineNumber();
    // An X line's NUL check waits: a line that decodes as hex to its end has none, and every
    // other way through an X line checks before anything else can refuse it (checkNul).
    nulUnchecked_ = true;
    if (line_.empty() || line_[0] != 'X' || !lines_.lineEnded()) checkNul(number);
    if (!lines_.lineEnded()) refuse(number, LineForm::NoLineEnd);
    if (!line_.empty() && line_.back() == '\r') line_.remove_suffix(1);  // CRLF: one CR, no more
    if (number == 1 && line_.substr(0, BYTE_ORDER_MARK_LENGTH) == BYTE_ORDER_MARK) {
        line_.remove_prefix(BYTE_ORDER_MARK_LENGTH);
    }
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
            if (trimmed.size() > FORMAT_LENGTH) {
                refuse(number, LineForm::FormatTooLong,
                       quotedText(trimmed) + " (" + plural(trimmed.size(), "byte") + ")");
            }
            // As the MQMD holds it: 8 bytes, a shorter value padded with blanks.
            message.format = trimmed;
            message.format.resize(FORMAT_LENGTH, ostrevel::FORMAT_PAD);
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

bool UnloadReader::addHex(std::size_t number) {
    const char* digits = line_.data() + DATA_COLUMN;
    const std::size_t count = line_.size() - DATA_COLUMN;
    std::uint8_t* out = staged_.data() + stagedBytes_;
    // Most lines are hex to their end: one pass decodes and checks them.
    if (count % 2 == 0 && hex_.decode(digits, count / 2, out)) {
        stagedBytes_ += count / 2;
        nulUnchecked_ = false;  // all hex: no NUL
        return true;
    }
    checkNul(number);  // not hex to its end: it may hold one
    // Otherwise the hex runs to the first blank, and the text after it is the text column.
    const std::size_t stop = std::min(line_.find(' ', DATA_COLUMN), line_.size());
    if (stop == DATA_COLUMN && stop < line_.size()) refuse(number, LineForm::XNoHex);
    const char* end = digits + (stop - DATA_COLUMN);
    const char* bad = std::find_if(digits, end, [](char c) { return !isHexDigit(c); });
    if (bad != end) refuse(number, LineForm::NotHex, quotedText(std::string(1, *bad)));
    const std::size_t hexDigits = stop - DATA_COLUMN;
    if (hexDigits % 2 != 0) refuse(number, LineForm::OddHex);
    (void)hex_.decode(digits, hexDigits / 2, out);  // every digit checked above
    stagedBytes_ += hexDigits / 2;
    return false;
}

void UnloadReader::takeHexRun(UnloadMessage& message) {
    const std::string_view rest = lines_.buffered();
    const char* at = rest.data();
    const char* const end = at + rest.size();
    std::size_t lines = 0;
    std::size_t span = 0;  // the last line's bytes before its LF: the next is most often as long
    // Each line is taken only as next() would take it: an X line with its blank, whole in the
    // buffer, no longer than a line may be, an even number of digits that are all hex (so no
    // NUL), within the message's limit, and room for it in staged_. Anything else stops the
    // run, and next() reads that line as it reads every other.
    while (stagedBytes_ <= STAGE_BYTES) {
        const auto left = static_cast<std::size_t>(end - at);
        if (left <= DATA_COLUMN || at[0] != 'X' || at[1] != ' ') break;
        // Where the last line's length puts the LF, if it is there; any other LF before it
        // would fail the hex check below, as a CR would.
        const char* lf = span < left && at[span] == '\n'
                             ? at + span
                             : static_cast<const char*>(std::memchr(at, '\n', left));
        if (lf == nullptr) break;  // the buffer's end: next() reads on
        span = static_cast<std::size_t>(lf - at);
        std::size_t length = span;
        if (lf[-1] == '\r') --length;  // one CR before the LF is the line end's
        if (length > MAX_UNLOAD_LINE || length <= DATA_COLUMN) break;
        const std::size_t digits = length - DATA_COLUMN;
        const std::size_t bytes = digits / 2;
        if (digits % 2 != 0 || message.dataBytes + bytes > maxMessageBytes_) break;
        // A check keeps only the start of a message; the rest is checked, not decoded.
        const bool keep = message.data.size() + stagedBytes_ < keptDataBytes_;
        if (keep) makeRoom(bytes);
        if (keep ? !hex_.decode(at + DATA_COLUMN, bytes, staged_.data() + stagedBytes_)
                 : !hex_.check(at + DATA_COLUMN, bytes)) {
            break;
        }
        if (keep) stagedBytes_ += bytes;
        message.dataBytes += bytes;
        at = lf + 1;
        ++lines;
    }
    lines_.skipBuffered(static_cast<std::size_t>(at - rest.data()), lines);
}

void UnloadReader::addString(std::size_t number) {
    const std::string_view line = line_;
    std::uint8_t* out = staged_.data() + stagedBytes_;
    std::size_t length = 0;
    if (line.size() > DATA_COLUMN && line[DATA_COLUMN] == STRING_QUOTE) {
        std::size_t i = DATA_COLUMN + 1;
        for (; i < line.size() && line[i] != STRING_QUOTE; ++i) {
            if (line[i] == STRING_ESCAPE && i + 1 < line.size() &&
                (line[i + 1] == STRING_QUOTE || line[i + 1] == STRING_ESCAPE)) {
                ++i;
            }
            out[length++] = static_cast<std::uint8_t>(line[i]);
        }
        if (i >= line.size()) refuse(number, LineForm::SNoClosingQuote);
        const std::string_view after = line.substr(i + 1);
        if (after.find_first_not_of(" \t") != std::string_view::npos) {
            refuse(number, LineForm::STextAfterQuote, quotedText(std::string(after)));
        }
    } else {
        const std::size_t end = line.find_last_not_of(" \t");
        length = end == std::string_view::npos || end < DATA_COLUMN ? 0 : end + 1 - DATA_COLUMN;
        std::memcpy(out, line.data() + DATA_COLUMN, length);
    }
    stagedBytes_ += length;
}

bool UnloadReader::addData(UnloadMessage& message, std::size_t number) {
    if (line_.size() < DATA_COLUMN || line_[1] != ' ') {
        checkNul(number);  // before the refusal for the form
        refuse(number, LineForm::NoBlankAfterKind);
    }
    // Room for the longest line's bytes; staged_ holds STAGE_BYTES more than that.
    if (stagedBytes_ > STAGE_BYTES) {
        checkNul(number);  // before a refusal for memory
        flush(message);
    }
    makeRoom(line_.size() - DATA_COLUMN);  // no kind of line gives more bytes than it has
    const std::size_t before = stagedBytes_;
    bool hexToEnd = false;
    switch (line_[0]) {
        case 'X':
            hexToEnd = addHex(number);
            break;
        case 'S':
            addString(number);
            break;
        default:  // 'T'
            std::memcpy(staged_.data() + stagedBytes_, line_.data() + DATA_COLUMN,
                        line_.size() - DATA_COLUMN);
            stagedBytes_ += line_.size() - DATA_COLUMN;
            break;
    }
    message.dataBytes += stagedBytes_ - before;
    if (message.dataBytes > maxMessageBytes_) {
        refuse(number, LineForm::TooLarge,
               "message " + std::to_string(message.place) + " holds more than " +
                   plural(maxMessageBytes_, "byte"));
    }
    return hexToEnd;
}

void UnloadReader::makeRoom(std::size_t bytes) {
    const std::size_t needed = stagedBytes_ + bytes;
    // Never left empty: even a copy of no bytes needs a place to go.
    if (needed > staged_.size() || staged_.empty()) {
        staged_.resize(std::max({needed, 2 * staged_.size(), MIN_STAGE_BYTES}));
    }
}

void UnloadReader::flush(UnloadMessage& message) {
    const std::size_t room =
        keptDataBytes_ > message.data.size() ? keptDataBytes_ - message.data.size() : 0;
    const std::size_t kept = std::min(room, stagedBytes_);
    try {
        message.data.insert(message.data.end(), staged_.data(), staged_.data() + kept);
    } catch (const std::bad_alloc&) {
        throw HostError(quotedName(path_ == STDIN_NAME ? "standard input" : path_) +
                        ": no memory for message " + std::to_string(message.place) + " (" +
                        plural(message.data.size(), "byte") + " so far)");
    }
    stagedBytes_ = 0;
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
                if (addData(*message, number)) takeHexRun(*message);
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
