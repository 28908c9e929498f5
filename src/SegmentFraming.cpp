// SegmentFraming.cpp - wrapping a body into one IMS segment and stripping segment prefixes.
#include "SegmentFraming.h"

#include <cstring>

namespace ostrevel {
namespace {

FramingResult refused(std::uint8_t* buffer, FramingStatus status, std::int32_t offset,
                      std::int32_t segments) noexcept {
    return FramingResult{ByteArrayRef{buffer, 0}, status, offset, segments};
}

// The fast paths copy fixed blocks of these sizes: plain vector loads and stores, no call.
constexpr std::ptrdiff_t BLOCK = 64;
constexpr std::size_t SMALL_BLOCK = 16;
static_assert(SMALL_BLOCK <= BLOCK, "the small block needs no more room than the block");
// Each segment stripped widens the gap between the read and the write position by its prefix,
// so the gap is always SEGMENT_PREFIX_BYTES times the segments stripped (which counts them).
// From this gap on, a small block stored at the write position ends at or before the next
// prefix, as any LL is at least 4.
constexpr std::ptrdiff_t SMALL_GAP =
    static_cast<std::ptrdiff_t>(SMALL_BLOCK) - SEGMENT_PREFIX_BYTES;
// A small segment's prefix and one small block behind it: the room its copy reads.
constexpr std::ptrdiff_t SMALL_MARGIN =
    SEGMENT_PREFIX_BYTES + static_cast<std::ptrdiff_t>(SMALL_BLOCK);
// The block path needs room to read a prefix and copy one block behind it.
constexpr std::ptrdiff_t FAST_PATH_MARGIN = SEGMENT_PREFIX_BYTES + BLOCK;

// The segments stripped when the read position is `gap` bytes ahead of the write position.
inline std::int32_t segmentsIn(std::ptrdiff_t gap) noexcept {
    return static_cast<std::int32_t>(static_cast<std::size_t>(gap) / SEGMENT_PREFIX_BYTES);
}

// LL lies between 4 and 32,771: one unsigned test, as LL below 4 wraps around.
inline bool lengthInRange(std::uint32_t ll) noexcept {
    return ll - MIN_SEGMENT_LENGTH <= static_cast<std::uint32_t>(MAX_SEGMENT_DATA);
}

// Copies SMALL_BLOCK bytes from `from` to `to` through a register, so that the two may
// overlap: all bytes are loaded before any is stored. The bytes stored beyond a segment's
// data are overwritten by the copy that follows, or lie past the output.
inline void copySmallBlock(std::uint8_t* to, const std::uint8_t* from) noexcept {
    std::uint8_t block[SMALL_BLOCK];
    std::memcpy(block, from, SMALL_BLOCK);
    std::memcpy(to, block, SMALL_BLOCK);
}

// Copies `length` bytes from `from` down to `to` in whole blocks; the last block may run up
// to BLOCK - 1 bytes past the data, and one block is copied for empty data. Safe only when
// from - to >= BLOCK (no block overlaps its own source, and no store reaches a byte that a
// later block or the next prefix has yet to read) and BLOCK - 1 bytes behind the data lie
// within the body (no load goes past its end).
inline void copyInBlocks(std::uint8_t* to, const std::uint8_t* from, std::size_t length) noexcept {
    std::memcpy(to, from, BLOCK);
    for (std::size_t i = BLOCK; i < length; i += BLOCK) {
        std::memcpy(to + i, from + i, BLOCK);
    }
}

}  // namespace

const char* framingStatusText(FramingStatus status) noexcept {
    switch (status) {
        case FramingStatus::Ok:
            return "valid";
        case FramingStatus::BodyTooLong:
            return "body longer than 32767 bytes does not fit one segment";
        case FramingStatus::NegativeLength:
            return "negative body length";
        case FramingStatus::LengthBelowPrefix:
            return "segment length LL below 4";
        case FramingStatus::LengthAboveMaximum:
            return "segment length LL above 32771";
        case FramingStatus::SegmentPastEnd:
            return "segment runs past the end of the body";
        case FramingStatus::PrefixCutShort:
            return "1 to 3 bytes left after the last whole segment (segment prefix cut short)";
    }
    return "unknown";
}

namespace {

// A strip in progress over a body of n bytes at `buffer`: `from` is the next prefix, `to`
// where the next data goes (it trails `from`, never passes it), `stopped` why the careful
// path stopped (Ok while every prefix it read was valid).
struct Strip {
    std::uint8_t* buffer;
    std::int32_t n;
    const std::uint8_t* end;
    const std::uint8_t* from;
    std::uint8_t* to;
    FramingStatus stopped;
};

// The careful path: the prefix judged by checkSegmentAt, the data moved with memmove, or as a
// small block when it fits one, the block reads within the body and stores nothing past the
// next prefix. It serves the first segments (the gap is still narrow) and whatever the fast
// paths leave, and it alone decides a refusal and its reason. False when it refused.
inline bool carefulStep(Strip& s) noexcept {
    std::int32_t dataLength = 0;
    s.stopped =
        checkSegmentAt(s.buffer, s.n, static_cast<std::int32_t>(s.from - s.buffer), dataLength);
    if (s.stopped != FramingStatus::Ok) {
        return false;
    }
    const std::uint8_t* const next = s.from + SEGMENT_PREFIX_BYTES + dataLength;
    if (static_cast<std::size_t>(dataLength) <= SMALL_BLOCK && s.end - s.from >= SMALL_MARGIN &&
        next - s.to >= static_cast<std::ptrdiff_t>(SMALL_BLOCK)) {
        copySmallBlock(s.to, s.from + SEGMENT_PREFIX_BYTES);
    } else {
        std::memmove(s.to, s.from + SEGMENT_PREFIX_BYTES, static_cast<std::size_t>(dataLength));
    }
    s.to += dataLength;
    s.from = next;
    return true;
}

// The fast paths, once the gap is SMALL_GAP or more (it only grows), up to the first segment
// they do not take. `smallLimit` is the last prefix the small path reads: one with a small
// block behind it within the body.
inline void fastSteps(Strip& s, const std::uint8_t* smallLimit) noexcept {
    for (;;) {
        // Small segments: LL 4 to 20, so in range, and the small block read behind the prefix
        // lies within the body, so the segment does too.
        while (s.from <= smallLimit) {
            const auto ll = static_cast<std::uint32_t>(readSegmentLength(s.from));
            const std::uint32_t dataLength = ll - SEGMENT_PREFIX_BYTES;  // wraps below 4
            if (dataLength > SMALL_BLOCK) {
                break;
            }
            copySmallBlock(s.to, s.from + SEGMENT_PREFIX_BYTES);
            s.to += dataLength;
            s.from += ll;
        }
        // Larger segments, in blocks: LL in range, a gap of a block, and the data and one
        // block behind it within the body.
        if (s.end - s.from < FAST_PATH_MARGIN || s.from - s.to < BLOCK) {
            return;
        }
        const auto ll = static_cast<std::uint32_t>(readSegmentLength(s.from));
        if (!lengthInRange(ll) || static_cast<std::ptrdiff_t>(ll) > s.end - s.from - (BLOCK - 1)) {
            return;
        }
        copyInBlocks(s.to, s.from + SEGMENT_PREFIX_BYTES, ll - SEGMENT_PREFIX_BYTES);
        s.to += ll - SEGMENT_PREFIX_BYTES;
        s.from += ll;
    }
}

}  // namespace

FramingResult stripSegmentPrefixes(std::uint8_t* buffer, std::int32_t n) noexcept {
    if (n < 0) {
        return refused(buffer, FramingStatus::NegativeLength, 0, 0);
    }
    // The most common reply: the whole body one segment (LL equal to n, so at least 4 and
    // within the body, and at most 32,771). Its data is moved to the front in one call.
    if (n >= MIN_SEGMENT_LENGTH && n <= MAX_SEGMENT_LENGTH && readSegmentLength(buffer) == n) {
        std::memmove(buffer, buffer + SEGMENT_PREFIX_BYTES,
                     static_cast<std::size_t>(n - SEGMENT_PREFIX_BYTES));
        return FramingResult{ByteArrayRef{buffer, n - SEGMENT_PREFIX_BYTES}, FramingStatus::Ok, 0,
                             1};
    }
    Strip s{buffer, n, buffer + n, buffer, buffer, FramingStatus::Ok};
    while (s.from != s.end && s.from - s.to < SMALL_GAP && carefulStep(s)) {
    }
    // Then the fast paths, and the careful path for each segment they leave. Should the body
    // be shorter than a small block's room, the fast paths are reached (if at all) with `from`
    // past the start of the body, as the gap shows, and so past `smallLimit`.
    const std::uint8_t* const smallLimit = n >= SMALL_MARGIN ? s.end - SMALL_MARGIN : buffer;
    while (s.stopped == FramingStatus::Ok && s.from != s.end) {
        fastSteps(s, smallLimit);
        if (s.from != s.end) {
            carefulStep(s);
        }
    }

    // Success only when the segments tiled the body exactly. A body that did not is refused
    // whatever else happened: with the reason its check gave, and never as Ok.
    if (s.from != s.end) {
        const FramingStatus reason =
            s.stopped != FramingStatus::Ok ? s.stopped : FramingStatus::SegmentPastEnd;
        return refused(buffer, reason, static_cast<std::int32_t>(s.from - buffer),
                       segmentsIn(s.from - s.to));
    }
    return FramingResult{ByteArrayRef{buffer, static_cast<std::int32_t>(s.to - buffer)},
                         FramingStatus::Ok, 0, segmentsIn(s.from - s.to)};
}

}  // namespace ostrevel
