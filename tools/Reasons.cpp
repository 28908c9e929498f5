// Reasons.cpp - the reason for a message's route, from the library's own rules: the policy
// decoding, Format narrowing and classification, the decimal rule for MAXMSGDATASIZE, the
// segment wrapping and the segment check the stripping uses; and the differential check.
#include "Reasons.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "DecimalText.h"
#include "NodeNames.h"
#include "SegmentWalk.h"

namespace host {
namespace {

// Attribute values are read back as evaluate reads them: 256 characters, given as bytes.
constexpr std::size_t READ_BACK_CHARS = 256;
// The 64-bit FNV-1a offset basis and prime.
constexpr std::uint64_t FNV_OFFSET_BASIS = 0xCBF29CE484222325ULL;
constexpr std::uint64_t FNV_PRIME = 0x100000001B3ULL;
// The longest Format value the node's read takes whole, its terminator aside.
constexpr std::size_t FORMAT_READ_CHARS = ostrevel::FORMAT_READ_LENGTH / sizeof(char16_t) - 1;

// The digest bodies are compared by (64-bit FNV-1a).
std::uint64_t digestOf(const std::uint8_t* bytes, std::size_t count,
                       std::uint64_t digest = FNV_OFFSET_BASIS) {
    // Each byte is XORed in and then multiplied by the prime. Passing an earlier digest as the
    // third argument continues it, so digesting segments one after another equals digesting their
    // joined bytes; digestOf(nullptr, 0) returns the basis.
    for (std::size_t i = 0; i < count; ++i) {
        digest = (digest ^ bytes[i]) * FNV_PRIME;
    }
    return digest;
}

std::u16string readBack(const LoadedNode& node, const char16_t* name) {
    char16_t buffer[READ_BACK_CHARS] = {};
    // The size is given in bytes, READ_BACK_CHARS * 2, as evaluate reads it; the return value is
    // not looked at.
    node.table->getAttribute(node.context, name, buffer, static_cast<std::int32_t>(sizeof buffer));
    // The buffer starts zeroed and its last character is forced to NUL, so the string ends within
    // READ_BACK_CHARS.
    buffer[READ_BACK_CHARS - 1] = u'\0';
    return buffer;
}

// A Format value for a message, narrowed ('?' for wide characters) and quoted so that its
// padding shows: 'MQSTR   '. A blank one says how the node reads it.
std::string shown(const std::u16string& value) {
    const std::string text = brokersim::narrow(value);
    // True for all spaces and also for an empty value, since neither has a non-space character.
    const bool blank = value.find_first_not_of(u' ') == std::u16string::npos;
    return "'" + text + "'" +
           (blank ? " (blank: the node compares the blanks as they are; only an empty Format, "
                    "which the tool pads to blanks, would count as MQIMS)"
                  : "");
}

// Reads a Format value into the buffers as the node's read through the simulated broker does:
// whole when it fits the read with its terminator; otherwise the read fails.
bool readFormatValue(const std::optional<std::u16string>& value, ostrevel::FormatBuffers& buffers) {
    ostrevel::prepareFormatBuffers(buffers);
    // An absent value and one longer than FORMAT_READ_CHARS both fail; the copy takes the
    // terminator too, (size + 1) * 2 bytes.
    const bool fits = value && value->size() <= FORMAT_READ_CHARS;
    if (fits) {
        std::memcpy(buffers.wide, value->c_str(), (value->size() + 1) * sizeof(char16_t));
    }
    // narrowFormat runs even when nothing was copied, so the buffers are left as the node's failed
    // read would leave them.
    ostrevel::narrowFormat(buffers);
    return fits;
}

// The IihFormatSource callback: `state` is the MessageShape passed with it in explainMessage.
bool readIihFormat(void* state, ostrevel::FormatBuffers& buffers) {
    return readFormatValue(static_cast<const MessageShape*>(state)->iihFormat, buffers);
}

// A failed reason goes to failure unchanged: toOut and converted both false.
Reason failed(ReasonCode code, std::string text) {
    return Reason{code, std::move(text), false, false};
}

// bytes(1) gives "1 byte", bytes(0) "0 bytes".
std::string bytes(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// The reason for a message the rules convert: the capacity and the framing decide.
Reason conversion(const NodeSettings& settings, const std::vector<std::uint8_t>& body,
                  const std::optional<std::int32_t>& encoding) {
    const std::size_t n = body.size();
    // Checked first, so with a negative capacity even an empty body fails.
    if (settings.capacity < 0) {
        return failed(ReasonCode::MaxSizeNegative, "MAXMSGDATASIZE is " +
                                                       std::to_string(settings.capacity) +
                                                       ": the node converts nothing");
    }
    // The cast is sound once capacity is known not to be negative. Capacity 0 with a 0-byte body
    // is not over and converts; capacity 0 with 5 bytes gives MaxSizeZero.
    if (n > static_cast<std::size_t>(settings.capacity)) {
        if (settings.capacity == 0) {
            return failed(ReasonCode::MaxSizeZero,
                          "body of " + bytes(n) +
                              ", MAXMSGDATASIZE is 0 (the node's default: set --max-size)");
        }
        return failed(ReasonCode::OverMaxSize, "body of " + bytes(n) + " is over MAXMSGDATASIZE " +
                                                   std::to_string(settings.capacity));
    }
    // n is at most capacity here, an int32 value, so it fits.
    const auto size = static_cast<std::int32_t>(n);
    // A conversion reason starts as toOut and converted; the failed() returns below replace it.
    Reason reason{ReasonCode::Converted, "", true, true};
    if (settings.policy.direction == ostrevel::Direction::ToIms) {
        // The library's own wrapping, on a copy laid out as the node's work buffer.
        std::vector<std::uint8_t> work(n + ostrevel::SEGMENT_PREFIX_BYTES);
        std::copy(body.begin(), body.end(), work.begin() + ostrevel::SEGMENT_PREFIX_BYTES);
        const ostrevel::FramingResult wrapped = ostrevel::addSegmentPrefix(work.data(), size);
        if (wrapped.status != ostrevel::FramingStatus::Ok) {
            return failed(ReasonCode::TooLongForOneSegment,
                          "body of " + bytes(n) + " is over " +
                              std::to_string(ostrevel::MAX_SEGMENT_DATA) +
                              " bytes, the most one segment holds");
        }
        const auto wrappedBytes = static_cast<std::size_t>(wrapped.output.size);
        // Digest and size come from the wrapped output the library produced, so agrees can compare
        // the plug-in's body byte for byte in effect.
        reason.outputDigest = digestOf(wrapped.output.pointer, wrappedBytes);
        reason.outputBytes = wrappedBytes;
        reason.text = "wrapped into one segment, LL " +
                      std::to_string(ostrevel::readSegmentLength(wrapped.output.pointer));
        return reason;
    }
    // For stripping, the digest is chained across each segment's data, so it equals the digest of
    // the data joined as the stripped body.
    std::uint64_t digest = digestOf(nullptr, 0);
    std::size_t segments = 0;
    std::int32_t badOffset = 0;
    // The callback runs once per valid segment; on a non-Ok status badOffset holds where the walk
    // stopped.
    const ostrevel::FramingStatus status = walkSegments(
        body,
        [&](std::int32_t, const std::uint8_t* data, std::int32_t dataLength) {
            digest = digestOf(data, static_cast<std::size_t>(dataLength), digest);
            reason.outputBytes += static_cast<std::uint64_t>(dataLength);
            ++segments;
        },
        badOffset);
    if (status != ostrevel::FramingStatus::Ok) {
        // The hint is given only when the body would frame with its lengths read little-endian.
        const std::string hint = littleEndianHint(body, encoding);
        return failed(ReasonCode::BrokenFraming,
                      "broken framing at offset " + std::to_string(badOffset) + ": " +
                          ostrevel::framingStatusText(status) +
                          (hint.empty() ? std::string() : " (" + hint + ")"));
    }
    reason.outputDigest = digest;
    reason.text = std::to_string(segments) + (segments == 1 ? " segment" : " segments") +
                  " stripped, " + bytes(reason.outputBytes) + " of data";
    return reason;
}

}  // namespace

// The values the node holds are read back rather than those given, and the policy and capacity are
// decoded from that text by the library's own functions.
NodeSettings readSettings(const LoadedNode& node) {
    NodeSettings settings;
    settings.msgtypes = readBack(node, ostrevel::ATTRIBUTE_MSGTYPES);
    settings.direction = readBack(node, ostrevel::ATTRIBUTE_DIRECTION);
    settings.maxSize = readBack(node, ostrevel::ATTRIBUTE_MAXMSGDATASIZE);
    settings.policy = ostrevel::decodePolicy(settings.msgtypes.c_str(), settings.direction.c_str(),
                                             READ_BACK_CHARS);
    settings.capacity = ostrevel::parseDecimal(settings.maxSize.c_str());
    return settings;
}

Reason explainMessage(const NodeSettings& settings, const MessageShape& shape,
                      const std::vector<std::uint8_t>& body) {
    ostrevel::FormatBuffers buffers{};
    // The MQMD Format is read first; when it cannot be read the message is refused before any
    // classification.
    if (!readFormatValue(shape.mqmdFormat, buffers)) {
        return failed(ReasonCode::FormatUnreadable,
                      shape.mqmdFormat
                          ? "MQMD Format of " + std::to_string(shape.mqmdFormat->size()) +
                                " characters is longer than the node reads (" +
                                std::to_string(FORMAT_READ_CHARS) + ")"
                          : "the MQMD has no Format");
    }
    // These two only choose which explanation a Fail outcome gets.
    const bool ims = ostrevel::formatMatches(buffers.text, ostrevel::FORMAT_IMS);
    const bool imsvs = ostrevel::formatMatches(buffers.text, ostrevel::FORMAT_IMSVS);
    // IihFormatSource takes a non-const state; readIihFormat reads it back only through a const
    // pointer.
    const ostrevel::Outcome outcome = ostrevel::classifyMessage(
        settings.policy, buffers,
        ostrevel::IihFormatSource{readIihFormat, const_cast<MessageShape*>(&shape)});
    // Dereferencing is sound: readFormatValue succeeded, so mqmdFormat holds a value.
    const std::string mqmd = shown(*shape.mqmdFormat);
    const std::string msgtypes = "'" + brokersim::narrow(settings.msgtypes) + "'";
    switch (outcome) {
        case ostrevel::Outcome::Convert:
            // Convert is only the policy's verdict; the capacity or the framing can still send the
            // message to failure.
            return conversion(settings, body, shape.encoding);
        case ostrevel::Outcome::Forward:
            return Reason{ReasonCode::ForwardedNotIms,
                          "MQMD Format " + mqmd + " is no IMS format; MSGTYPES " + msgtypes +
                              " forwards it unchanged",
                          true, false};
        case ostrevel::Outcome::Fail:
            break;
    }
    // Under MQIMS the checks go in order: no MQIIH, an MQIIH Format too long to read, and
    // otherwise a Format that is not MQIMSVS.
    if (ims) {
        if (!shape.iihFormat) {
            return failed(
                ReasonCode::NoMqiih,
                "MQMD Format " + mqmd + " names an MQIIH header, but the message has none" +
                    (shape.iihProblem.empty() ? std::string()
                                              : " (its data does not begin with a valid MQIIH: " +
                                                    shape.iihProblem + ")"));
        }
        if (shape.iihFormat->size() > FORMAT_READ_CHARS) {
            return failed(ReasonCode::FormatUnreadable,
                          "MQIIH Format of " + std::to_string(shape.iihFormat->size()) +
                              " characters is longer than the node reads (" +
                              std::to_string(FORMAT_READ_CHARS) + ")");
        }
        return failed(ReasonCode::MqiihFormatNotImsvs,
                      "MQIIH Format " + shown(*shape.iihFormat) + " is not MQIMSVS");
    }
    if (imsvs) {
        // Under IMSIIH the node converts only MQIMS messages with an MQIIH; it does not look
        // for an MQIIH under any other MQMD Format.
        return failed(ReasonCode::NoMqiihUnderImsiih,
                      "MQMD Format " + mqmd + " under MSGTYPES " + msgtypes +
                          ": only MQIMS messages with an MQIIH are converted" +
                          (shape.iihFormat ? " (the node does not look at the MQIIH given)"
                                           : ", and this one has no MQIIH"));
    }
    // Neither IMS Format: the policy refuses it outright.
    return failed(
        ReasonCode::NotImsRefused,
        "MQMD Format " + mqmd + " is no IMS format; MSGTYPES " + msgtypes + " refuses it");
}

const char* reasonCodeName(ReasonCode code) {
    // REASONS is indexed by the enum's value, so its entries must stay in the enum's order.
    return REASONS[static_cast<std::size_t>(code)].name;
}

// The label takes a suffix by kind: with capacity 4096, Capacity gives label + "4096" and
// CapacityInParentheses gives label + "(4096)".
std::string reasonLabel(ReasonCode code, const NodeSettings& settings) {
    const ReasonInfo& info = REASONS[static_cast<std::size_t>(code)];
    switch (info.suffix) {
        case LabelSuffix::None:
            return info.label;
        case LabelSuffix::Msgtypes:
            return info.label + brokersim::narrow(settings.msgtypes);
        case LabelSuffix::Capacity:
            return info.label + std::to_string(settings.capacity);
        case LabelSuffix::CapacityInParentheses:
            return info.label + ("(" + std::to_string(settings.capacity) + ")");
    }
    // Reached only for a suffix value outside the listed ones.
    return info.label;
}

std::string routeText(const Observed& observed) {
    // No terminal means the plug-in sent the message nowhere.
    if (!observed.terminal) return "nowhere";
    return std::string(observed.converted ? "converted" : "unchanged") + " -> " +
           *observed.terminal;
}

bool agrees(const Reason& reason, const Observed& observed, std::string& why) {
    // The expected route is built the way routeText builds the observed one, so the two strings
    // compare directly.
    const std::u16string terminal =
        reason.toOut ? ostrevel::TERMINAL_OUT : ostrevel::TERMINAL_FAILURE;
    const std::string expected = std::string(reason.converted ? "converted" : "unchanged") +
                                 " -> " + brokersim::narrow(terminal);
    if (routeText(observed) != expected) {
        why = "the plug-in sent it " + routeText(observed) + ", the rules say " + expected;
        return false;
    }
    // For a conversion the body must also match: the size first, then the digest the rules
    // computed.
    if (reason.converted &&
        (observed.sentBody.size() != reason.outputBytes ||
         digestOf(observed.sentBody.data(), observed.sentBody.size()) != reason.outputDigest)) {
        why = "the plug-in's converted body (" + std::to_string(observed.sentBody.size()) +
              " bytes) differs from the rules' (" + std::to_string(reason.outputBytes) + " bytes)";
        return false;
    }
    return true;
}

// True only when a non-empty body frames with each length's two bytes swapped; an empty body gives
// false.
bool framesLittleEndian(const std::vector<std::uint8_t>& body) {
    // The node's own check, on a copy whose prefixes are swapped to big-endian as it goes.
    std::vector<std::uint8_t> swapped(body);
    const auto size = static_cast<std::int32_t>(swapped.size());
    for (std::int32_t offset = 0; offset < size;) {
        // The two bytes at a segment's start are swapped only when a whole prefix remains; a
        // shorter tail goes to checkSegmentAt as it is.
        if (size - offset >= ostrevel::SEGMENT_PREFIX_BYTES) {
            std::swap(swapped[static_cast<std::size_t>(offset)],
                      swapped[static_cast<std::size_t>(offset) + 1]);
        }
        std::int32_t dataLength = 0;
        if (ostrevel::checkSegmentAt(swapped.data(), size, offset, dataLength) !=
            ostrevel::FramingStatus::Ok) {
            return false;
        }
        // Moves on to the next prefix, which is swapped when the loop reaches it.
        offset += dataLength + ostrevel::SEGMENT_PREFIX_BYTES;
    }
    return size > 0;
}

std::string littleEndianHint(const std::vector<std::uint8_t>& body,
                             const std::optional<std::int32_t>& encoding) {
    if (!framesLittleEndian(body)) return std::string();
    return "LL written little-endian" +
           (encoding ? "; MQMD Encoding " + std::to_string(*encoding) : std::string());
}

// Applies only when the rules convert but the plug-in sent the body unchanged to failure; then it
// tries `jobs` work buffers at once.
std::optional<Reason> noMemoryReason(const Reason& reason, const Observed& observed,
                                     std::size_t bufferBytes, int jobs) {
    const bool failedConversion =
        reason.converted && observed.terminal &&
        *observed.terminal == brokersim::narrow(ostrevel::TERMINAL_FAILURE) && !observed.converted;
    if (!failedConversion) return std::nullopt;
    // The same allocations the node's evaluations made, tried at once.
    std::vector<std::unique_ptr<std::uint8_t[]>> buffers;
    for (int i = 0; i < jobs; ++i) {
        std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[bufferBytes]);
        // Any failed allocation gives the NoMemory reason; when all succeed the failure is not put
        // down to memory.
        if (!buffer) {
            return failed(ReasonCode::NoMemory,
                          "no memory for a work buffer of " + bytes(bufferBytes) +
                              (jobs > 1 ? " (" + std::to_string(jobs) + " threads at once)" : ""));
        }
        buffers.push_back(std::move(buffer));
    }
    return std::nullopt;
}

std::size_t workBufferBytes(const NodeSettings& settings) {
    // A negative capacity counts as 0. With capacity 100, ToIms needs 100 + SEGMENT_PREFIX_BYTES
    // and the other direction needs 100.
    const auto capacity = static_cast<std::size_t>(std::max<std::int32_t>(settings.capacity, 0));
    return capacity + (settings.policy.direction == ostrevel::Direction::ToIms
                           ? static_cast<std::size_t>(ostrevel::SEGMENT_PREFIX_BYTES)
                           : 0);
}

std::optional<ReasonCode> observedOnly(const Observed& observed) {
    // A broker error log is checked before a missing terminal and wins over it.
    if (observed.log && observed.log->type == LOG_ERROR) return ReasonCode::BrokerError;
    if (!observed.terminal) return ReasonCode::TerminalNotAttached;
    return std::nullopt;
}

}  // namespace host
