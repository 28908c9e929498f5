// StageLayout.h - the names a run of `run --output DIR` gives what it makes in DIR besides its
// outputs: the staging folder, the lock, the journal and what the commit sets aside.
#ifndef OSTREVEL_TOOLS_FILES_STAGELAYOUT_H
#define OSTREVEL_TOOLS_FILES_STAGELAYOUT_H

#include <filesystem>
#include <string>
#include <vector>

#include "OutputRecord.h"
#include "common/TerminalNames.h"
#include "platform/Files.h"

namespace host {

// The staging folder's name in DIR, completed by six characters of its own.
inline constexpr char STAGING_PREFIX[] = ".ostrevel-host-staging.";
inline constexpr char STAGING_SUFFIX_FORM[] = "XXXXXX";
// Where the system cannot lock a folder, the file in DIR that is the lock.
inline constexpr char LOCK_NAME[] = ".ostrevel-host-lock";
// In the staging folder: the run's record as it writes, the marker it will leave, and where
// commit() sets the earlier run's folders and marker aside until the new ones are in place.
// The journal bears the marker's name: it is the marker to be, and an error naming it shows it
// as DIR's.
inline constexpr const char* JOURNAL_NAME = OUTPUT_MARKER_NAME;
inline constexpr char NEW_MARKER_NAME[] = "marker";
inline constexpr char EARLIER_PREFIX[] = "earlier-";
inline constexpr char EARLIER_MARKER_NAME[] = "earlier-marker";

// The output folders, one a terminal.
inline const std::vector<std::string>& terminals() {
    static const std::vector<std::string> names{TERMINAL_OUT_NAME, TERMINAL_FAILURE_NAME};
    return names;
}

// Every name the run gives in its staging folder besides the outputs' own paths, for the check
// that each fits the system's limits: the journal, the new marker, and the earlier run's
// marker and folders as the commit sets them aside.
inline std::vector<std::string> stagedNames() {
    std::vector<std::string> names{JOURNAL_NAME, NEW_MARKER_NAME, EARLIER_MARKER_NAME};
    for (const std::string& terminal : terminals()) names.push_back(EARLIER_PREFIX + terminal);
    return names;
}

}  // namespace host

#endif  // OSTREVEL_TOOLS_FILES_STAGELAYOUT_H
