// SegmentMap.cpp - a body's segments by the library's walk, the first of them kept for a view.
#include "SegmentMap.h"

#include <algorithm>

#include "Reasons.h"
#include "SegmentFraming.h"
#include "common/Hex.h"

namespace host {

// Builds the map from walkSegments, whose callback runs once per segment the walk finds, with the
// offset of that segment's prefix and the length of its data without the prefix.
SegmentMap mapSegments(const std::vector<std::uint8_t>& body,
                       const std::array<char, 256>& characters,
                       const std::optional<std::int32_t>& encoding) {
    SegmentMap map;
    map.bodyBytes = body.size();
    const ostrevel::FramingResult walked = ostrevel::walkSegments(
        body.data(), static_cast<std::int32_t>(body.size()),
        [&](std::int32_t offset, std::int32_t dataLength) {
            // Once MAP_SEGMENTS segments are kept, later ones are only counted. A body of 40
            // segments keeps 32 and sets more to 8.
            if (map.segments.size() == MAP_SEGMENTS) {
                ++map.more;
                return;
            }
            const std::uint8_t* prefix = body.data() + offset;
            const std::uint8_t* data = prefix + ostrevel::SEGMENT_PREFIX_BYTES;
            // Shows at most MAP_FIRST_BYTES data bytes. A segment with 3 data bytes shows all 3;
            // one with 20 shows 8.
            const std::size_t shown =
                std::min(static_cast<std::size_t>(dataLength), MAP_FIRST_BYTES);
            MappedSegment segment;
            segment.offset = offset;
            // ll adds the prefix back to the data length, and the ZZ bytes are the two that follow
            // the prefix's first two.
            segment.ll = dataLength + ostrevel::SEGMENT_PREFIX_BYTES;
            segment.zzHex = hexText(prefix + 2, 2, HexCase::Upper, ' ');
            segment.firstHex = hexText(data, shown, HexCase::Upper, ' ');
            for (std::size_t i = 0; i < shown; ++i)
                segment.firstText.push_back(characters[data[i]]);
            map.segments.push_back(std::move(segment));
        });
    if (walked.status != ostrevel::FramingStatus::Ok) {
        MapBreak broken;
        broken.offset = walked.errorOffset;
        broken.why = ostrevel::framingStatusText(walked.status);
        // The error offset is held between 0 and the body's size, so the hex is read from inside
        // the body. The count is SEGMENT_PREFIX_BYTES, or fewer when the body ends first.
        const auto at = static_cast<std::size_t>(std::max(walked.errorOffset, 0));
        const std::size_t count =
            std::min(body.size() - std::min(at, body.size()),
                     static_cast<std::size_t>(ostrevel::SEGMENT_PREFIX_BYTES));
        broken.bytesHex =
            hexText(body.data() + std::min(at, body.size()), count, HexCase::Upper, ' ');
        broken.hint = littleEndianHint(body, encoding);
        map.broken = std::move(broken);
    }
    return map;
}

}  // namespace host
