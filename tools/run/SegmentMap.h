// SegmentMap.h - the segments of an IMS body as the library's own walk finds them, for a view
// of the body: each segment's place, prefix and first bytes (at most MAP_SEGMENTS of them, so
// that a view stays small whatever the body), and the first bad prefix with the library's
// words for it.
#ifndef OSTREVEL_TOOLS_RUN_SEGMENTMAP_H
#define OSTREVEL_TOOLS_RUN_SEGMENTMAP_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

// The segments a map shows, and the data bytes it shows of each (as `inspect` shows them).
inline constexpr std::size_t MAP_SEGMENTS = 32;
inline constexpr std::size_t MAP_FIRST_BYTES = 8;

// One segment as walked.
struct MappedSegment {
    std::int32_t offset = 0;  // of its prefix in the body
    std::int32_t ll = 0;      // its LL: prefix and data
    std::string zzHex;        // its ZZ bytes, as inspect shows them
    std::string firstHex;     // its first data bytes
    std::string firstText;    // the same as text, '.' for a byte that is none
};

// Where the walk stopped short of the body's end, and why.
struct MapBreak {
    std::int32_t offset = 0;
    std::string why;       // the library's words
    std::string bytesHex;  // the prefix's bytes there (fewer at the body's end)
    std::string hint;      // the little-endian hint, or empty
};

struct SegmentMap {
    std::uint64_t bodyBytes = 0;
    std::vector<MappedSegment> segments;  // the first MAP_SEGMENTS walked
    std::size_t more = 0;                 // segments walked beyond them
    std::optional<MapBreak> broken;
};

// The map of `body`, its text column through `characters` (a byte's printable character in
// the body's code page, or '.'); `encoding`, when known, words the little-endian hint.
SegmentMap mapSegments(const std::vector<std::uint8_t>& body,
                       const std::array<char, 256>& characters,
                       const std::optional<std::int32_t>& encoding);

}  // namespace host

#endif  // OSTREVEL_TOOLS_RUN_SEGMENTMAP_H
