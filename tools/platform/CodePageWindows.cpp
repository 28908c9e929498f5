// CodePageWindows.cpp - the code page converter through Windows' own conversion
// (MultiByteToWideChar and back), where there is no iconv; UTF-16 big-endian, which those
// calls do not take, by the tool itself.
#include <windows.h>

#include "CodePageSystem.h"
#include "platform/WideText.h"

namespace host {
namespace {

constexpr unsigned UTF16_BIG_ENDIAN = 1201;

// UTF-16 big-endian bytes as UTF-8, when they are whole units and no surrogate stands alone.
std::optional<std::string> decodeUtf16BigEndian(const std::uint8_t* bytes, std::size_t count) {
    if (count % 2 != 0) return std::nullopt;
    std::wstring wide;
    for (std::size_t at = 0; at < count; at += 2) {
        wide.push_back(
            static_cast<wchar_t>((static_cast<unsigned>(bytes[at]) << 8U) | bytes[at + 1]));
    }
    // A lone surrogate would come back as U+FFFD: the caller's round trip then fails.
    return platform::utf8Of(wide);
}

std::string encodeUtf16BigEndian(const std::wstring& wide) {
    std::string out;
    for (const wchar_t unit : wide) {
        out.push_back(static_cast<char>((static_cast<unsigned>(unit) >> 8U) & 0xFFU));
        out.push_back(static_cast<char>(static_cast<unsigned>(unit) & 0xFFU));
    }
    return out;
}

// True when `utf8` is valid UTF-8 and has come through the wide text unchanged.
bool sameText(const std::string& utf8, const std::wstring& wide) {
    return platform::utf8Of(wide) == utf8;
}

}  // namespace

struct SystemCodePage::State {
    unsigned codePage = 0;  // 0: not converted here
};

SystemCodePage::SystemCodePage(const CcsidRow& row) : state_(std::make_unique<State>()) {
    if (row.windowsCodePage == UTF16_BIG_ENDIAN || IsValidCodePage(row.windowsCodePage) != 0) {
        state_->codePage = row.windowsCodePage;
    }
}

SystemCodePage::~SystemCodePage() = default;

bool SystemCodePage::ok() const {
    return state_->codePage != 0;
}

std::optional<std::string> SystemCodePage::decode(const std::uint8_t* bytes, std::size_t count) {
    if (state_->codePage == UTF16_BIG_ENDIAN) return decodeUtf16BigEndian(bytes, count);
    const auto* text = reinterpret_cast<const char*>(bytes);
    const int length = static_cast<int>(count);
    const int wideLength =
        MultiByteToWideChar(state_->codePage, MB_ERR_INVALID_CHARS, text, length, nullptr, 0);
    if (wideLength <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    if (MultiByteToWideChar(state_->codePage, MB_ERR_INVALID_CHARS, text, length, wide.data(),
                            wideLength) != wideLength) {
        return std::nullopt;
    }
    return platform::utf8Of(wide);
}

std::optional<std::string> SystemCodePage::encode(const std::string& utf8) {
    const std::wstring wide = platform::wideOf(utf8);
    if (!sameText(utf8, wide)) return std::nullopt;
    if (state_->codePage == UTF16_BIG_ENDIAN) return encodeUtf16BigEndian(wide);
    const int length = static_cast<int>(wide.size());
    // UTF-8 takes no best-fit flag nor a default character: an unpaired surrogate fails it.
    const bool utf8Page = state_->codePage == CP_UTF8;
    const DWORD flags = utf8Page ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* const defaultUse = utf8Page ? nullptr : &usedDefault;
    const int size = WideCharToMultiByte(state_->codePage, flags, wide.data(), length, nullptr, 0,
                                         nullptr, defaultUse);
    if (size <= 0 || usedDefault != FALSE) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (WideCharToMultiByte(state_->codePage, flags, wide.data(), length, bytes.data(), size,
                            nullptr, defaultUse) != size ||
        usedDefault != FALSE) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace host
