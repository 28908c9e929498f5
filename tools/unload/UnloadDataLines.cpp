// UnloadDataLines.cpp - an unload file's data lines (X hex, S string, T text) decoded into a
// message's data, within the largest message taken, and runs of X lines taken from the line
// reader's buffer without the steps of next() per line.
#include <algorithm>
#include <cstring>
#include <new>

#include "UnloadLineLayout.h"
#include "UnloadReader.h"
#include "common/DisplayText.h"
#include "common/Hex.h"
#include "files/TextLines.h"

namespace host {
namespace {

constexpr char STRING_QUOTE = '"';
constexpr char STRING_ESCAPE = '~';

}  // namespace

bool UnloadReader::addHex(std::size_t number) {
    std::uint8_t* out = staged_.data() + stagedBytes_;
    // Most lines are hex to their end: one pass decodes and checks them.
    const std::optional<std::string_view> hex = hexLineDigits(line_);
    if (hex && hex_.decode(hex->data(), hex->size() / 2, out)) {
        stagedBytes_ += hex->size() / 2;
        nulUnchecked_ = false;  // all hex: no NUL
        return true;
    }
    const char* digits = line_.data() + DATA_COLUMN;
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
    // Each line is taken only as next() would take it: whole in the buffer, by the line end's
    // rule and hexLineDigits', its digits all hex (so no NUL), within the message's limit, and
    // room for it in staged_. Anything else stops the run, and next() reads that line as it
    // reads every other. No line of a run is a file's first, which may hold a byte order mark.
    while (stagedBytes_ <= STAGE_BYTES) {
        const auto left = static_cast<std::size_t>(end - at);
        if (left == 0 || at[0] != 'X') break;  // most often a blank or an A line: no search
        // Where the last line's length puts the LF, if it is there; any other LF before it
        // would fail the hex check below, as a CR would.
        const char* lf = span < left && at[span] == '\n'
                             ? at + span
                             : static_cast<const char*>(std::memchr(at, '\n', left));
        if (lf == nullptr) break;  // the buffer's end: next() reads on
        span = static_cast<std::size_t>(lf - at);
        const std::string_view line(at, span);
        const std::optional<std::string_view> hex = hexLineDigits(line.substr(0, textLength(line)));
        if (!hex) break;
        const std::size_t bytes = hex->size() / 2;
        if (!fits(message, bytes)) break;
        // A check keeps only the start of a message; the rest is checked, not decoded.
        const bool keep = message.data.size() + stagedBytes_ < keptDataBytes_;
        if (keep) makeRoom(bytes);
        if (keep ? !hex_.decode(hex->data(), bytes, staged_.data() + stagedBytes_)
                 : !hex_.check(hex->data(), bytes)) {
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
    if (!fits(message, stagedBytes_ - before)) {
        refuse(number, LineForm::TooLarge,
               "message " + std::to_string(message.place) + " holds more than " +
                   plural(maxMessageBytes_, "byte"));
    }
    message.dataBytes += stagedBytes_ - before;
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
        throw HostError(quotedName(inputName(path_)) + ": no memory for message " +
                        std::to_string(message.place) + " (" + plural(message.data.size(), "byte") +
                        " so far)");
    }
    stagedBytes_ = 0;
}

}  // namespace host
