// PluginText.h - the 8-bit texts the plug-in hands to the broker (log texts, module and
// function names), read as the platform's own text. A broker reads them in its platform's
// character set; where the plug-in is built for another (an EBCDIC execution character set,
// BROKERSIM_PLUGIN_CHARSET), the simulator converts them, so that its records hold the same
// text whichever set the plug-in was built with.
#ifndef OSTREVEL_BROKERSIM_PLUGINTEXT_H
#define OSTREVEL_BROKERSIM_PLUGINTEXT_H

#include <string>

namespace brokersim {

// `text` (null: the empty text) read in the plug-in's character set, as UTF-8.
std::string fromPluginText(const char* text);

}  // namespace brokersim

#endif  // OSTREVEL_BROKERSIM_PLUGINTEXT_H
