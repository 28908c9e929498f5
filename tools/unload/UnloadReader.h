// UnloadReader.h - reads a queue unload file, as MQ's load/unload utility writes it in its
// text format, a message at a time.
//
// Lines begin with their record kind: '*' a comment (those before the first message are the
// file's header), 'N' the start of a message, 'A' one MQMD field ("A CCC value": the code in
// columns 3-5, the value from column 7), 'X' data in hex pairs, 'S' data as a string, 'T' data
// as text. A message is an optional N line, its A lines and its data lines. Every form a line
// can take is one row of UNLOAD_LINE_FORMS: taken with the meaning the row states, or refused
// with the row's text.
#ifndef OSTREVEL_TOOLS_REPLAY_UNLOADREADER_H
#define OSTREVEL_TOOLS_REPLAY_UNLOADREADER_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Hex.h"
#include "files/InputFiles.h"
#include "files/LineReader.h"
#include "files/TwoPassInput.h"

namespace host {

// Each form a line of an unload file can take.
enum class LineForm : std::uint8_t {
    ByteOrderMark,
    LineEnd,
    NoLineEnd,
    Nul,
    LongLine,
    Blank,
    Comment,
    UnknownKind,
    NLine,
    MessageStart,
    ALine,
    NotALine,
    UnknownCode,
    NumberField,
    NotNumber,
    HexField,
    NotHexField,
    FormatField,
    FormatTooLong,
    OtherField,
    MissingField,
    DataBeforeA,
    NoBlankAfterKind,
    XData,
    XTextColumn,
    XNoHex,
    OddHex,
    NotHex,
    SQuoted,
    SNoClosingQuote,
    STextAfterQuote,
    SPlain,
    TData,
    TooLarge,
};

// What the reader does with a form: takes it (`rule` says with what meaning) or refuses the
// file with "FILE:LINE: " and `rule`, followed, where it helps, by ": " and what it found.
struct LineFormRule {
    LineForm form;
    bool taken;
    const char* name;  // as the guide's table names the row
    const char* rule;
};

// Every form, in the guide's order.
extern const LineFormRule UNLOAD_LINE_FORMS[34];

// The row of `form`.
const LineFormRule& lineFormRule(LineForm form);

// One message of an unload file.
struct UnloadMessage {
    std::size_t place = 0;               // its place in the file, from 1
    std::size_t line = 0;                // the line it starts on
    std::vector<std::string> mqmdLines;  // its N line and A lines, exactly as read
    std::string format;                  // A FMT as the MQMD holds it: padded to 8 bytes
    std::int32_t encoding = 0;           // A ENC
    std::int32_t ccsid = 0;              // A CCS
    std::string msgIdHex;                // A MSI in upper-case hex, or empty without one
    std::uint64_t dataBytes = 0;         // the length of its data
    std::vector<std::uint8_t> data;      // its data: all of it, or the start a check keeps
};

class UnloadReader {
public:
    // Opens the file; throws HostError naming it when it cannot be read. A message's data may
    // hold at most `maxMessageBytes`. With `checked`, the state the file had when it was
    // checked whole: a file whose state differs now is refused ("FILE changed since it was
    // checked"), and no more than the bytes checked are read. A message keeps no more than
    // its first `keptDataBytes` bytes of data (a check that needs only the start of each
    // message builds nothing more); every line is read and checked alike either way.
    UnloadReader(const std::string& path, std::size_t maxMessageBytes,
                 const std::optional<FileState>& checked = std::nullopt,
                 std::size_t keptDataBytes = std::numeric_limits<std::size_t>::max());

    // The next message, or nothing at the end of the file. Throws HostError as
    // "FILE:LINE: what is wrong" for a line of a form UNLOAD_LINE_FORMS refuses.
    std::optional<UnloadMessage> next();

    // The state the file had when it was opened (a regular file's), for a later reading.
    [[nodiscard]] const std::optional<FileState>& openedState() const {
        return lines_.openedState();
    }

    // The comment lines before the first message, exactly as read; complete once next() has
    // returned the first message (or nothing).
    [[nodiscard]] const std::vector<std::string>& header() const { return header_; }

    // Reads every line through next()'s steps, runs of X lines too: the reading that the
    // reading of runs must match (the fuzz target holds the two together).
    void readLineByLine() { hexRuns_ = false; }

private:
    // Decoded data is gathered this far before it goes into the message, so that a message
    // grows a few times rather than once per line, and one of up to 1 MiB is made at its size
    // at once.
    static constexpr std::size_t STAGE_BYTES = std::size_t{1024} * 1024;
    static constexpr std::size_t MIN_STAGE_BYTES = std::size_t{4} * 1024;  // its first size

    // Reads the next line into line_ with its number, its line end removed; false at the end.
    bool readLine(std::size_t& number);
    [[noreturn]] void refuse(std::size_t line, LineForm form,
                             const std::string& found = std::string()) const;
    // Refuses the line read when it holds a NUL, unless that is known already.
    void checkNul(std::size_t number);
    void addField(UnloadMessage& message, std::size_t number) const;
    // Whether `bytes` more bytes of data keep `message` within the largest message taken.
    [[nodiscard]] bool fits(const UnloadMessage& message, std::size_t bytes) const {
        return message.dataBytes + bytes <= maxMessageBytes_;
    }
    // Adds a data line's bytes; true for an X line that was hex to its end.
    bool addData(UnloadMessage& message, std::size_t number);
    // Decodes an X line into staged_; true when it was hex to its end (no text column).
    bool addHex(std::size_t number);
    // Takes the X lines that follow in the line reader's buffer while each is hex to its end,
    // without the steps of next() per line; leaves any other line to next().
    void takeHexRun(UnloadMessage& message);
    void addString(std::size_t number);
    // Makes room in staged_ for `bytes` more after what it holds.
    void makeRoom(std::size_t bytes);
    // Moves the decoded bytes held in staged_ into the message (as much as it keeps).
    void flush(UnloadMessage& message);
    // Refuses a message that lacks a field every message needs; `fields` has a bit per field
    // the message has.
    void finish(const UnloadMessage& message, std::uint32_t fields) const;

    std::string path_;
    std::size_t maxMessageBytes_;
    std::size_t keptDataBytes_;
    LineReader lines_;
    TwoPassInput input_;         // held to its check, when this is the second reading
    std::string_view line_;      // the line being read, in the reader's buffer
    bool nulUnchecked_ = false;  // line_ may still hold a NUL (an X line, until decoded)
    // Decoded data not yet in the message, reused; it grows as the data needs, up to
    // STAGE_BYTES and a line, so that a small file costs no megabyte.
    std::vector<std::uint8_t> staged_;
    HexPairs hex_;  // the decoding table, fetched once
    std::size_t stagedBytes_ = 0;
    std::vector<std::string> header_;
    std::optional<std::string> pending_;  // a line read ahead: the start of the next message
    std::string pendingLine_;             // the line of pending_ while it is read
    std::size_t pendingNumber_ = 0;
    bool inMessages_ = false;
    bool hexRuns_ = true;  // runs of X lines taken from the buffer at once
    std::size_t places_ = 0;
};

}  // namespace host

#endif  // OSTREVEL_TOOLS_REPLAY_UNLOADREADER_H
