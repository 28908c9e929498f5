// ContentHash.h - what a file the tool wrote held: its size and a 64-bit hash of its bytes
// (XXH3), kept as it is written and checked before the tool removes the file again, so that a
// file changed since, or never the tool's, is never taken for its own.
#ifndef OSTREVEL_TOOLS_FILES_CONTENTHASH_H
#define OSTREVEL_TOOLS_FILES_CONTENTHASH_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// A file's size and the hash of its bytes.
struct FileDigest {
    std::uint64_t size = 0;
    std::uint64_t hash = 0;
    bool operator==(const FileDigest& other) const {
        return size == other.size && hash == other.hash;
    }
};

// The digest of bytes given a piece at a time.
class ContentHash {
public:
    ContentHash();  // throws std::bad_alloc when there is no memory for the state
    ~ContentHash();
    ContentHash(const ContentHash&) = delete;
    ContentHash& operator=(const ContentHash&) = delete;
    ContentHash(ContentHash&& other) noexcept;
    ContentHash& operator=(ContentHash&& other) noexcept;

    void add(const void* bytes, std::size_t count);
    [[nodiscard]] FileDigest digest() const;

private:
    struct State;
    std::unique_ptr<State> state_;
    std::uint64_t size_ = 0;
};

// A hash as 16 lowercase hex digits, and back (nothing for any other text).
std::string hashText(std::uint64_t hash);
std::optional<std::uint64_t> hashOfText(std::string_view text);

}  // namespace host

#endif  // OSTREVEL_TOOLS_FILES_CONTENTHASH_H
