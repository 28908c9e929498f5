// CodePageIconv.cpp - the code page converter through iconv, both ways.
#include <iconv.h>

#include <vector>

#include "CodePageSystem.h"

namespace host {
namespace {

// iconv_open's documented failure value.
iconv_t noConverter() {
    return reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
}

// `count` bytes at `in` through `converter` from its start, flushed at the end (a converter
// that holds a character back to combine it hands it on then); nothing when any byte does
// not convert or ends a character cut short.
std::optional<std::string> convert(iconv_t converter, const char* in, std::size_t count) {
    (void)iconv(converter, nullptr, nullptr, nullptr, nullptr);  // back to the start
    std::vector<char> input(in, in + count);
    std::vector<char> out(count * 4 + 16);
    char* inPointer = input.data();
    std::size_t inLeft = input.size();
    char* outPointer = out.data();
    std::size_t outLeft = out.size();
    if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) ==
            static_cast<std::size_t>(-1) ||
        iconv(converter, nullptr, nullptr, &outPointer, &outLeft) == static_cast<std::size_t>(-1)) {
        return std::nullopt;
    }
    return std::string(out.data(), out.size() - outLeft);
}

}  // namespace

struct SystemCodePage::State {
    iconv_t decoder = noConverter();
    iconv_t encoder = noConverter();
};

SystemCodePage::SystemCodePage(const CcsidRow& row) : state_(std::make_unique<State>()) {
    state_->decoder = iconv_open("UTF-8", row.iconvName);
    state_->encoder = iconv_open(row.iconvName, "UTF-8");
}

SystemCodePage::~SystemCodePage() {
    if (state_->decoder != noConverter()) iconv_close(state_->decoder);
    if (state_->encoder != noConverter()) iconv_close(state_->encoder);
}

bool SystemCodePage::ok() const {
    return state_->decoder != noConverter() && state_->encoder != noConverter();
}

std::optional<std::string> SystemCodePage::decode(const std::uint8_t* bytes, std::size_t count) {
    return convert(state_->decoder, reinterpret_cast<const char*>(bytes), count);
}

std::optional<std::string> SystemCodePage::encode(const std::string& utf8) {
    return convert(state_->encoder, utf8.data(), utf8.size());
}

}  // namespace host
