// UndoableMoves.cpp - a commit's moves, made and undone.
#include "UndoableMoves.h"

#include <cerrno>

#include "common/ExitCodes.h"
#include "platform/Files.h"

namespace host {

namespace fs = std::filesystem;

void moveOrThrow(const fs::path& from, const fs::path& to, UndoableMoves& moved) {
    if (platform::moveFile(from, to) != 0) {
        const int error = errno;
        throw HostError("cannot move " + platform::shownPath(from) + " to " +
                        platform::shownPath(to) + ": " + platform::systemReason(error));
    }
    // Noted only once the move has succeeded, so a failed move is never undone; undoMoves moves
    // each pair's second back to its first.
    moved.emplace_back(from, to);
}

std::string undoMoves(const UndoableMoves& moved) {
    std::string undone;
    // Last first: a name freed by an earlier move and then taken by a later one is freed again
    // before the earlier move is undone.
    for (auto move = moved.rbegin(); move != moved.rend(); ++move) {
        // A failed undo stops nothing: the rest are still tried, and each failure is added to the
        // text returned.
        if (platform::moveFile(move->second, move->first) != 0) {
            const int failed = errno;
            undone += "; " + platform::shownPath(move->first) + " could not be put back from " +
                      platform::shownPath(move->second) + ": " + platform::systemReason(failed);
        }
    }
    return undone;
}

}  // namespace host
