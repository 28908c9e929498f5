// UndoableMoves.h - the moves of a commit, each noted as it is made so that a commit that fails
// can undo them, last first, and say which could not be undone.
#ifndef OSTREVEL_TOOLS_FILES_UNDOABLEMOVES_H
#define OSTREVEL_TOOLS_FILES_UNDOABLEMOVES_H

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace host {

// Each move made, from and to, in order.
using UndoableMoves = std::vector<std::pair<std::filesystem::path, std::filesystem::path>>;

// Moves `from` to `to`, noted in `moved` to be undone, or throws HostError naming both.
void moveOrThrow(const std::filesystem::path& from, const std::filesystem::path& to,
                 UndoableMoves& moved);

// Undoes `moved`, last first: "", or "; PATH could not be put back from PATH: REASON" for each
// move that could not be undone.
std::string undoMoves(const UndoableMoves& moved);

}  // namespace host

#endif  // OSTREVEL_TOOLS_FILES_UNDOABLEMOVES_H
