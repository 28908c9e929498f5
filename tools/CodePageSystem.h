// CodePageSystem.h - the seam to the system's converter of one code page, both ways: iconv
// (CodePageIconv.cpp) or Windows' own (CodePageWindows.cpp). What counts as text is decided
// once, in CodePage.cpp, from what these conversions give.
#ifndef OSTREVEL_TOOLS_CODEPAGESYSTEM_H
#define OSTREVEL_TOOLS_CODEPAGESYSTEM_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "CcsidTable.h"

namespace host {

class SystemCodePage {
public:
    explicit SystemCodePage(const CcsidRow& row);
    ~SystemCodePage();
    SystemCodePage(const SystemCodePage&) = delete;
    SystemCodePage& operator=(const SystemCodePage&) = delete;
    SystemCodePage(SystemCodePage&&) = delete;
    SystemCodePage& operator=(SystemCodePage&&) = delete;

    // True when the system converts this code page.
    [[nodiscard]] bool ok() const;
    // `count` bytes as UTF-8 when they are whole characters, each converted without error;
    // otherwise nothing.
    std::optional<std::string> decode(const std::uint8_t* bytes, std::size_t count);
    // UTF-8 text as bytes of the code page when every character has its own (no substitute,
    // no best fit); otherwise nothing.
    std::optional<std::string> encode(const std::string& utf8);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace host

#endif  // OSTREVEL_TOOLS_CODEPAGESYSTEM_H
