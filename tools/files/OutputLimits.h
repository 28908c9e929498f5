// OutputLimits.h - the check, before a run writes anything, that every output path fits the
// system's limits on a name and on a path.
#ifndef OSTREVEL_TOOLS_FILES_OUTPUTLIMITS_H
#define OSTREVEL_TOOLS_FILES_OUTPUTLIMITS_H

#include <string>
#include <vector>

namespace host {

// Checks, before anything is written, that each output of a run into `folder` (`names`, each
// a path below DIR/out or DIR/failure) fits the system's limits on a name and on a path, in
// the longest form the tool gives it (inside the staging folder, set aside by a later
// --force). Throws HostError naming the first that does not.
void checkOutputPaths(const std::string& folder, const std::vector<std::string>& names);

}  // namespace host

#endif  // OSTREVEL_TOOLS_FILES_OUTPUTLIMITS_H
