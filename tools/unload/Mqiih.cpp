// Mqiih.cpp - the MQIIH's layout, its checks and its fields.
#include "Mqiih.h"

#include <algorithm>
#include <iterator>

#include "BrokerSim.h"
#include "Classification.h"
#include "CodePage.h"
#include "common/DisplayText.h"
#include "common/Hex.h"

namespace host {
namespace {

// Field offsets and lengths of version 1.
constexpr std::size_t STRUC_ID = 0, VERSION = 4, STRUC_LENGTH = 8, FORMAT = 20, FLAGS = 28,
                      LTERM_OVERRIDE = 32, MFS_MAP_NAME = 40, REPLY_TO_FORMAT = 48,
                      AUTHENTICATOR = 56, TRAN_INSTANCE_ID = 64, TRAN_STATE = 80, COMMIT_MODE = 81,
                      SECURITY_SCOPE = 82;
// The Format holds a Format name as every header does; the other names fill their fields.
static_assert(FLAGS - FORMAT == ostrevel::FORMAT_CHARS, "the Format field is a Format's length");
// Each of the four name fields is 40 - 32 = 8 bytes and they lie back to back: LTermOverride at
// 32, MFSMapName at 40, ReplyToFormat at 48 and Authenticator at 56, which ends at 64 where
// TranInstanceId begins.
constexpr std::size_t NAME_FIELD_BYTES = MFS_MAP_NAME - LTERM_OVERRIDE;
constexpr std::size_t STRUC_ID_BYTES = 4;
// 64 + 16 = 80, where the three one-byte fields TranState, CommitMode and SecurityScope start (80,
// 81, 82); byte 83 of the 84 is not read here.
constexpr std::size_t TRAN_INSTANCE_ID_BYTES = 16;
constexpr std::uint32_t VERSION_1 = 1;
constexpr char STRUC_ID_TEXT[] = "IIH ";
// The low four bits of an Encoding carry its integer order: 273 is 0x111 and 785 is 0x311, both
// giving 1 (big-endian); 546 is 0x222, giving 2 (little-endian).
constexpr std::int32_t ENCODING_INTEGER_MASK = 0x0F;
constexpr std::int32_t INTEGER_NORMAL = 1;    // big-endian
constexpr std::int32_t INTEGER_REVERSED = 2;  // little-endian

// `format` in the buffers as the broker's read would leave it.
ostrevel::FormatBuffers formatBuffers(const std::string& format) {
    // The library prepares the buffers first; only its wide buffer is then overwritten. The copy
    // takes the terminator that c_str() supplies (hence the + 1), so a short Format ends where the
    // node would expect it.
    ostrevel::FormatBuffers buffers{};
    ostrevel::prepareFormatBuffers(buffers);
    const std::u16string wide = brokersim::wide(format);
    // Whatever does not fit stays unread: a match looks no further than 9 characters.
    const std::size_t chars = std::min(wide.size() + 1, std::size(buffers.wide));
    std::copy(wide.c_str(), wide.c_str() + chars, buffers.wide);
    return buffers;
}

}  // namespace

// These three functions rebuild the buffers on each call and leave the decision to the ostrevel
// functions. A Format is therefore judged here exactly as the node's classification judges it.
bool matchesFormatName(const std::string& format, const char* name) {
    return ostrevel::formatMatches(formatBuffers(format), name);
}

bool isImsFormat(const std::string& format) {
    return ostrevel::isImsFormat(formatBuffers(format));
}

bool namesMqiih(const std::string& mqmdFormat) {
    return matchesFormatName(mqmdFormat, ostrevel::FORMAT_IMS);
}

ByteOrder integerByteOrder(std::int32_t encoding) {
    switch (encoding & ENCODING_INTEGER_MASK) {
        case INTEGER_NORMAL:
            return ByteOrder::Big;
        case INTEGER_REVERSED:
            return ByteOrder::Little;
        default:
            return ByteOrder::Unknown;
    }
}

// The value is assembled from single bytes, so neither the host's own byte order nor the alignment
// of `bytes` matters; four bytes must be readable there. For example, 00 00 00 54 gives 84 read
// Big and 1409286144 read Little.
std::uint32_t readInteger(const std::uint8_t* bytes, ByteOrder order) {
    if (order == ByteOrder::Little) {
        return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
               static_cast<std::uint32_t>(bytes[2]) << 16 |
               static_cast<std::uint32_t>(bytes[3]) << 24;
    }
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | static_cast<std::uint32_t>(bytes[3]);
}

// The length check comes first, so every later offset (the highest is 82) lies inside `data`. A
// StrucId that decodes to something else is reported before the Encoding is looked at. On every
// refusal the reading carries a problem and no header; only the StrucId decode can make the result
// empty.
std::optional<MqiihReading> readMqiih(const std::vector<std::uint8_t>& data, std::int32_t encoding,
                                      std::int32_t ccsid) {
    MqiihReading reading;
    if (data.size() < MQIIH_LENGTH) {
        reading.problem =
            "its data (" + plural(data.size(), "byte") + ") is shorter than an MQIIH (84 bytes)";
        return reading;
    }
    // A field whose decode yields nothing gets a default DecodedText, so the read goes on.
    auto decoded = [&](std::size_t offset, std::size_t length) {
        return decodeText(data.data() + offset, length, ccsid).value_or(DecodedText{});
    };
    auto text = [&](std::size_t offset, std::size_t length) {
        return decoded(offset, length).utf8;
    };
    const std::optional<DecodedText> strucId =
        decodeText(data.data() + STRUC_ID, STRUC_ID_BYTES, ccsid);
    if (!strucId) return std::nullopt;  // a CCSID not read here
    // StrucId bytes that did not all convert are shown in hex, not as their partial text.
    if (!strucId->exact) {
        reading.problem = "its StrucId X'" + hexText(data.data() + STRUC_ID, STRUC_ID_BYTES) +
                          "' is not text in CCSID " + std::to_string(ccsid) + ", not 'IIH '";
        return reading;
    }
    if (strucId->utf8 != STRUC_ID_TEXT) {
        reading.problem = "its StrucId is " + quotedName("'" + strucId->utf8 + "'") + " in CCSID " +
                          std::to_string(ccsid) + ", not 'IIH '";
        return reading;
    }
    const ByteOrder order = integerByteOrder(encoding);
    if (order == ByteOrder::Unknown) {
        reading.problem = "its MQMD Encoding " + std::to_string(encoding) +
                          " names no byte order for the MQIIH's integers";
        return reading;
    }
    const std::string orderName = order == ByteOrder::Big ? "big-endian" : "little-endian";
    // The Version can only be read once the byte order is known. A version 1 stored little-endian
    // (01 00 00 00) but read Big gives 16777216, and the problem shows that number with the order
    // used.
    const std::uint32_t version = readInteger(data.data() + VERSION, order);
    if (version != VERSION_1) {
        reading.problem = "its Version reads " + std::to_string(version) + " " + orderName +
                          " (MQMD Encoding " + std::to_string(encoding) + "), not 1";
        return reading;
    }
    const std::uint32_t length = readInteger(data.data() + STRUC_LENGTH, order);
    // Only exactly 84 is accepted; any other length is reported with the order it was read in.
    if (length != MQIIH_LENGTH) {
        reading.problem = "its StrucLength reads " + std::to_string(length) + " " + orderName +
                          " (MQMD Encoding " + std::to_string(encoding) + "), not 84";
        return reading;
    }
    Mqiih header;
    header.strucLength = length;
    // The Format is kept three ways, as decoded text, whether every byte converted, and its raw
    // hex, so that one with unconvertible bytes can still be shown by its bytes.
    const DecodedText format = decoded(FORMAT, ostrevel::FORMAT_CHARS);
    header.format = format.utf8;
    header.formatExact = format.exact;
    header.formatHex = hexText(data.data() + FORMAT, ostrevel::FORMAT_CHARS);
    header.flags = readInteger(data.data() + FLAGS, order);
    header.ltermOverride = text(LTERM_OVERRIDE, NAME_FIELD_BYTES);
    header.mfsMapName = text(MFS_MAP_NAME, NAME_FIELD_BYTES);
    header.replyToFormat = text(REPLY_TO_FORMAT, NAME_FIELD_BYTES);
    header.authenticator = text(AUTHENTICATOR, NAME_FIELD_BYTES);
    // TranInstanceId is binary: its 16 bytes are kept as hex, never decoded in the CCSID.
    header.tranInstanceIdHex = hexOf(std::string(
        reinterpret_cast<const char*>(data.data() + TRAN_INSTANCE_ID), TRAN_INSTANCE_ID_BYTES));
    header.tranState = text(TRAN_STATE, 1);
    header.commitMode = text(COMMIT_MODE, 1);
    header.securityScope = text(SECURITY_SCOPE, 1);
    // On success the problem stays empty and the header is set.
    reading.header = header;
    return reading;
}

}  // namespace host
