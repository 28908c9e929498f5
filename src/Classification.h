// Classification.h - decides what a node does with a message: convert its body, forward it
// unchanged to "out", or fail it to "failure".
//
// decodePolicy turns the node's MSGTYPES and DIRECTION values into a NodePolicy;
// classifyMessage weighs a message's MQMD Format (and, for "MQIMS   ", its MQIIH Format)
// against that policy. Nothing here calls the broker or touches the heap: the caller reads
// the Format values and hands in a way to read the MQIIH one.
#ifndef OSTREVEL_SRC_CLASSIFICATION_H
#define OSTREVEL_SRC_CLASSIFICATION_H

#include <cstddef>
#include <cstdint>

#include "SegmentFraming.h"

namespace ostrevel {

struct NodePolicy {
    bool acceptOthers;    // a non-IMS message is forwarded instead of failed
    bool iihOnly;         // an IMS message without an MQIIH is failed instead of converted
    Direction direction;  // the framing a conversion runs
};

enum class Outcome { Convert, Forward, Fail };

// Why classifyMessage chose its outcome: the step of the decision that settled it. Tools word
// the cause; they never work it out again.
enum class Cause {
    ImsWithIih,         // Convert: MQMD Format MQIMS, MQIIH Format MQIMSVS
    ImsWithoutIih,      // Convert: MQMD Format MQIMSVS
    NotImsForwarded,    // Forward: no IMS Format, and the policy accepts others
    IihUnavailable,     // Fail: MQMD Format MQIMS, but no MQIIH Format could be read
    IihFormatNotImsvs,  // Fail: MQMD Format MQIMS, MQIIH Format not MQIMSVS
    ImsvsUnderIihOnly,  // Fail: MQMD Format MQIMSVS, and the policy wants an MQIIH
    NotImsRefused,      // Fail: no IMS Format, and the policy refuses others
};

// The outcome and its cause, returned together in registers.
struct Classification {
    Outcome outcome;
    Cause cause;
};

// How far into a Format value a match looks: a name's 8 characters and its terminator. A
// value whose first 9 characters hold no terminator is longer than every name (as its first
// 80 characters, narrowed, would show too), so the rest is never filled or read.
inline constexpr std::size_t FORMAT_MATCH_CHARS = 9;
// The wide buffer the broker writes a Format value into has room for 160 characters, so the
// read is safe whether the broker counts the length it is given in bytes or in characters.
inline constexpr std::size_t FORMAT_WIDE_CHARS = 160;
inline constexpr std::int32_t FORMAT_READ_LENGTH = 160;
inline constexpr std::uint8_t FORMAT_FILL_BYTE = 0x20;

// The keywords below are compared with narrowed values, whose bytes are character codes (each
// 16-bit character below 256 becomes the byte of the same value). So they are written as
// character codes too, as u8 literals, whatever the compiler's execution character set (an
// EBCDIC one on z/OS would give other bytes to ordinary literals). They are not inline: each
// translation unit holds its own copy, built with its own flags, so that a test built
// otherwise than the library cannot lend the library its bytes.

// IMS format names: 8 characters each, and the terminator takes part in the comparison.
constexpr char FORMAT_IMS[] = u8"MQIMS   ";
constexpr char FORMAT_IMSVS[] = u8"MQIMSVS ";

// A Format field as a header holds it: FORMAT_CHARS characters, a shorter name padded with
// FORMAT_PAD, the character code of a blank (whatever the execution character set's blank).
inline constexpr std::size_t FORMAT_CHARS = 8;
inline constexpr char FORMAT_PAD = 0x20;
static_assert(sizeof(FORMAT_IMS) == FORMAT_CHARS + 1 && FORMAT_IMS[FORMAT_CHARS - 1] == FORMAT_PAD,
              "the IMS names are whole Format fields");

// MSGTYPES and DIRECTION keywords, compared over their own length.
constexpr char MSGTYPES_ANY[] = u8"ANY";
constexpr char MSGTYPES_IMSIIH[] = u8"IMSIIH";
constexpr char MSGTYPES_ALLIMS[] = u8"ALLIMS";
constexpr char DIRECTION_TOIMS[] = u8"TOIMS";

// The policy for the MSGTYPES and DIRECTION values as getAttribute reports them; each value
// is read up to its terminator and never beyond `valueChars` characters. Never fails.
//
// A keyword is compared with the value's leading characters as character codes, which is
// what comparing it with the value narrowed to bytes comes to: a character of 256 or more,
// where narrowing would stop, equals no keyword letter, nor does the terminator; so no
// narrowed copy is made.
NodePolicy decodePolicy(const char16_t* msgtypesValue, const char16_t* directionValue,
                        std::size_t valueChars) noexcept;

// The buffer in which the broker writes a Format value. It may write all of it; only its
// first FORMAT_MATCH_CHARS characters are ever read back.
struct FormatBuffers {
    char16_t wide[FORMAT_WIDE_CHARS];
};

// Fills the first FORMAT_MATCH_CHARS characters with 0x20 bytes before the broker's read, so
// that what the broker leaves unwritten reads as 0x2020, a character of 256 or more.
void prepareFormatBuffers(FormatBuffers& buffers) noexcept;

// True when the Format value in `buffers` is a leading part of `name` (8 characters), the
// empty value and the whole name included: the value narrowed to bytes (each character below
// 256 the byte of its code; the first of 256 or more ends the narrowing, and blanks stand
// after it) and measured to its first zero byte would match over its own length. The
// characters are compared with the name's bytes as codes instead, which comes to the same:
// the first zero character ends a match, a character of 256 or more equals no byte of the
// name and no zero follows it, and a value with no zero among its first 9 characters meets
// the name's terminator with a character that is not zero.
bool formatMatches(const FormatBuffers& buffers, const char* name) noexcept;

// True when the Format value in `buffers` is an IMS format: a leading part of MQIMS or of
// MQIMSVS, by formatMatches. Such a message is one the node may convert (or fail for its MQIIH).
bool isImsFormat(const FormatBuffers& buffers) noexcept;

// How classifyMessage obtains the MQIIH Format when it needs it: `fetch` fills `buffers`
// and returns true, or returns false when any broker call on the way failed. It calls into
// the broker, so it may throw whatever the broker throws.
struct IihFormatSource {
    bool (*fetch)(void* state, FormatBuffers& buffers);
    void* state;
};

// The outcome, and its cause, for a message whose MQMD Format was obtained. `buffers` holds
// it; on the MQIIH branch the same buffers are reused for the MQIIH Format. An exception from the
// fetch passes through to the caller untouched.
Classification classifyMessage(const NodePolicy& policy, FormatBuffers& buffers,
                               IihFormatSource iihSource);

}  // namespace ostrevel

#endif  // OSTREVEL_SRC_CLASSIFICATION_H
