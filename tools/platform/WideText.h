// WideText.h - UTF-8 to and from the UTF-16 that Windows' wide calls take, for the Windows
// implementations of the platform's calls only.
#ifndef OSTREVEL_TOOLS_PLATFORM_WIDETEXT_H
#define OSTREVEL_TOOLS_PLATFORM_WIDETEXT_H

#include <string>

namespace host::platform {

// `text` (UTF-8) as UTF-16; a byte that is not UTF-8 becomes U+FFFD.
std::wstring wideOf(const std::string& text);
// `text` (UTF-16) as UTF-8; a lone surrogate becomes U+FFFD.
std::string utf8Of(const std::wstring& text);

}  // namespace host::platform

#endif  // OSTREVEL_TOOLS_PLATFORM_WIDETEXT_H
