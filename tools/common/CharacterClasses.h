// CharacterClasses.h - the classes of characters the tool judges text by, each bound written
// once: the C0 controls and DEL, the C1 controls, and printable ASCII (blank to tilde). Names
// are escaped, manifest lines refused, record fields encoded and listings' text columns drawn
// by these.
#ifndef OSTREVEL_TOOLS_COMMON_CHARACTERCLASSES_H
#define OSTREVEL_TOOLS_COMMON_CHARACTERCLASSES_H

#include <cstdint>

namespace host {

inline constexpr std::uint32_t FIRST_PRINTABLE = 0x20;  // the blank
inline constexpr std::uint32_t LAST_PRINTABLE = 0x7E;   // the tilde
inline constexpr std::uint32_t DELETE_CHARACTER = 0x7F;
inline constexpr std::uint32_t FIRST_C1 = 0x80;
inline constexpr std::uint32_t LAST_C1 = 0x9F;

// A C0 control (U+0000 to U+001F) or DEL.
constexpr bool isC0OrDelete(std::uint32_t character) {
    return character < FIRST_PRINTABLE || character == DELETE_CHARACTER;
}
// A C1 control, U+0080 to U+009F.
constexpr bool isC1Control(std::uint32_t character) {
    return character >= FIRST_C1 && character <= LAST_C1;
}
// Printable ASCII, the blank to the tilde.
constexpr bool isPrintableAscii(std::uint32_t character) {
    return character >= FIRST_PRINTABLE && character <= LAST_PRINTABLE;
}

}  // namespace host

#endif  // OSTREVEL_TOOLS_COMMON_CHARACTERCLASSES_H
