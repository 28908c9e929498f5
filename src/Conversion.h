// Conversion.h - whether a message's body can be converted, and why not: the work buffer a
// conversion needs under the node's settings, and the body's conversion in it.
//
// Pure steps, no broker call and no allocation: evaluate converts the body the broker reads
// into its work buffer with convertBody, and the tool converts the bodies it shows the node
// with the same function, so that it words the node's reason instead of working it out again.
#ifndef OSTREVEL_SRC_CONVERSION_H
#define OSTREVEL_SRC_CONVERSION_H

#include <cstddef>
#include <cstdint>

#include "SegmentFraming.h"

namespace ostrevel {

// Why a body chosen for conversion was converted or not. Every cause but Converted sends the
// message unchanged to "failure".
enum class ConversionCause {
    Converted,             // reframed in the work buffer
    CapacityNegative,      // MAXMSGDATASIZE below 0: no work buffer, nothing is converted
    CapacityZero,          // MAXMSGDATASIZE 0 and a body that is not empty
    OverCapacity,          // a body longer than MAXMSGDATASIZE (or a count that is not a length)
    TooLongForOneSegment,  // wrapping: a body of more than MAX_SEGMENT_DATA bytes
    BrokenFraming,         // stripping: not a run of valid segments tiling the body
};

// The work buffer that a conversion takes under a node's direction and MAXMSGDATASIZE:
// `bytes` in all, the body read `reserved` bytes into it, and at most `capacity` bytes of
// body. With a negative capacity there is none (`bytes` 0, `cause` CapacityNegative).
struct WorkBufferPlan {
    ConversionCause cause;  // Converted when a buffer is to be had
    Direction direction;
    std::int32_t capacity;
    std::int32_t reserved;
    std::size_t bytes;
};

constexpr WorkBufferPlan planWorkBuffer(Direction direction, std::int32_t capacity) noexcept {
    if (capacity < 0) {
        return WorkBufferPlan{ConversionCause::CapacityNegative, direction, capacity, 0, 0};
    }
    const std::int32_t reserved = reservedBytes(direction);
    return WorkBufferPlan{ConversionCause::Converted, direction, capacity, reserved,
                          static_cast<std::size_t>(capacity) + static_cast<std::size_t>(reserved)};
}

// Whether a body of `n` bytes fits the plan's buffer: Converted when it does, else why not.
// The length is 64 bits wide so that a tool's body of any size is judged, not wrapped.
constexpr ConversionCause checkBodyLength(const WorkBufferPlan& plan, std::int64_t n) noexcept {
    if (plan.cause != ConversionCause::Converted) {
        return plan.cause;
    }
    // One unsigned comparison: the capacity is not negative here, and a negative n wraps
    // above every capacity.
    if (static_cast<std::uint64_t>(n) > static_cast<std::uint64_t>(plan.capacity)) {
        return plan.capacity == 0 && n > 0 ? ConversionCause::CapacityZero
                                           : ConversionCause::OverCapacity;
    }
    return ConversionCause::Converted;
}

// The cause for a framing's result: Converted when the framing took the body, else why not.
constexpr ConversionCause framingCause(const FramingResult& framed) noexcept {
    if (framed.status == FramingStatus::Ok) {
        return ConversionCause::Converted;
    }
    return framed.status == FramingStatus::BodyTooLong ? ConversionCause::TooLongForOneSegment
                                                       : ConversionCause::BrokenFraming;
}

// A body's conversion: the framing's result (the output in the buffer and the segments; when
// the framing refused the body, its status and offset) and the cause.
struct Conversion {
    FramingResult framed;
    ConversionCause cause;
};

// Converts a body of `n` bytes in place: its length judged by checkBodyLength and, when it
// fits, `bodyIn()` asked for the work buffer that holds the body plan.reserved bytes into it,
// the body reframed there and the result judged by framingCause. `bodyIn` is called only for
// a body that fits, so that a caller can put the body in place after the length is judged.
// The buffer needs room for n + plan.reserved bytes only, not for the whole capacity.
template <typename BodyIn>
Conversion convertBody(const WorkBufferPlan& plan, std::int64_t n, BodyIn&& bodyIn) {
    const ConversionCause length = checkBodyLength(plan, n);
    if (length != ConversionCause::Converted) {
        return Conversion{FramingResult{ByteArrayRef{nullptr, 0}, FramingStatus::Ok, 0, 0}, length};
    }
    Conversion conversion{reframe(plan.direction, bodyIn(), static_cast<std::int32_t>(n)),
                          ConversionCause::Converted};
    conversion.cause = framingCause(conversion.framed);
    return conversion;
}

// convertBody on the `n` body bytes that already stand plan.reserved bytes into `buffer`.
inline Conversion convertBody(const WorkBufferPlan& plan, std::uint8_t* buffer,
                              std::int64_t n) noexcept {
    return convertBody(plan, n, [buffer]() noexcept { return buffer; });
}

}  // namespace ostrevel

#endif  // OSTREVEL_SRC_CONVERSION_H
