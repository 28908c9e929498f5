// OptionChecks.h - the values of each command's options read and checked, and what the
// options say together, once CLI11 has parsed them.
#ifndef OSTREVEL_TOOLS_OPTIONCHECKS_H
#define OSTREVEL_TOOLS_OPTIONCHECKS_H

#include "OptionTable.h"

namespace host {

// Check `parse` for each command, filling in the values that are read from text. Throw
// HostError with one line for the first thing wrong.
void checkRun(OptionValues& parse);
void checkInspect(OptionValues& parse);

}  // namespace host

#endif  // OSTREVEL_TOOLS_OPTIONCHECKS_H
