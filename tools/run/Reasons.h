// Reasons.h - why a message goes where it goes: the table of reasons, and the reason for one
// message, worded from what the library's own rules decide.
//
// The library classifies the message and converts its body, each with its cause, and reads
// MAXMSGDATASIZE by its decimal rule; this file only maps each cause to a reason code and
// words it. The simulated broker's Format read
// decides which Format values reach the node at all. Nothing of the plug-in's behaviour or log
// is read here; Verdict compares the reason with what the plug-in did.
#ifndef OSTREVEL_TOOLS_RUN_REASONS_H
#define OSTREVEL_TOOLS_RUN_REASONS_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "BrokerSim.h"
#include "NodeSettings.h"
#include "RunTypes.h"

namespace host {

// Every reason once: its code, its name as --json gives it, its label in summaries and what
// the label ends with. The order is the order of summaries; the guide's table follows it (a
// test holds them together).
#define HOST_REASONS(X)                                                                        \
    /* out: the body was reframed */                                                           \
    X(Converted, "converted", "converted", None)                                               \
    /* out: no IMS Format, MSGTYPES forwards such messages */                                  \
    X(ForwardedNotIms, "forwarded-not-ims", "forwarded as not IMS", None)                      \
    /* failure: no IMS Format, MSGTYPES (ALLIMS, IMSIIH) refuses them */                       \
    X(NotImsRefused, "not-ims", "not IMS under MSGTYPES ", Msgtypes)                           \
    /* failure: MQMD Format MQIMS, but no MQIIH header or no Format in it */                   \
    X(NoMqiih, "no-mqiih", "MQIMS without an MQIIH header", None)                              \
    /* failure: MQMD Format MQIMS, MQIIH Format not MQIMSVS */                                 \
    X(MqiihFormatNotImsvs, "mqiih-format-not-mqimsvs", "MQIIH Format not MQIMSVS", None)       \
    /* failure: MQMD Format MQIMSVS under MSGTYPES IMSIIH */                                   \
    X(NoMqiihUnderImsiih, "no-mqiih-under-imsiih", "no MQIIH under MSGTYPES IMSIIH", None)     \
    /* failure: a Format the broker's read does not deliver */                                 \
    X(FormatUnreadable, "format-unreadable", "Format too long to read", None)                  \
    /* failure: MAXMSGDATASIZE below 0 */                                                      \
    X(MaxSizeNegative, "max-size-negative", "MAXMSGDATASIZE negative ", CapacityInParentheses) \
    /* failure: MAXMSGDATASIZE 0 and a body that is not empty */                               \
    X(MaxSizeZero, "max-size-zero", "MAXMSGDATASIZE 0", None)                                  \
    /* failure: a body longer than MAXMSGDATASIZE */                                           \
    X(OverMaxSize, "over-max-size", "over MAXMSGDATASIZE ", Capacity)                          \
    /* failure: a TOIMS body over 32,767 bytes */                                              \
    X(TooLongForOneSegment, "too-long-for-one-segment", "too long for one segment", None)      \
    /* failure: a FROMIMS body that is not a valid run of segments */                          \
    X(BrokenFraming, "broken-framing", "broken framing", None)                                 \
    /* failure: a conversion found no memory for its work buffer (judged after the run) */     \
    X(NoMemory, "no-memory", "no memory for a work buffer", None)                              \
    /* seen only in what the plug-in did: it logged "Message not propagated" */                \
    X(BrokerError, "broker-error", "broker error", None)                                       \
    /* seen only in what the plug-in did: the message went nowhere */                          \
    X(TerminalNotAttached, "terminal-not-attached", "terminal not attached", None)

enum class ReasonCode {
#define HOST_REASON_CODE(code, name, label, suffix) code,
    HOST_REASONS(HOST_REASON_CODE)
#undef HOST_REASON_CODE
};

// What a summary label ends with, from the node's settings.
enum class LabelSuffix { None, Msgtypes, Capacity, CapacityInParentheses };

// One reason: its code, its name as --json gives it, and its label in summaries.
struct ReasonInfo {
    const char* name;
    const char* label;
    ReasonCode code;
    LabelSuffix suffix;
};

inline constexpr ReasonInfo REASONS[] = {
#define HOST_REASON_INFO(code, name, label, suffix) \
    {name, label, ReasonCode::code, LabelSuffix::suffix},
    HOST_REASONS(HOST_REASON_INFO)
#undef HOST_REASON_INFO
};
inline constexpr std::size_t REASON_CODES = sizeof REASONS / sizeof REASONS[0];

// The rules' reason for `message`, as the broker holds it for the node, on a node with
// `settings`. `entry` adds what the tool learnt while reading the message: why data that says
// MQIMS has no MQIIH, and the MQMD's Encoding.
Reason explainMessage(const NodeSettings& settings, const brokersim::MessageLayout& message,
                      const Entry& entry);

// The name --json gives a reason, e.g. "over-max-size".
const char* reasonCodeName(ReasonCode code);
// A short label for the summary, e.g. "over MAXMSGDATASIZE 10".
std::string reasonLabel(ReasonCode code, const NodeSettings& settings);

// "LL written little-endian" (with "; MQMD Encoding N" when `encoding` is known) for a body
// that frames exactly with every LL read little-endian, else the empty text: the hint that a
// refusal for broken framing carries.
std::string littleEndianHint(const std::vector<std::uint8_t>& body,
                             const std::optional<std::int32_t>& encoding);

}  // namespace host

#endif  // OSTREVEL_TOOLS_RUN_REASONS_H
