// PluginLoader.h - loading a plug-in as a broker does: dlopen, its one export, the node class
// it defines on the simulated broker, and a node of that class with the user's attributes.
#ifndef OSTREVEL_TOOLS_RUN_PLUGINLOADER_H
#define OSTREVEL_TOOLS_RUN_PLUGINLOADER_H

#include <string>
#include <utility>
#include <vector>

#include "BrokerInterface.h"
#include "RunTypes.h"

namespace host {

// A node of the plug-in's class, created through its function table.
struct LoadedNode {
    NodeFunctionTable* table = nullptr;
    void* context = nullptr;
    std::string path;  // the plug-in file it came from
};

// Loads the plug-in at `path` with dlopen, calls its export and creates one node with the
// given attributes. Throws HostError with a clear message for every failure.
LoadedNode loadNode(const std::string& path, const Attributes& attributes);

// The plug-in to load when --plugin is not given: $OSTREVEL_PLUGIN, else the one installed
// with this program or built beside it.
std::string defaultPluginPath(const char* argv0);

}  // namespace host

#endif  // OSTREVEL_TOOLS_RUN_PLUGINLOADER_H
