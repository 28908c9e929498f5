// Reasons.cpp - the reason for a message's route: the simulated broker's Format read, the
// library's classification and its cause, and the library's conversion of the body with its
// cause, each answer worded.
#include "Reasons.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "BodyDigest.h"
#include "Conversion.h"
#include "SegmentFraming.h"
#include "common/DisplayText.h"

namespace host {
namespace {

// Why the broker's read of a Format delivered nothing to the node.
enum class FormatReadFailure { None, NoHeader, NoFormat, TooLong };

// The characters, terminator included, that the broker's read of a Format delivers.
std::size_t formatReadRoom() {
    return brokersim::characterValueRoom(ostrevel::FORMAT_READ_LENGTH);
}

// Reads a Format value into the buffers as the node does: prepared as the node prepares them,
// then the simulated broker's own read of the value, which writes it or nothing.
FormatReadFailure readFormatValue(bool headerPresent, const std::optional<std::u16string>& value,
                                  ostrevel::FormatBuffers& buffers) {
    if (!headerPresent) return FormatReadFailure::NoHeader;
    if (!value) return FormatReadFailure::NoFormat;
    ostrevel::prepareFormatBuffers(buffers);
    return brokersim::readCharacterValue(*value, buffers.wide, ostrevel::FORMAT_READ_LENGTH)
               ? FormatReadFailure::None
               : FormatReadFailure::TooLong;
}

// The MQIIH Format read that classification asks for, and what became of it.
struct IihRead {
    const brokersim::MessageLayout* message = nullptr;
    FormatReadFailure failure = FormatReadFailure::None;
};

bool fetchIihFormatFromLayout(void* state, ostrevel::FormatBuffers& buffers) {
    auto* read = static_cast<IihRead*>(state);
    read->failure = readFormatValue(read->message->withIih, read->message->iihFormat, buffers);
    return read->failure == FormatReadFailure::None;
}

// A reason in words; its route is set by routed(), from the outcome.
Reason worded(ReasonCode code, std::string text) {
    return Reason{code, std::move(text), false, false};
}

// `reason` with the route the node's outcome takes.
Reason routed(Reason reason, ostrevel::Outcome outcome) {
    reason.toOut = outcome != ostrevel::Outcome::Fail;
    reason.converted = outcome == ostrevel::Outcome::Convert;
    return reason;
}

std::string tooLongToRead(const char* header, const std::u16string& value) {
    return std::string(header) + " Format of " + std::to_string(value.size()) +
           " characters is longer than the broker's read of it takes (" +
           std::to_string(formatReadRoom() - 1) + ")";
}

// A Format value for a message, quoted so that its padding shows ('MQSTR   '), every
// character that could mislead escaped. A blank one says how the node reads it.
std::string shown(const std::u16string& value) {
    std::string bytes;  // the tool's Formats hold one byte per character
    for (const char16_t c : value) {
        bytes.push_back(c < 0x100 ? static_cast<char>(c) : '?');
    }
    const bool blank = value.find_first_not_of(u' ') == std::u16string::npos;
    return quotedName("'" + bytes + "'") +
           (blank ? " (blank: the node compares the blanks as they are; only an empty Format "
                    "would count as MQIMS, and a header holds 8 characters)"
                  : "");
}

// The bytes of `body` with every segment prefix's LL swapped as the walk reaches it: the body
// a sender that wrote its prefixes little-endian meant, when it frames so.
bool framesLittleEndian(const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> swapped(body);
    const auto size = static_cast<std::int32_t>(swapped.size());
    const auto swapAt = [&](std::int32_t offset) {
        if (size - offset >= ostrevel::SEGMENT_PREFIX_BYTES) {
            std::swap(swapped[static_cast<std::size_t>(offset)],
                      swapped[static_cast<std::size_t>(offset) + 1]);
        }
    };
    swapAt(0);
    const ostrevel::FramingResult walked = ostrevel::walkSegments(
        swapped.data(), size, [&](std::int32_t offset, std::int32_t dataLength) {
            swapAt(offset + ostrevel::SEGMENT_PREFIX_BYTES + dataLength);
        });
    return walked.status == ostrevel::FramingStatus::Ok && size > 0;
}

// The reason for a message the rules convert: the library's conversion of the body in a work
// buffer laid out as the node's, each cause worded. `outcome` becomes Fail when the body does
// not convert.
Reason conversion(const NodeSettings& settings, const std::vector<std::uint8_t>& body,
                  const std::optional<std::int32_t>& encoding, ostrevel::Outcome& outcome) {
    const std::size_t n = body.size();
    const ostrevel::WorkBufferPlan plan = workBuffer(settings);
    // Sized for this body, not for MAXMSGDATASIZE: the conversion never looks past the body.
    // Made and filled only once the length is judged, so that a body over the capacity is
    // never copied. The output points into it, so it lives as long as the reason is being made.
    std::vector<std::uint8_t> work;
    const ostrevel::Conversion conversion =
        ostrevel::convertBody(plan, static_cast<std::int64_t>(n), [&] {
            work.resize(static_cast<std::size_t>(plan.reserved) + n);
            std::copy(body.begin(), body.end(), work.begin() + plan.reserved);
            return work.data();
        });
    const ostrevel::FramingResult& framed = conversion.framed;
    if (conversion.cause != ostrevel::ConversionCause::Converted) {
        outcome = ostrevel::Outcome::Fail;
    }
    switch (conversion.cause) {
        case ostrevel::ConversionCause::Converted:
            break;
        case ostrevel::ConversionCause::CapacityNegative:
            return worded(ReasonCode::MaxSizeNegative, "MAXMSGDATASIZE is " +
                                                           std::to_string(settings.capacity) +
                                                           ": the node converts nothing");
        case ostrevel::ConversionCause::CapacityZero:
            return worded(ReasonCode::MaxSizeZero,
                          "body of " + plural(n, "byte") +
                              ", MAXMSGDATASIZE is 0 (the node's default: set --max-size)");
        case ostrevel::ConversionCause::OverCapacity:
            return worded(ReasonCode::OverMaxSize, "body of " + plural(n, "byte") +
                                                       " is over MAXMSGDATASIZE " +
                                                       std::to_string(settings.capacity));
        case ostrevel::ConversionCause::TooLongForOneSegment:
            return worded(ReasonCode::TooLongForOneSegment,
                          "body of " + plural(n, "byte") + " is over " +
                              std::to_string(ostrevel::MAX_SEGMENT_DATA) +
                              " bytes, the most one segment holds");
        case ostrevel::ConversionCause::BrokenFraming: {
            const std::string hint = littleEndianHint(body, encoding);
            return worded(ReasonCode::BrokenFraming,
                          "broken framing at offset " + std::to_string(framed.errorOffset) + ": " +
                              ostrevel::framingStatusText(framed.status) +
                              (hint.empty() ? std::string() : " (" + hint + ")"));
        }
    }
    const auto outputBytes = static_cast<std::size_t>(framed.output.size);
    Reason reason = worded(ReasonCode::Converted, "");
    reason.outputDigest = bodyDigest(framed.output.pointer, outputBytes);
    reason.outputBytes = outputBytes;
    reason.text = plan.direction == ostrevel::Direction::ToIms
                      ? "wrapped into one segment, LL " +
                            std::to_string(ostrevel::readSegmentLength(framed.output.pointer))
                      : plural(static_cast<std::size_t>(framed.segments), "segment") +
                            " stripped, " + plural(outputBytes, "byte") + " of data";
    return reason;
}

// The reason for `message` in words, and in `outcome` the node's outcome for it.
Reason wordMessage(const NodeSettings& settings, const brokersim::MessageLayout& message,
                   const Entry& entry, ostrevel::Outcome& outcome) {
    outcome = ostrevel::Outcome::Fail;  // a Format the broker's read does not deliver
    ostrevel::FormatBuffers buffers{};
    const FormatReadFailure mqmdRead =
        readFormatValue(message.withMqmd, message.mqmdFormat, buffers);
    if (mqmdRead != FormatReadFailure::None) {
        return worded(ReasonCode::FormatUnreadable, mqmdRead == FormatReadFailure::TooLong
                                                        ? tooLongToRead("MQMD", *message.mqmdFormat)
                                                        : "the MQMD has no Format");
    }
    IihRead iihRead{&message};
    const ostrevel::Classification classification = ostrevel::classifyMessage(
        settings.policy, buffers, ostrevel::IihFormatSource{fetchIihFormatFromLayout, &iihRead});
    outcome = classification.outcome;
    const std::string mqmd = shown(*message.mqmdFormat);
    const std::string msgtypes = "'" + brokersim::narrow(settings.msgtypes) + "'";
    switch (classification.cause) {
        case ostrevel::Cause::ImsWithIih:
        case ostrevel::Cause::ImsWithoutIih:
            return conversion(
                settings, message.body,
                entry.unload ? std::optional<std::int32_t>(entry.unload->encoding) : std::nullopt,
                outcome);
        case ostrevel::Cause::NotImsForwarded:
            return worded(ReasonCode::ForwardedNotIms, "MQMD Format " + mqmd +
                                                           " is no IMS format; MSGTYPES " +
                                                           msgtypes + " forwards it unchanged");
        case ostrevel::Cause::IihUnavailable:
            if (iihRead.failure == FormatReadFailure::TooLong) {
                return worded(ReasonCode::FormatUnreadable,
                              tooLongToRead("MQIIH", *message.iihFormat));
            }
            return worded(ReasonCode::NoMqiih,
                          "MQMD Format " + mqmd + " names an MQIIH header, but the message has " +
                              (iihRead.failure == FormatReadFailure::NoFormat
                                   ? "no Format in it"
                                   : "none" + (entry.iihProblem.empty()
                                                   ? std::string()
                                                   : " (its data does not begin with a valid "
                                                     "MQIIH: " +
                                                         entry.iihProblem + ")")));
        case ostrevel::Cause::IihFormatNotImsvs: {
            const Mqiih* iih = entry.unload && entry.unload->iih ? &*entry.unload->iih : nullptr;
            const std::string undecodable =
                iih != nullptr && !iih->formatExact
                    ? " (its bytes X'" + iih->formatHex + "' are not all text in CCSID " +
                          std::to_string(entry.unload->ccsid) +
                          ": each that is not reaches the node as the substitution character)"
                    : std::string();
            return worded(
                ReasonCode::MqiihFormatNotImsvs,
                "MQIIH Format " + shown(*message.iihFormat) + " is not MQIMSVS" + undecodable);
        }
        case ostrevel::Cause::ImsvsUnderIihOnly:
            return worded(ReasonCode::NoMqiihUnderImsiih,
                          "MQMD Format " + mqmd + " under MSGTYPES " + msgtypes +
                              ": only MQIMS messages with an MQIIH are converted" +
                              (message.withIih ? " (the node does not look at the MQIIH given)"
                                               : ", and this one has no MQIIH"));
        case ostrevel::Cause::NotImsRefused:
            break;
    }
    return worded(
        ReasonCode::NotImsRefused,
        "MQMD Format " + mqmd + " is no IMS format; MSGTYPES " + msgtypes + " refuses it");
}

}  // namespace

Reason explainMessage(const NodeSettings& settings, const brokersim::MessageLayout& message,
                      const Entry& entry) {
    ostrevel::Outcome outcome = ostrevel::Outcome::Fail;
    Reason reason = wordMessage(settings, message, entry, outcome);
    return routed(std::move(reason), outcome);
}

const char* reasonCodeName(ReasonCode code) {
    return REASONS[static_cast<std::size_t>(code)].name;
}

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
    return info.label;
}

std::string littleEndianHint(const std::vector<std::uint8_t>& body,
                             const std::optional<std::int32_t>& encoding) {
    if (!framesLittleEndian(body)) return {};
    return "LL written little-endian" +
           (encoding ? "; MQMD Encoding " + std::to_string(*encoding) : std::string());
}

}  // namespace host
