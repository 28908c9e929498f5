// OutputInventory.cpp - the inventory's text, its safe reading, and the check and removal of a
// folder by it.
#include "OutputInventory.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <sstream>
#include <vector>

#include "common/CharacterClasses.h"
#include "common/DisplayText.h"
#include "common/ExitCodes.h"
#include "common/Hex.h"
#include "platform/Files.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// The first line: a file that does not start so is not the tool's inventory.
constexpr char INVENTORY_FIRST_LINE[] =
    "ostrevel-host run outputs: --force removes only the files listed here, and only unchanged";
constexpr char FOLDER_WORD[] = "folder";
constexpr char FILE_WORD[] = "file";
constexpr char MADE_WORD[] = "made";
constexpr char ESCAPE = '%';
constexpr std::size_t READ_CHUNK = std::size_t{64} * 1024;

// A path in one field: bytes other than printable ASCII, and the escape itself, as %XX, so
// that blanks, line ends and any other byte of a name survive the line.
std::string encodedPath(const std::string& path) {
    std::string text;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (isPrintableAscii(byte) && c != ' ' && c != ESCAPE) {
            text += c;
        } else {
            text += ESCAPE;
            appendHex(text, &byte, 1);
        }
    }
    return text;
}

std::optional<std::string> decodedPath(const std::string& text) {
    std::string path;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != ESCAPE) {
            path += text[at];
            continue;
        }
        std::uint8_t byte = 0;
        if (at + 2 >= text.size() || !decodeHexPairs(text.data() + at + 1, 1, &byte)) {
            return std::nullopt;
        }
        path += static_cast<char>(byte);
        at += 2;
    }
    return path;
}

// The digest of the regular file at `path`, read through a descriptor that follows no link
// and waits on no FIFO; nothing, with errno set, when it cannot be read.
std::optional<FileDigest> digestOf(const fs::path& path) {
    const int fd = platform::openRegular(path);
    if (fd < 0) return std::nullopt;
    ContentHash hash;
    std::vector<char> buffer(READ_CHUNK);
    for (;;) {
        const long got = platform::readSome(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            const int error = errno;
            (void)platform::closeFile(fd);
            if (got < 0) {
                errno = error;
                return std::nullopt;
            }
            return hash.digest();
        }
        hash.add(buffer.data(), static_cast<std::size_t>(got));
    }
}

std::string below(const std::string& prefix, const std::string& name) {
    return prefix.empty() ? name : prefix + "/" + name;
}

// True when `at` is a folder of its own where its parent's listing shows it: not a link or
// junction, and its final path (links resolved) its parent's and its own name. Wine shows a
// POSIX link to a folder as that folder, and so does a share that follows links: the final
// path tells, and what is walked or removed is never another folder reached through one.
bool ownFolder(const fs::path& at) {
    const std::optional<platform::ItemInfo> entry = platform::describeItem(at);
    if (!entry || entry->kind != platform::FileInfo::Kind::folder) return false;
    const std::optional<fs::path> self = platform::finalPath(at);
    const std::optional<fs::path> parent = platform::finalPath(at.parent_path());
    if (!self || !parent) return false;
    std::vector<std::string> expected = platform::pathParts(*parent);
    expected.push_back(platform::textOf(at.filename()));
    const std::vector<std::string> found = platform::pathParts(*self);
    return std::equal(found.begin(), found.end(), expected.begin(), expected.end(),
                      platform::sameName);
}

}  // namespace

std::string inventoryHead(const std::string& utcTime, long process) {
    return std::string(INVENTORY_FIRST_LINE) + "\n" + MADE_WORD + " " + utcTime + " by process " +
           std::to_string(process) + "\n";
}

std::string inventoryHeadNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    char text[32] = "";
    if (platform::utcParts(now, parts)) {
        (void)std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);  // fits
    }
    return inventoryHead(text, platform::processId());
}

std::string inventoryLine(const std::string& path, const InventoryItem& entry) {
    if (entry.folder) return std::string(FOLDER_WORD) + " " + encodedPath(path) + "\n";
    return std::string(FILE_WORD) + " " + encodedPath(path) + " " +
           std::to_string(entry.digest.size) + " " + hashText(entry.digest.hash) + "\n";
}

int removeVouchedFile(const fs::path& path) {
    if (platform::removeEntry(path) == 0) return 0;
    const int error = errno;
    if (error != EACCES && error != EPERM) return -1;
    if (platform::clearReadOnly(path) != 0) {
        errno = error;
        return -1;
    }
    return platform::removeEntry(path);
}

