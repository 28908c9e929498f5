// CodePageSystem.h - the seam to the system's converter of one code page, both ways: iconv
// (CodePageIconv.cpp) or Windows' own (CodePageWindows.cpp). What counts as text is decided
// once, in unload/CodePage.cpp, from what these conversions give.
#ifndef OSTREVEL_TOOLS_PLATFORM_CODEPAGESYSTEM_H
#define OSTREVEL_TOOLS_PLATFORM_CODEPAGESYSTEM_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "CcsidTable.h"

namespace host {

// A code page's conversion both ways: the system's, or in tests one that acts as another
// system's converter does.
class CodePageConversion {
public:
    CodePageConversion() = default;
    virtual ~CodePageConversion() = default;
    CodePageConversion(const CodePageConversion&) = delete;
    CodePageConversion& operator=(const CodePageConversion&) = delete;
    CodePageConversion(CodePageConversion&&) = delete;
    CodePageConversion& operator=(CodePageConversion&&) = delete;

    // `count` bytes as UTF-8 when they are whole characters, each converted without error;
    // otherwise nothing.
    virtual std::optional<std::string> decode(const std::uint8_t* bytes, std::size_t count) = 0;
    // UTF-8 text as bytes of the code page when every character has its own (no substitute,
    // no best fit); otherwise nothing.
    virtual std::optional<std::string> encode(const std::string& utf8) = 0;
};

// The system's converter of one code page.
class SystemCodePage final : public CodePageConversion {
public:
    explicit SystemCodePage(const CcsidRow& row);
    ~SystemCodePage() override;
    SystemCodePage(const SystemCodePage&) = delete;
    SystemCodePage& operator=(const SystemCodePage&) = delete;
    SystemCodePage(SystemCodePage&&) = delete;
    SystemCodePage& operator=(SystemCodePage&&) = delete;

    // True when the system converts this code page.
    [[nodiscard]] bool ok() const;
    std::optional<std::string> decode(const std::uint8_t* bytes, std::size_t count) override;
    std::optional<std::string> encode(const std::string& utf8) override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace host

#endif  // OSTREVEL_TOOLS_PLATFORM_CODEPAGESYSTEM_H
