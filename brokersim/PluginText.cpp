// PluginText.cpp - the plug-in's 8-bit texts as the simulator records them: as they are, or
// converted through iconv from the character set the plug-in was built with.
#include "PluginText.h"

#if defined(BROKERSIM_PLUGIN_CHARSET)
#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>
#endif

namespace brokersim {

#if defined(BROKERSIM_PLUGIN_CHARSET)

std::string fromPluginText(const char* text) {
    if (text == nullptr) return std::string();
    const iconv_t converter = iconv_open("UTF-8", BROKERSIM_PLUGIN_CHARSET);
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error(std::string("iconv cannot convert from ") +
                                 BROKERSIM_PLUGIN_CHARSET + ": " + std::strerror(errno));
    }
    std::string in(text);
    std::vector<char> out(in.size() * 4 + 1);
    char* inPointer = in.data();
    std::size_t inLeft = in.size();
    char* outPointer = out.data();
    std::size_t outLeft = out.size();
    const std::size_t converted = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
    iconv_close(converter);
    if (converted == static_cast<std::size_t>(-1)) {
        throw std::runtime_error(std::string("a log text is not ") + BROKERSIM_PLUGIN_CHARSET);
    }
    return std::string(out.data(), out.size() - outLeft);
}

#else

std::string fromPluginText(const char* text) {
    return text != nullptr ? text : "";
}

#endif

}  // namespace brokersim
