// VersionCommand.cpp - `ostrevel-host --version`: this program's version and that of the
// plug-in it would load.
#include "Commands.h"
#include "files/StandardStreams.h"
#include "run/PluginLoader.h"
#include "run/PluginVersion.h"

namespace host {

int versionCommand(const char* argv0) {
    writeTo(stdout, std::string(TOOL_NAME) + " " + OSTREVEL_VERSION + "\n");
    writeTo(stdout, "plug-in: " + pluginVersion(defaultPluginPath(argv0)) + "\n");
    return EXIT_ALL_OUT;
}

}  // namespace host
