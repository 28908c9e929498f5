// Classification.cpp - policy decoding, Format texts and the convert/forward/fail decision.
#include "Classification.h"

#include <cstring>

namespace ostrevel {
namespace {

// A Format name and its terminator: the most bytes formatMatches ever compares.
inline constexpr std::size_t FORMAT_NAME_BYTES = sizeof(FORMAT_IMS);

static_assert(sizeof(FORMAT_IMS) == 9 && sizeof(FORMAT_IMSVS) == 9, "8-character names");
static_assert(FORMAT_MATCH_CHARS == FORMAT_NAME_BYTES, "a match looks as far as a name");

// True when `value` begins with `keyword`, compared over the keyword's length only, reading
// no more than `valueChars` characters: character codes against the keyword's bytes, as the
// value narrowed would be compared. A shorter value fails, as its terminator stands where the
// keyword has a letter.
template <std::size_t N>
bool beginsWith(const char16_t* value, std::size_t valueChars, const char (&keyword)[N]) noexcept {
    if (value == nullptr || valueChars < N - 1) {
        return false;
    }
    for (std::size_t i = 0; i < N - 1; ++i) {
        if (value[i] != static_cast<unsigned char>(keyword[i])) {
            return false;  // the terminator and every character of 256 or more end here
        }
    }
    return true;
}

}  // namespace

NodePolicy decodePolicy(const char16_t* msgtypesValue, const char16_t* directionValue,
                        std::size_t valueChars) noexcept {
    NodePolicy policy{true, false, Direction::FromIms};  // unset or unknown MSGTYPES acts as ANY
    if (beginsWith(msgtypesValue, valueChars, MSGTYPES_ANY)) {
        policy.acceptOthers = true;
        policy.iihOnly = false;
    } else if (beginsWith(msgtypesValue, valueChars, MSGTYPES_IMSIIH)) {
        policy.acceptOthers = false;
        policy.iihOnly = true;
    } else if (beginsWith(msgtypesValue, valueChars, MSGTYPES_ALLIMS)) {
        policy.acceptOthers = false;
        policy.iihOnly = false;
    }
    policy.direction = beginsWith(directionValue, valueChars, DIRECTION_TOIMS) ? Direction::ToIms
                                                                               : Direction::FromIms;
    return policy;
}

void prepareFormatBuffers(FormatBuffers& buffers) noexcept {
    std::memset(buffers.wide, FORMAT_FILL_BYTE, FORMAT_MATCH_CHARS * sizeof(char16_t));
}

bool formatMatches(const FormatBuffers& buffers, const char* name) noexcept {
    // The name's terminator is its ninth byte: the loop ends there at the latest.
    for (std::size_t i = 0; i < FORMAT_MATCH_CHARS; ++i) {
        const char16_t c = buffers.wide[i];
        if (c == u'\0') {
            return true;  // the value ended, and all of it matched
        }
        if (c != static_cast<unsigned char>(name[i])) {
            return false;
        }
    }
    return false;  // not reached: name[8] is the terminator
}

bool isImsFormat(const FormatBuffers& buffers) noexcept {
    return formatMatches(buffers, FORMAT_IMS) || formatMatches(buffers, FORMAT_IMSVS);
}

Classification classifyMessage(const NodePolicy& policy, FormatBuffers& buffers,
                               IihFormatSource iihSource) {
    if (formatMatches(buffers, FORMAT_IMS)) {
        // The MQIIH branch does not consult the policy.
        if (iihSource.fetch == nullptr || !iihSource.fetch(iihSource.state, buffers)) {
            return {Outcome::Fail, Cause::IihUnavailable};
        }
        return formatMatches(buffers, FORMAT_IMSVS)
                   ? Classification{Outcome::Convert, Cause::ImsWithIih}
                   : Classification{Outcome::Fail, Cause::IihFormatNotImsvs};
    }
    if (formatMatches(buffers, FORMAT_IMSVS)) {
        return policy.iihOnly ? Classification{Outcome::Fail, Cause::ImsvsUnderIihOnly}
                              : Classification{Outcome::Convert, Cause::ImsWithoutIih};
    }
    return policy.acceptOthers ? Classification{Outcome::Forward, Cause::NotImsForwarded}
                               : Classification{Outcome::Fail, Cause::NotImsRefused};
}

}  // namespace ostrevel
