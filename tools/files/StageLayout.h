// StageLayout.h - the names a run of `run --output DIR` gives what it makes in DIR besides its
// outputs (the staging folder, the lock, the journal and what the commit sets aside), and the
// names in DIR the system would take for them.
#ifndef OSTREVEL_TOOLS_FILES_STAGELAYOUT_H
#define OSTREVEL_TOOLS_FILES_STAGELAYOUT_H

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "OutputInventory.h"
#include "common/DisplayText.h"
#include "common/ExitCodes.h"
#include "common/TerminalNames.h"
#include "platform/Files.h"

namespace host {

// The staging folder's name in DIR, completed by six characters of its own.
inline constexpr char STAGING_PREFIX[] = ".ostrevel-host-staging.";
inline constexpr char STAGING_SUFFIX_FORM[] = "XXXXXX";
// Where the system cannot lock a folder, the file in DIR that is the lock.
inline constexpr char LOCK_NAME[] = ".ostrevel-host-lock";
// In the staging folder: the run's inventory as it writes, the marker it will leave, and where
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

// The page of `run --output DIR --report`, a file beside the output folders.
inline constexpr char REPORT_NAME[] = "report.html";

// What a run moves into DIR at its commit, and what --force replaces there: the output
// folders and the page. Each is checked, set aside and removed by the inventory alike.
inline const std::vector<std::string>& committedNames() {
    static const std::vector<std::string> names{TERMINAL_OUT_NAME, TERMINAL_FAILURE_NAME,
                                                REPORT_NAME};
    return names;
}

// The longest path the stage gives DIR's outputs folder while a run goes (inside the staging
// folder, set aside there by a later --force), for `folder` as DIR; a path below DIR/out or
// DIR/failure is at most this long plus a separator and its part below the folder.
inline std::string longestStagedForm(const std::string& folder) {
    std::size_t longestTerminal = 0;
    for (const std::string& terminal : terminals()) {
        longestTerminal = std::max(longestTerminal, terminal.size());
    }
    const std::string aside = std::string(EARLIER_PREFIX) + std::string(longestTerminal, 'x');
    return platform::textOf(platform::pathOf(folder) /
                            (std::string(STAGING_PREFIX) + STAGING_SUFFIX_FORM) / aside);
}

// Every name the run gives in its staging folder besides the outputs' own paths, for the check
// that each fits the system's limits: the journal, the new marker, and the earlier run's
// marker, folders and page as the commit sets them aside.
inline std::vector<std::string> stagedNames() {
    std::vector<std::string> names{JOURNAL_NAME, NEW_MARKER_NAME, EARLIER_MARKER_NAME};
    for (const std::string& name : committedNames()) names.push_back(EARLIER_PREFIX + name);
    return names;
}

// Refuses `name` in DIR when the system would take it for one of the names the tool gives
// there (OUT for out on Windows): the tool's own could be neither told from it nor moved in.
inline void refuseTwin(const std::filesystem::path& folder, const std::string& name) {
    std::vector<std::string> own = committedNames();
    own.insert(own.end(), {OUTPUT_MARKER_NAME, LOCK_NAME});
    for (const std::string& mine : own) {
        if (name != mine && platform::sameName(name, mine)) {
            throw HostError(platform::shownPath(folder / platform::pathOf(name)) +
                            " would be taken for the tool's " + quotedName(mine) +
                            " on this system: move it away or choose another --output");
        }
    }
}

}  // namespace host

#endif  // OSTREVEL_TOOLS_FILES_STAGELAYOUT_H
