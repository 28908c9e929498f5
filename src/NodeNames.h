// NodeNames.h - the names the node is known by: its class and factory, its attributes and its
// terminals. The one place the project's code writes these names; the library, the simulated
// broker's callers and the tool take them from here. Tests write the names they check as
// literals, so that a name changed here fails them (their harness takes only the class name,
// to reach the node at all).
#ifndef OSTREVEL_SRC_NODENAMES_H
#define OSTREVEL_SRC_NODENAMES_H

namespace ostrevel {

// The node class the export defines, and the factory it defines it on.
inline constexpr char16_t NODE_CLASS_NAME[] = u"OstrevelNode";
inline constexpr char16_t FACTORY_NAME[] = u"OstrevelFactory";

// The node's attributes, in the order the broker lists them.
inline constexpr char16_t ATTRIBUTE_MSGTYPES[] = u"MSGTYPES";
inline constexpr char16_t ATTRIBUTE_DIRECTION[] = u"DIRECTION";
inline constexpr char16_t ATTRIBUTE_MAXMSGDATASIZE[] = u"MAXMSGDATASIZE";
inline constexpr char16_t ATTRIBUTE_DEBUG[] = u"DEBUG";

// The node's terminals.
inline constexpr char16_t TERMINAL_IN[] = u"in";
inline constexpr char16_t TERMINAL_OUT[] = u"out";
inline constexpr char16_t TERMINAL_FAILURE[] = u"failure";

}  // namespace ostrevel

#endif  // OSTREVEL_SRC_NODENAMES_H
