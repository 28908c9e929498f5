// NodeWindow.h - a window of messages through the node: their bodies read, their reasons
// worked out, evaluated on the requested threads, and what the plug-in did with each
// collected. A window holds at most WINDOW_MESSAGES messages and WINDOW_BYTES bytes of bodies
// (a larger body travels alone), so that memory stays bounded whatever the batch.
#ifndef OSTREVEL_TOOLS_RUN_NODEWINDOW_H
#define OSTREVEL_TOOLS_RUN_NODEWINDOW_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Batch.h"
#include "NodeSettings.h"
#include "PluginLoader.h"
#include "RunTypes.h"

namespace host {

inline constexpr std::size_t WINDOW_MESSAGES = 256;
inline constexpr std::size_t WINDOW_BYTES = std::size_t{16} * 1024U * 1024U;

// Reads the next window of `batch` (bodies of at most `maxInput` bytes), evaluates it on
// `jobs` threads and returns its messages in batch order, none at the end of the batch; the
// simulated broker's records of them are released. Throws HostError for a body that cannot be read,
// for no memory, and for an exception the plug-in raised, naming the message (and its manifest
// line). With `keepInputs` each message keeps the body the node received, for a view of it.
std::vector<WindowMessage> runWindow(const LoadedNode& node, const NodeSettings& settings,
                                     BatchSource& batch, int jobs, std::size_t maxInput,
                                     bool keepInputs = false);

}  // namespace host

#endif  // OSTREVEL_TOOLS_RUN_NODEWINDOW_H
