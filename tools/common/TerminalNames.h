// TerminalNames.h - the node's output terminals by name, as the tool reports them and names
// the folders --output writes to; the names are the library's own.
#ifndef OSTREVEL_TOOLS_COMMON_TERMINALNAMES_H
#define OSTREVEL_TOOLS_COMMON_TERMINALNAMES_H

#include <string>

#include "BrokerSim.h"
#include "NodeNames.h"

namespace host {

// Made before main: a failure there (no memory for a few bytes) ends the program, as it should.
// NOLINTNEXTLINE(cert-err58-cpp)
inline const std::string TERMINAL_OUT_NAME = brokersim::narrow(ostrevel::TERMINAL_OUT);
// NOLINTNEXTLINE(cert-err58-cpp)
inline const std::string TERMINAL_FAILURE_NAME = brokersim::narrow(ostrevel::TERMINAL_FAILURE);

}  // namespace host

#endif  // OSTREVEL_TOOLS_COMMON_TERMINALNAMES_H
