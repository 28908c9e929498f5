// PluginText.cpp - the plug-in's 8-bit texts as the simulator records them: as they are, or
// converted through iconv from the character set the plug-in was built with.
#include "PluginText.h"

#include "BrokerSim.h"

#if defined(BROKERSIM_PLUGIN_CHARSET)
#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>
#endif

namespace brokersim {

#if defined(BROKERSIM_PLUGIN_CHARSET)

namespace {

// `text` converted from one character set to another through iconv.
std::string converted(const std::string& text, const char* from, const char* to) {
    const iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to +
                                 ": " + std::strerror(errno));
    }
    std::string in(text);
    std::vector<char> out(in.size() * 4 + 1);
    char* inPointer = in.data();
    std::size_t inLeft = in.size();
    char* outPointer = out.data();
    std::size_t outLeft = out.size();
    const std::size_t done = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
    iconv_close(converter);
    if (done == static_cast<std::size_t>(-1)) {
        throw std::runtime_error(std::string("a text is not ") + from);
    }
    return std::string(out.data(), out.size() - outLeft);
}

}  // namespace

std::string fromPluginText(const char* text) {
    return text == nullptr ? std::string() : converted(text, BROKERSIM_PLUGIN_CHARSET, "UTF-8");
}

std::string asPluginText(const std::string& text) {
    return converted(text, "UTF-8", BROKERSIM_PLUGIN_CHARSET);
}

#else

std::string fromPluginText(const char* text) {
    return text != nullptr ? text : "";
}

std::string asPluginText(const std::string& text) {
    return text;
}

#endif

}  // namespace brokersim
