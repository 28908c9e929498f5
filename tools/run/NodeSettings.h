// NodeSettings.h - the node's settings as it holds them: read back through its getAttribute
// as evaluate reads them, decoded by the library's own rules; the work buffer a conversion
// takes under them; and the warnings about settings that the user's text does not say.
#ifndef OSTREVEL_TOOLS_RUN_NODESETTINGS_H
#define OSTREVEL_TOOLS_RUN_NODESETTINGS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Classification.h"
#include "Conversion.h"
#include "PluginLoader.h"

namespace host {

// The node's settings, as it holds them.
struct NodeSettings {
    std::u16string msgtypes;
    std::u16string direction;
    std::u16string maxSize;
    ostrevel::NodePolicy policy{};
    std::int32_t capacity = 0;
};

// The node's settings, read back through its getAttribute as evaluate reads them.
NodeSettings readSettings(const LoadedNode& node);

// The work buffer a conversion on a node with `settings` takes, as the library plans it.
ostrevel::WorkBufferPlan workBuffer(const NodeSettings& settings);
// Its bytes (0 while MAXMSGDATASIZE is negative: no conversion takes one then).
std::size_t workBufferBytes(const NodeSettings& settings);

// Work buffers above this size are mapped afresh for every message by the C library's heap
// (glibc's largest mapping threshold), and so cost far more per message.
inline constexpr std::size_t MAPPED_WORK_BUFFER_BYTES = std::size_t{32} * 1024U * 1024U;

// The warnings, one line each, about settings that defeat every conversion, that the node
// holds otherwise than their text denotes (wrapped to 32 bits, or with text after the
// number), whose work buffers cost a mapping per message, or whose work buffers on `jobs`
// threads at once exceed `memoryBytes` (0: unknown). `attributes` are as given, in order.
std::vector<std::string> settingsWarnings(const Attributes& attributes,
                                          const NodeSettings& settings, int jobs,
                                          long double memoryBytes);

// This machine's memory in bytes, or 0 when it cannot be told.
long double machineMemoryBytes();

}  // namespace host

#endif  // OSTREVEL_TOOLS_RUN_NODESETTINGS_H
