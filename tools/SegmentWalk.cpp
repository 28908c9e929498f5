// SegmentWalk.cpp - the little-endian hint, by the node's own prefix check on swapped prefixes.
#include "SegmentWalk.h"

#include <utility>

namespace host {

bool framesLittleEndian(const std::vector<std::uint8_t>& body) {
    // The node's own check, on a copy whose prefixes are swapped to big-endian as it goes.
    std::vector<std::uint8_t> swapped(body);
    const auto size = static_cast<std::int32_t>(swapped.size());
    for (std::int32_t offset = 0; offset < size;) {
        if (size - offset >= ostrevel::SEGMENT_PREFIX_BYTES) {
            std::swap(swapped[static_cast<std::size_t>(offset)],
                      swapped[static_cast<std::size_t>(offset) + 1]);
        }
        std::int32_t dataLength = 0;
        if (ostrevel::checkSegmentAt(swapped.data(), size, offset, dataLength) !=
            ostrevel::FramingStatus::Ok) {
            return false;
        }
        offset += dataLength + ostrevel::SEGMENT_PREFIX_BYTES;
    }
    return size > 0;
}

std::string littleEndianHint(const std::vector<std::uint8_t>& body,
                             const std::optional<std::int32_t>& encoding) {
    if (!framesLittleEndian(body)) return {};
    return "LL written little-endian" +
           (encoding ? "; MQMD Encoding " + std::to_string(*encoding) : std::string());
}

}  // namespace host
