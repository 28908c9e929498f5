// ContentHash.cpp - file digests with XXH3 (xxHash, built in from its header), and their text.
#include "ContentHash.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "common/Hex.h"

namespace host {
namespace {

constexpr std::size_t HASH_BYTES = 8;

}  // namespace

struct ContentHash::State {
    XXH3_state_t xxh3;
};

ContentHash::ContentHash() : state_(std::make_unique<State>()) {
    (void)XXH3_64bits_reset(&state_->xxh3);  // fails only for a null state
}

ContentHash::~ContentHash() = default;
ContentHash::ContentHash(ContentHash&&) noexcept = default;
ContentHash& ContentHash::operator=(ContentHash&&) noexcept = default;

void ContentHash::add(const void* bytes, std::size_t count) {
    if (count == 0) return;
    (void)XXH3_64bits_update(&state_->xxh3, bytes, count);
    size_ += count;
}

FileDigest ContentHash::digest() const {
    return FileDigest{size_, XXH3_64bits_digest(&state_->xxh3)};
}

// The hash's bytes from the most significant, written by the tool's one hex encoder.
std::string hashText(std::uint64_t hash) {
    std::uint8_t bytes[HASH_BYTES];
    for (std::size_t i = HASH_BYTES; i-- > 0; hash >>= 8U) bytes[i] = hash & 0xFFU;
    return hexText(bytes, HASH_BYTES, HexCase::Lower);
}

std::optional<std::uint64_t> hashOfText(std::string_view text) {
    std::uint8_t bytes[HASH_BYTES];
    if (text.size() != 2 * HASH_BYTES || !decodeHexPairs(text.data(), HASH_BYTES, bytes)) {
        return std::nullopt;
    }
    std::uint64_t hash = 0;
    for (const std::uint8_t byte : bytes) hash = (hash << 8U) | byte;
    return hash;
}

}  // namespace host