namespace {

// What a "folder PATH" or "file PATH SIZE HASH" line of an inventory lists, or nothing for any
// other line.
std::optional<std::pair<std::string, InventoryItem>> recordedLine(const std::string& line) {
    std::istringstream fields(line);
    std::string word;
    std::string encoded;
    fields >> word >> encoded;
    const std::optional<std::string> name = decodedPath(encoded);
    if (!name || name->empty()) return std::nullopt;
    InventoryItem entry;
    if (word == FOLDER_WORD) {
        entry.folder = true;
    } else if (word == FILE_WORD) {
        std::string hashField;
        if (!(fields >> entry.digest.size >> hashField)) return std::nullopt;
        const std::optional<std::uint64_t> hash = hashOfText(hashField);
        if (!hash) return std::nullopt;
        entry.digest.hash = *hash;
    } else {
        return std::nullopt;
    }
    std::string rest;
    if (fields >> rest) return std::nullopt;
    return std::make_pair(*name, entry);
}

}  // namespace

Inventory readInventory(const fs::path& path, const std::string& shown, FileDigest* digest) {
    const auto refused = [&](const std::string& why) {
        return HostError(quotedName(shown) + " is not the record this tool writes: " + why);
    };
    const int fd = platform::openRegular(path);
    if (fd < 0) {
        const int error = errno;
        if (error == EINVAL || error == ELOOP) throw refused("it is not a regular file");
        throw HostError("cannot read " + quotedName(shown) + ": " + platform::systemReason(error));
    }
    std::string text;
    ContentHash hash;
    std::vector<char> buffer(READ_CHUNK);
    for (;;) {
        const long got = platform::readSome(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            (void)platform::closeFile(fd);
            throw HostError("cannot read " + quotedName(shown) + ": " +
                            platform::systemReason(error));
        }
        if (got == 0) break;
        if (text.size() + static_cast<std::size_t>(got) > INVENTORY_LIMIT_BYTES) {
            (void)platform::closeFile(fd);
            throw refused("it is larger than any record");
        }
        text.append(buffer.data(), static_cast<std::size_t>(got));
        hash.add(buffer.data(), static_cast<std::size_t>(got));
    }
    (void)platform::closeFile(fd);  // read only: nothing a close could lose
    if (digest != nullptr) *digest = hash.digest();
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != INVENTORY_FIRST_LINE) {
        throw refused("its first line is not the tool's");
    }
    Inventory record;
    for (std::size_t number = 2; std::getline(lines, line); ++number) {
        if (number == 2 && line.rfind(std::string(MADE_WORD) + " ", 0) == 0) continue;
        std::optional<std::pair<std::string, InventoryItem>> listed = recordedLine(line);
        if (!listed) throw refused("line " + std::to_string(number) + " is not one it writes");
        record[listed->first] = listed->second;
    }
    return record;
}

namespace {

// The file `at`, recorded as `path`, described by `entry` (nothing when describing it failed
// with `error`), checked against `inventory`: a regular file it lists, of the recorded size and
// hash; or why it is not. One gone meanwhile is nothing to vouch for.
std::optional<Stranger> fileStranger(const fs::path& at, const std::string& path,
                                     const std::optional<platform::ItemInfo>& entry, int error,
                                     const Inventory& record) {
    if (!entry) {
        if (error == ENOENT) return std::nullopt;
        return Stranger{path, "cannot be looked at: " + platform::systemReason(error)};
    }
    const auto recorded = record.find(path);
    if (entry->kind != platform::FileInfo::Kind::regular) {
        return Stranger{path, "a link or special file, which this tool never makes"};
    }
    if (recorded == record.end() || recorded->second.folder) {
        return Stranger{path, "a file this tool did not write"};
    }
    if (entry->size != recorded->second.digest.size) {
        return Stranger{path, "changed since this tool wrote it"};
    }
    const std::optional<FileDigest> digest = digestOf(at);
    if (!digest) {
        const int failed = errno;
        return Stranger{path, "cannot be read: " + platform::systemReason(failed)};
    }
    if (!(*digest == recorded->second.digest)) {
        return Stranger{path, "changed since this tool wrote it"};
    }
    return std::nullopt;
}

}  // namespace

