// NodeWindow.h - a window of messages through the node: their bodies read, their reasons
// worked out, evaluated on the requested threads, and what the plug-in did with each
// collected. A window closes at WINDOW_MESSAGES messages or once its bodies reach
// WINDOW_BYTES, so that memory stays bounded whatever the batch.
#ifndef OSTREVEL_TOOLS_NODEWINDOW_H
#define OSTREVEL_TOOLS_NODEWINDOW_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Batch.h"
#include "PluginLoader.h"
#include "Reasons.h"

namespace host {

inline constexpr std::size_t WINDOW_MESSAGES = 256;
inline constexpr std::size_t WINDOW_BYTES = 16U * 1024U * 1024U;

// One message of a window, once the node has had it.
struct WindowMessage {
    std::size_t index;  // its place in the batch
    Reason reason;
    std::uint64_t inputBytes;
    Observed observed;
};

// Reads the window of `entries` that starts at `first` (bodies of at most `maxInput` bytes),
// evaluates it on `jobs` threads and returns its messages in batch order; the simulated
// broker's records of them are released. Throws HostError for a body that cannot be read,
// for no memory, and for an exception the plug-in raised, naming the message.
std::vector<WindowMessage> runWindow(const LoadedNode& node, const NodeSettings& settings,
                                     const std::vector<Entry>& entries, std::size_t first, int jobs,
                                     std::size_t maxInput);

}  // namespace host

#endif  // OSTREVEL_TOOLS_NODEWINDOW_H
