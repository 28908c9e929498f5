// BodyDigest.cpp - the digest converted bodies are compared by.
#include "BodyDigest.h"

namespace host {
namespace {

constexpr std::uint64_t FNV_OFFSET_BASIS = 0xCBF29CE484222325ULL;
constexpr std::uint64_t FNV_PRIME = 0x100000001B3ULL;
constexpr std::size_t DIGEST_WORD_BYTES = 8;  // the bytes the digest takes a step
constexpr unsigned DIGEST_FOLD_BITS = 29;     // the high bits folded down after each step

}  // namespace

std::uint64_t bodyDigest(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t digest = FNV_OFFSET_BASIS;
    // Eight bytes a step, the first the lowest (on any byte order), each step spreading the
    // high bits back down so that every byte and its place weigh on every later step.
    const std::size_t whole = count - count % DIGEST_WORD_BYTES;
    for (std::size_t i = 0; i < whole; i += DIGEST_WORD_BYTES) {
        const std::uint8_t* at = bytes + i;  // written out, so that the compiler makes it one load
        const std::uint64_t word = std::uint64_t{at[0]} | std::uint64_t{at[1]} << 8U |
                                   std::uint64_t{at[2]} << 16U | std::uint64_t{at[3]} << 24U |
                                   std::uint64_t{at[4]} << 32U | std::uint64_t{at[5]} << 40U |
                                   std::uint64_t{at[6]} << 48U | std::uint64_t{at[7]} << 56U;
        digest = (digest ^ word) * FNV_PRIME;
        digest ^= digest >> DIGEST_FOLD_BITS;
    }
    for (std::size_t i = whole; i < count; ++i) {
        digest = (digest ^ bytes[i]) * FNV_PRIME;
    }
    return digest;
}

}  // namespace host