// A walk of a folder tree, as deep as the tree the inventory lists.
// NOLINTNEXTLINE(misc-no-recursion)
std::optional<Stranger> firstStranger(const fs::path& root, const std::string& prefix,
                                      const Inventory& record, const std::string& skip) {
    const std::optional<platform::ItemInfo> info = platform::describeItem(root);
    if (!info) {
        const int error = errno;
        if (error == ENOENT) return std::nullopt;  // gone: nothing to vouch for
        return Stranger{prefix, "cannot be looked at: " + platform::systemReason(error)};
    }
    const auto listed = record.find(prefix);
    // A file the inventory lists, or a file where it lists nothing: checked as any file.
    if (!prefix.empty() && info->kind != platform::FileInfo::Kind::folder &&
        (listed == record.end() || !listed->second.folder)) {
        return fileStranger(root, prefix, info, 0, record);
    }
    // The inventory's own folder too: a link in its place is never followed.
    if (info->kind != platform::FileInfo::Kind::folder) {
        return Stranger{prefix, info->kind == platform::FileInfo::Kind::regular
                                    ? "a file where the tool made a folder"
                                    : "a link or special file, which this tool never makes"};
    }
    if (!ownFolder(root)) {
        return Stranger{prefix,
                        "a link or junction to another folder, which this tool never makes"};
    }
    if (!prefix.empty() && (listed == record.end() || !listed->second.folder)) {
        return Stranger{prefix, "a folder this tool did not make"};
    }
    const std::optional<std::vector<std::string>> names = platform::listFolder(root);
    if (!names) {
        const int error = errno;
        return Stranger{prefix, "cannot be read: " + platform::systemReason(error)};
    }
    for (const std::string& name : *names) {
        if (prefix.empty() && name == skip) continue;
        const std::string path = below(prefix, name);
        const fs::path at = root / platform::pathOf(name);
        const std::optional<platform::ItemInfo> entry = platform::describeItem(at);
        const int error = errno;
        std::optional<Stranger> found = entry && entry->kind == platform::FileInfo::Kind::folder
                                            ? firstStranger(at, path, record)
                                            : fileStranger(at, path, entry, error, record);
        if (found) return found;
    }
    return std::nullopt;
}

namespace {

// removeRecorded()'s look at `root` itself, before it is listed: a link in a folder's place is
// never followed, so that only what lies below the inventory's folder, where the inventory
// says, is removed. "" when nothing is left to do (gone, or a file the inventory lists in its
// own right, removed), the failure in words, or nothing for a folder of the tool's to walk.
std::optional<std::string> removedAsItself(const fs::path& root, const std::string& prefix,
                                           const Inventory& record) {
    const std::optional<platform::ItemInfo> info = platform::describeItem(root);
    if (!info) {
        const int error = errno;
        if (error == ENOENT) return "";
        return "cannot look at " + platform::shownPath(root) + ": " + platform::systemReason(error);
    }
    const auto listedFile = record.find(prefix);
    if (!prefix.empty() && listedFile != record.end() && !listedFile->second.folder) {
        // A file the inventory lists in its own right (the page beside the output folders).
        if (removeVouchedFile(root) == 0 || errno == ENOENT) return "";
        const int error = errno;
        return "cannot remove " + platform::shownPath(root) + ": " + platform::systemReason(error);
    }
    if (info->kind != platform::FileInfo::Kind::folder) {
        return "left " + platform::shownPath(root) + ": it is not the folder this tool made";
    }
    if (!ownFolder(root)) {  // else a link: what it leads to is not the tool's
        return "cannot remove " + platform::shownPath(root) +
               ": a link or junction stands where this tool made a folder, and is left as it is";
    }
    return std::nullopt;
}

}  // namespace

// A walk of a folder tree, as deep as the tree the inventory lists.
// NOLINTNEXTLINE(misc-no-recursion)
std::string removeRecorded(const fs::path& root, const std::string& prefix, const Inventory& record,
                           const std::string& skip) {
    if (std::optional<std::string> done = removedAsItself(root, prefix, record)) return *done;
    const std::optional<std::vector<std::string>> names = platform::listFolder(root);
    if (!names) {
        const int error = errno;
        if (error == ENOENT) return "";
        return "cannot read " + platform::shownPath(root) + ": " + platform::systemReason(error);
    }
    std::string failed;
    for (const std::string& name : *names) {
        if (prefix.empty() && name == skip) continue;
        const std::string path = below(prefix, name);
        const auto recorded = record.find(path);
        if (recorded == record.end()) continue;  // not the tool's: it stays
        const fs::path at = root / platform::pathOf(name);
        std::string why;
        if (recorded->second.folder) {
            why = removeRecorded(at, path, record);
        } else if (removeVouchedFile(at) != 0) {
            const int error = errno;
            why = "cannot remove " + platform::shownPath(at) + ": " + platform::systemReason(error);
        }
        if (failed.empty()) failed = why;
    }
    // The inventory's own folder holding `skip` goes once its caller has removed that.
    const bool last = prefix.empty() && !skip.empty();
    if (failed.empty() && !last && platform::removeEmptyFolder(root) != 0) {
        const int error = errno;
        failed =
            "cannot remove " + platform::shownPath(root) + ": " + platform::systemReason(error);
    }
    return failed;
}

}  // namespace host
