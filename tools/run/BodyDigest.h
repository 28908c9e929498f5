// BodyDigest.h - the digest that the differential check compares converted bodies by: the
// rules' output body is kept as its digest and size, and the plug-in's sent body is held
// against them.
#ifndef OSTREVEL_TOOLS_RUN_BODYDIGEST_H
#define OSTREVEL_TOOLS_RUN_BODYDIGEST_H

#include <cstddef>
#include <cstdint>

namespace host {

// The digest bodies are compared by (64-bit, FNV-1a's constants taken eight bytes a step:
// a few instructions per eight bytes, as it runs over every converted body twice).
std::uint64_t bodyDigest(const std::uint8_t* bytes, std::size_t count);

}  // namespace host

#endif  // OSTREVEL_TOOLS_RUN_BODYDIGEST_H
