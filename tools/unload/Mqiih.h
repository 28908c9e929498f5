// Mqiih.h - the MQIIH, version 1: the 84-byte IMS information header at the start of an
// MQIMS message's data, in the sender's byte order (the MQMD's Encoding) and code page (its
// CodedCharSetId).
#ifndef OSTREVEL_TOOLS_REPLAY_MQIIH_H
#define OSTREVEL_TOOLS_REPLAY_MQIIH_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

inline constexpr std::size_t MQIIH_LENGTH = 84;  // StrucLength of version 1

// The byte order an MQMD Encoding names for integers (Encoding & 0x0F): 1 big-endian
// (273, 785), 2 little-endian (546); anything else names none.
enum class ByteOrder { Big, Little, Unknown };
ByteOrder integerByteOrder(std::int32_t encoding);

// A 32-bit integer at `bytes` in `order` (Unknown reads big-endian), byte by byte.
std::uint32_t readInteger(const std::uint8_t* bytes, ByteOrder order);

// True when a Format (as a header holds it) matches the IMS format name `name` (FORMAT_IMS or
// FORMAT_IMSVS) by the node's own Format rule, the one its classification applies.
bool matchesFormatName(const std::string& format, const char* name);

// True when a Format is an IMS format by the node's rule (either IMS name matches).
bool isImsFormat(const std::string& format);

// True when an MQMD Format names an MQIIH header: it matches MQIMS by the node's rule.
bool namesMqiih(const std::string& mqmdFormat);

// An MQIIH's fields, its character fields decoded (blanks kept; a byte that does not convert
// is the substitution character).
struct Mqiih {
    std::uint32_t strucLength = 0;
    std::string format;       // as the broker hands it to the node
    std::string formatHex;    // its 8 bytes exactly, in hex
    bool formatExact = true;  // every byte of the Format converted
    std::uint32_t flags = 0;
    std::string ltermOverride;
    std::string mfsMapName;
    std::string replyToFormat;
    std::string authenticator;
    std::string tranInstanceIdHex;
    std::string tranState;  // one character each, decoded
    std::string commitMode;
    std::string securityScope;
};

// What the start of a message's data holds.
struct MqiihReading {
    std::optional<Mqiih> header;  // a valid MQIIH
    std::string problem;          // otherwise: why the data does not begin with one
};

// Reads the MQIIH at the start of `data`, its integers in the byte order `encoding` names
// and its characters in code page `ccsid`. A valid one has the StrucId "IIH " (every byte of
// it converting), Version 1 and StrucLength 84, and `data` holds all of it. Returns nothing at
// all when `ccsid` is a CCSID the tool does not read here (knowsCcsid: the caller refuses the
// file).
std::optional<MqiihReading> readMqiih(const std::vector<std::uint8_t>& data, std::int32_t encoding,
                                      std::int32_t ccsid);

}  // namespace host

#endif  // OSTREVEL_TOOLS_REPLAY_MQIIH_H
