// UnloadLineLayout.h - the layout of an unload file's lines that the line-by-line reading and
// the reading of X runs both go by: the longest line, where a data line's data starts, and
// which lines are data lines of hex to their end.
#ifndef OSTREVEL_TOOLS_REPLAY_UNLOADLINELAYOUT_H
#define OSTREVEL_TOOLS_REPLAY_UNLOADLINELAYOUT_H

#include <cstddef>
#include <optional>
#include <string_view>

namespace host {

// The longest line read: a data line of the utility holds 25 bytes (50 hex digits); MQMD
// values are at most 48 characters. Anything far longer is not an unload file.
inline constexpr std::size_t MAX_UNLOAD_LINE = std::size_t{64} * 1024;
// Where a data line's data starts: after "X ", "S ", "T ".
inline constexpr std::size_t DATA_COLUMN = 2;

// The digits of `line` (its line end left out) when it has the form of an X line of hex to
// its end: "X ", then an even number of digits, and no longer than a line may be; nothing for
// any other line. Whether each digit is hex is the decoding's to say, as it decodes.
constexpr std::optional<std::string_view> hexLineDigits(std::string_view line) {
    if (line.size() < DATA_COLUMN || line.size() > MAX_UNLOAD_LINE || line[0] != 'X' ||
        line[1] != ' ' || (line.size() - DATA_COLUMN) % 2 != 0) {
        return std::nullopt;
    }
    return line.substr(DATA_COLUMN);
}

}  // namespace host

#endif  // OSTREVEL_TOOLS_REPLAY_UNLOADLINELAYOUT_H
