// NodeContext.h - one node instance: its typed attributes, its terminals, and the operations
// through which the broker creates a node and lists, sets and reads its attributes.
//
// A context and everything it holds is allocated once by createContext and never released:
// the broker's function table has no operation that would release it. After creation only
// setAttribute writes a context, and the broker must not run it alongside other operations
// on the same node; every other operation only reads.
#ifndef OSTREVEL_SRC_NODECONTEXT_H
#define OSTREVEL_SRC_NODECONTEXT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "BrokerInterface.h"
#include "DecimalText.h"
#include "NodeNames.h"

namespace ostrevel {

// Attribute type codes.
inline constexpr std::int32_t ATTR_INTEGER = 2;
inline constexpr std::int32_t ATTR_STRING = 5;

// Field and store sizes.
inline constexpr std::size_t ATTRIBUTE_NAME_CHARS = 128;
inline constexpr std::size_t TERMINAL_NAME_CHARS = 256;
inline constexpr std::size_t INTEGER_STORE_BYTES = 4;
inline constexpr std::size_t STRING_STORE_BYTES = 256;
inline constexpr std::size_t STRING_STORE_CHARS = STRING_STORE_BYTES / sizeof(char16_t);
// Attribute values are read back through getAttribute into this many characters: room for
// any stored text and its terminator, and for any integer's decimal text.
inline constexpr std::size_t ATTRIBUTE_VALUE_CHARS = 256;

// Results of the node operations.
inline constexpr std::int32_t NODE_OK = 0;
inline constexpr std::int32_t NODE_NOT_FOUND = 1;

struct NodeAttribute {
    NodeAttribute* next;  // null for the last
    void* store;          // INTEGER_STORE_BYTES or STRING_STORE_BYTES, per type
    std::int32_t type;    // ATTR_INTEGER or ATTR_STRING
    char16_t name[ATTRIBUTE_NAME_CHARS];
};

struct NodeTerminal {
    NodeTerminal* next;        // null for the last
    BrokerTerminal* terminal;  // the broker's handle; null when it returned none
    char16_t name[TERMINAL_NAME_CHARS];
};

struct NodeContext {
    BrokerNode* nodeObject;
    NodeAttribute* attributeHead;
    NodeAttribute* attributeTail;
    NodeTerminal* inputHead;
    NodeTerminal* inputTail;
    NodeTerminal* outputHead;
    NodeTerminal* outputTail;
};

// Table operations (slots 1, 3, 4 and 5). `context` is what createContext returned.

// Returns a new context, or null when it cannot be allocated. For the class name
// "OstrevelNode" the context gets the four attributes and has the broker create the
// terminals "in", "out" and "failure"; for any other name it stays empty. A record whose
// allocation fails is left out. The context is never released. An exception thrown by the
// broker while the terminals are created passes to the caller; the context and everything
// allocated for it are released first.
void* createContext(BrokerFactory* ignored, const char16_t* className, BrokerNode* nodeObject);

// Writes the name of the attribute at `position` (0-based) with its terminator into
// `buffer`, which must hold 15 characters. Returns NODE_OK, or NODE_NOT_FOUND without
// touching the buffer.
std::int32_t attributeNameAt(void* context, std::int32_t position, char16_t* buffer);

// Stores `value`: integers through parseDecimal, strings cut to 127 characters.
// Returns NODE_OK, or NODE_NOT_FOUND when there is no attribute of that name.
std::int32_t setAttribute(void* context, const char16_t* name, const char16_t* value);

// Writes the value as wide text into `buffer`, never more than `lengthInBytes` bytes
// (nothing for a negative length). A string delivers min(length, 256) bytes of its store;
// an integer delivers min(length, size of its decimal text and terminator) bytes.
// Returns NODE_OK, or NODE_NOT_FOUND without touching the buffer.
std::int32_t getAttribute(void* context, const char16_t* name, char16_t* buffer,
                          std::int32_t lengthInBytes);

// Internal operations.

// Lookups by the node's own names, whose length the compiler knows: each record's name is
// compared whole, terminator included, by one memcmp of that fixed size (still a full
// comparison of names, still a linear walk), which the compiler can do in a few loads.

// True when `recordName` holds `name` whole. The record's buffer holds the whole name.
template <std::size_t Capacity, std::size_t N>
bool holdsName(const char16_t (&recordName)[Capacity], const char16_t (&name)[N]) noexcept {
    static_assert(N <= Capacity, "the name fits the record");
    return std::memcmp(recordName, name, sizeof name) == 0;
}

// The attribute of that name, or null.
template <std::size_t N>
const NodeAttribute* findOwnAttribute(const NodeContext* context,
                                      const char16_t (&name)[N]) noexcept {
    if (context == nullptr) {
        return nullptr;
    }
    for (const NodeAttribute* attribute = context->attributeHead; attribute != nullptr;
         attribute = attribute->next) {
        if (holdsName(attribute->name, name)) {
            return attribute;
        }
    }
    return nullptr;
}

// The value of a text attribute, read in its store: what getAttribute delivers into a buffer
// of ATTRIBUTE_VALUE_CHARS, without the copy (the store holds at most 127 characters and is
// zero-filled behind them). The empty text when the attribute is missing (its record could
// not be allocated), as an untouched buffer would read. The node's MSGTYPES, DIRECTION and
// DEBUG are text attributes.
template <std::size_t N>
const char16_t* textValue(const NodeContext* context, const char16_t (&name)[N]) noexcept {
    const NodeAttribute* attribute = findOwnAttribute(context, name);
    if (attribute == nullptr || attribute->type != ATTR_STRING) {
        return u"";
    }
    return static_cast<const char16_t*>(attribute->store);
}

// The value of an integer attribute as the node holds it: what parseDecimal makes of the text
// getAttribute delivers (formatDecimal's text parses back to the same value), without the
// text. 0 when the attribute is missing, as the empty text parses. MAXMSGDATASIZE is one.
template <std::size_t N>
std::int32_t integerValue(const NodeContext* context, const char16_t (&name)[N]) noexcept {
    const NodeAttribute* attribute = findOwnAttribute(context, name);
    if (attribute == nullptr || attribute->type != ATTR_INTEGER) {
        return 0;
    }
    std::int32_t number = 0;
    std::memcpy(&number, attribute->store, sizeof number);
    return number;
}

// The broker's handle of the output terminal of that name; null when there is none or the
// broker issued none. The name is a whole array, so it is never null and its length is known.
template <std::size_t N>
BrokerTerminal* findOutputTerminal(const NodeContext* context, const char16_t (&name)[N]) noexcept {
    if (context == nullptr) {
        return nullptr;
    }
    for (const NodeTerminal* record = context->outputHead; record != nullptr;
         record = record->next) {
        if (holdsName(record->name, name)) {
            return record->terminal;
        }
    }
    return nullptr;
}

// Appends an attribute with a zero-filled store. Returns it, or null (nothing linked) when
// the record or its store cannot be allocated.
NodeAttribute* addAttribute(NodeContext* context, const char16_t* name, std::int32_t type);
// Appends a terminal record and has the broker create the terminal. Returns the record, or
// null when it cannot be allocated (the broker is then not asked).
NodeTerminal* addInputTerminal(NodeContext* context, const char16_t* name);
NodeTerminal* addOutputTerminal(NodeContext* context, const char16_t* name);

}  // namespace ostrevel

#endif  // OSTREVEL_SRC_NODECONTEXT_H
