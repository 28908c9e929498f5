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
    const std::uint8_t* const end = buffer + n;
    const std::uint8_t* from = buffer;  // the next prefix
    std::uint8_t* to = buffer;          // where the next data goes; trails `from`, never passes it
    // Why the careful path stopped. It stays Ok only while every prefix read was valid.
    FramingStatus stopped = FramingStatus::Ok;

    // The careful path: each prefix judged by checkSegmentAt, data moved with memmove, or as a
    // small block when it fits one, the block reads within the body and stores nothing past
    // the next prefix. It serves the first segments (the gap is still narrow) and whatever
    // the fast paths leave, and it alone decides a refusal and its reason.
    auto carefulStep = [&]() noexcept {
        std::int32_t dataLength = 0;
        stopped = checkSegmentAt(buffer, n, static_cast<std::int32_t>(from - buffer), dataLength);
        if (stopped != FramingStatus::Ok) {
            return false;
        }
        const std::uint8_t* const next = from + SEGMENT_PREFIX_BYTES + dataLength;
        if (static_cast<std::size_t>(dataLength) <= SMALL_BLOCK && end - from >= SMALL_MARGIN &&
            next - to >= static_cast<std::ptrdiff_t>(SMALL_BLOCK)) {
            copySmallBlock(to, from + SEGMENT_PREFIX_BYTES);
        } else {
            std::memmove(to, from + SEGMENT_PREFIX_BYTES, static_cast<std::size_t>(dataLength));
        }
        to += dataLength;
        from = next;
        return true;
    };
    while (from != end && from - to < SMALL_GAP && carefulStep()) {
    }
    // The fast paths, once the gap is SMALL_GAP or more (it only grows), up to the first
    // segment they do not take, which goes to the careful path; then they go on. The last
    // prefix the small path reads: one with a small block behind it within the body. Should
    // the body be shorter than that, the fast paths are reached (if at all) with `from` past
    // the start of the body, as the gap shows, and so past `smallLimit`.
    const std::uint8_t* const smallLimit = n >= SMALL_MARGIN ? end - SMALL_MARGIN : buffer;
    while (stopped == FramingStatus::Ok && from != end) {
        for (;;) {
            // Small segments: LL 4 to 20, so in range, and the small block read behind the
            // prefix lies within the body, so the segment does too.
            while (from <= smallLimit) {
                const auto ll = static_cast<std::uint32_t>(readSegmentLength(from));
                const std::uint32_t dataLength = ll - SEGMENT_PREFIX_BYTES;  // wraps below 4
                if (dataLength > SMALL_BLOCK) {
                    break;
                }
                copySmallBlock(to, from + SEGMENT_PREFIX_BYTES);
                to += dataLength;
                from += ll;
            }
            // Larger segments, in blocks: LL in range, a gap of a block, and the data and one
            // block behind it within the body.
            if (end - from < FAST_PATH_MARGIN || from - to < BLOCK) {
                break;
            }
            const auto ll = static_cast<std::uint32_t>(readSegmentLength(from));
            if (!lengthInRange(ll) || static_cast<std::ptrdiff_t>(ll) > end - from - (BLOCK - 1)) {
                break;
            }
            copyInBlocks(to, from + SEGMENT_PREFIX_BYTES, ll - SEGMENT_PREFIX_BYTES);
            to += ll - SEGMENT_PREFIX_BYTES;
            from += ll;
        }
        if (from != end) {
            carefulStep();
        }
    }

    // Success only when the segments tiled the body exactly. A body that did not is refused
    // whatever else happened: with the reason its check gave, and never as Ok.
    if (from != end) {
        const FramingStatus reason =
            stopped != FramingStatus::Ok ? stopped : FramingStatus::SegmentPastEnd;
        return refused(buffer, reason, static_cast<std::int32_t>(from - buffer),
                       segmentsIn(from - to));
    }
    return FramingResult{ByteArrayRef{buffer, static_cast<std::int32_t>(to - buffer)},
                         FramingStatus::Ok, 0, segmentsIn(from - to)};
}

}  // namespace ostrevel
