// UnloadReader.h - reads a queue unload file, as MQ's load/unload utility writes it in its
// text format, a message at a time.
//
// Lines begin with their record kind: '*' a comment (those before the first message are the
// file's header), 'N' the start of a message, 'A' one MQMD field ("A CCC value": the code in
// columns 3-5, the value from column 7), 'X' data in hex pairs (text after the hex and a
// blank is ignored), 'S' data as a string ("..." with ~ escaping " and ~; unquoted, trailing
// blanks and tabs trimmed; a ~ before any other character is kept, with that character), 'T'
// data as text. Blank lines are skipped; lines end with LF or CRLF, the last one too. A
// message is an optional N line, its A lines and its data lines; the next one starts at an N
// line, at an A line after data, or at an A line whose code the message already has: so a
// message without data lines stays a message of its own.
#ifndef OSTREVEL_TOOLS_UNLOADREADER_H
#define OSTREVEL_TOOLS_UNLOADREADER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CheckedIo.h"

namespace host {

// One message of an unload file.
struct UnloadMessage {
    std::size_t place = 0;               // its place in the file, from 1
    std::size_t line = 0;                // the line it starts on
    std::vector<std::string> mqmdLines;  // its N line and A lines, exactly as read
    std::string format;                  // A FMT as the MQMD holds it: padded to 8 characters
    std::int32_t encoding = 0;           // A ENC
    std::int32_t ccsid = 0;              // A CCS
    std::string msgIdHex;                // A MSI, as written (upper-case hex), or empty
    std::vector<std::uint8_t> data;
};

class UnloadReader {
public:
    // Opens the file; throws HostError naming it when it cannot be read. A message's data may
    // hold at most `maxMessageBytes`. With `checked`, the state the file had when it was
    // checked whole: a file whose state differs now is refused ("FILE changed since it was
    // checked"), and no more than the bytes checked are read.
    UnloadReader(const std::string& path, std::size_t maxMessageBytes,
                 const std::optional<FileState>& checked = std::nullopt);

    // The next message, or nothing at the end of the file. Throws HostError as
    // "FILE:LINE: what is wrong" for a file that is not a valid unload: a line kind or A code
    // that does not exist, an A line without its blank, a value of the wrong length, hex that
    // is odd or not hex, data before any A line, a message without ENC, CCS or FMT, a value
    // that is not a number, an over-long line, a message larger than `maxMessageBytes`, a file
    // that is not text or whose last line has no line end (a file cut short).
    std::optional<UnloadMessage> next();

    // The state the file had when it was opened (a regular file's), for a later reading.
    [[nodiscard]] const std::optional<FileState>& openedState() const {
        return lines_.openedState();
    }

    // The comment lines before the first message, exactly as read; complete once next() has
    // returned the first message (or nothing).
    [[nodiscard]] const std::vector<std::string>& header() const { return header_; }

private:
    [[noreturn]] void refuse(std::size_t line, const std::string& what) const;
    void addField(UnloadMessage& message, const std::string& line, std::size_t number) const;
    void addData(UnloadMessage& message, const std::string& line, std::size_t number) const;
    // Refuses a message that lacks a field every message needs; `fields` has a bit per field
    // the message has.
    void finish(const UnloadMessage& message, std::uint32_t fields) const;

    std::string path_;
    std::size_t maxMessageBytes_;
    LineReader lines_;
    std::vector<std::string> header_;
    std::optional<std::string> pending_;  // a line read ahead: the start of the next message
    std::size_t pendingNumber_ = 0;
    bool inMessages_ = false;
    std::size_t places_ = 0;
};

}  // namespace host

#endif  // OSTREVEL_TOOLS_UNLOADREADER_H
