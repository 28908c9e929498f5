// PluginVersion.h - the version of a plug-in file, read from the version mark it carries,
// without loading it.
#ifndef OSTREVEL_TOOLS_RUN_PLUGINVERSION_H
#define OSTREVEL_TOOLS_RUN_PLUGINVERSION_H

#include <string>

namespace host {

// "PATH, version V" from the version mark in the plug-in file at `path`, or a text that says
// why there is none.
std::string pluginVersion(const std::string& path);

}  // namespace host

#endif  // OSTREVEL_TOOLS_RUN_PLUGINVERSION_H
