// TerminalNames.h - the node's output terminals by name, as the tool reports them and names
// the folders --output writes to; the names are the library's own.
#ifndef OSTREVEL_TOOLS_TERMINALNAMES_H
#define OSTREVEL_TOOLS_TERMINALNAMES_H

#include <string>

#include "BrokerSim.h"
#include "NodeNames.h"

namespace host {

inline const std::string TERMINAL_OUT_NAME = brokersim::narrow(ostrevel::TERMINAL_OUT);
inline const std::string TERMINAL_FAILURE_NAME = brokersim::narrow(ostrevel::TERMINAL_FAILURE);

}  // namespace host

#endif  // OSTREVEL_TOOLS_TERMINALNAMES_H
