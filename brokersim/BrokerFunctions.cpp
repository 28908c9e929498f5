// BrokerFunctions.cpp - the nineteen broker functions the plug-in calls, in the interface
// header's order. Each opens with a CallScope (lock, count, trace, planned fault, return-code
// check), checks its handles, and then does its work on the simulator's state.
#include <cstdarg>
#include <cstring>

#include "PluginText.h"
#include "SimState.h"

namespace brokersim {
namespace {

// Inserts read from cciLog's variable part before giving up on a closing null.
constexpr int MAX_LOG_INSERTS = 8;
// What cciGetLastExceptionData fills the caller's record with.
constexpr std::uint8_t EXCEPTION_DATA_FILL = 0xEE;

// Shared by cniCreateInputTerminal and cniCreateOutputTerminal, which differ only in `output` and
// the Call counted. An unknown node or a null name is recorded as a misuse and fails with
// RC_FAILURE. A planned null-handle fault returns null with the fault's code before any terminal
// is made.
BrokerTerminal* createTerminal(int* rc, BrokerNode* node, const char16_t* name, bool output,
                               Call call) {
    const CallScope scope(call, rc);
    State& s = scope.s;
    BrokerNode* owner = findNode(s, node);
    if (owner == nullptr || name == nullptr) {
        scope.misuse("unknown node object or no name");
        scope.setRc(RC_FAILURE);
        return nullptr;
    }
    if (scope.nullHandle()) {
        scope.setRc(scope.fault->code);
        return nullptr;
    }
    auto terminal = std::make_unique<BrokerTerminal>();
    terminal->node = owner;
    terminal->name = name;
    terminal->output = output;
    // The raw pointer is taken before the move. s.terminals owns the terminal, and the owner's
    // list only points at it, in creation order.
    owner->terminals.push_back(terminal.get());
    s.terminals.push_back(std::move(terminal));
    scope.setRc(scope.plannedCode());
    return s.terminals.back().get();
}

}  // namespace

// The length is halved and rounded down. For example, 11 bytes give room for 5 characters, and any
// negative length gives 0, so no value fits.
std::size_t characterValueRoom(std::int32_t length) {
    // The length counts bytes.
    return length < 0 ? 0 : static_cast<std::size_t>(length) / sizeof(char16_t);
}

bool readCharacterValue(const std::u16string& value, char16_t* buffer, std::int32_t length) {
    // A value that does not fit with its terminator is not written.
    if (value.size() + 1 > characterValueRoom(length)) return false;
    std::memcpy(buffer, value.c_str(), (value.size() + 1) * sizeof(char16_t));
    return true;
}

}  // namespace brokersim

using namespace brokersim;

extern "C" {

// A null name fails without recording a misuse. The factory is owned by s.factories, and the
// returned pointer is the one just pushed.
BROKER_API BrokerFactory* cniCreateNodeFactory(int* rc, const char16_t* name) {
    const CallScope scope(Call::CreateNodeFactory, rc);
    if (name == nullptr) {
        scope.setRc(RC_FAILURE);
        return nullptr;
    }
    if (scope.nullHandle()) {
        scope.setRc(scope.fault->code);
        return nullptr;
    }
    auto factory = std::make_unique<BrokerFactory>();
    factory->name = name;
    scope.s.factories.push_back(std::move(factory));
    scope.setRc(scope.plannedCode());
    return scope.s.factories.back().get();
}

// cppcheck-suppress constParameter ; the interface header fixes the signature
BROKER_API void cniDefineNodeClass(int* rc, BrokerFactory* factory, const char16_t* className,
                                   NodeFunctionTable* table) {
    // This call returns no handle, so it tests failing() rather than nullHandle(). The test comes
    // before the factory lookup, so a planned fault reports its code even for an unknown factory.
    const CallScope scope(Call::DefineNodeClass, rc);
    if (scope.failing()) {
        scope.setRc(scope.fault->code);
        return;
    }
    // A class is added to the first factory whose pointer matches. A class name defined twice is
    // kept twice, because emplace_back does not check for duplicates.
    for (const auto& f : scope.s.factories) {
        if (f.get() == factory && className != nullptr && table != nullptr) {
            f->classes.emplace_back(className, table);
            scope.setRc(RC_SUCCESS);
            return;
        }
    }
    scope.misuse("unknown factory, or no class name or table");
    scope.setRc(RC_FAILURE);
}

BROKER_API BrokerTerminal* cniCreateInputTerminal(int* rc, BrokerNode* node, const char16_t* name) {
    return createTerminal(rc, node, name, false, Call::CreateInputTerminal);
}

BROKER_API BrokerTerminal* cniCreateOutputTerminal(int* rc, BrokerNode* node,
                                                   const char16_t* name) {
    return createTerminal(rc, node, name, true, Call::CreateOutputTerminal);
}

// The planned code is set before the handle is chosen, so a null-handle fault still reports that
// code alongside the null.
BROKER_API BrokerElement* cniRootElement(int* rc, BrokerMessage* message) {
    const CallScope scope(Call::RootElement, rc);
    if (!knownMessage(scope.s, message, scope.function)) {
        scope.setRc(RC_FAILURE);
        return nullptr;
    }
    scope.setRc(scope.plannedCode());
    return scope.nullHandle() ? nullptr : message->root.get();
}

BROKER_API BrokerMessageContext* cniGetMessageContext(int* rc, BrokerMessage* message) {
    const CallScope scope(Call::GetMessageContext, rc);
    if (!knownMessage(scope.s, message, scope.function)) {
        scope.setRc(RC_FAILURE);
        return nullptr;
    }
    scope.setRc(scope.plannedCode());
    return scope.nullHandle() ? nullptr : message->context;
}

// An unknown context is recorded as a misuse. `live` rises only here and falls only in
// cniDeleteMessage, which is how created-but-undeleted messages are counted.
BROKER_API BrokerMessage* cniCreateMessage(int* rc, BrokerMessageContext* context) {
    const CallScope scope(Call::CreateMessage, rc);
    if (!knownContext(scope.s, context)) {
        scope.misuse("unknown message context");
        scope.setRc(RC_FAILURE);
        return nullptr;
    }
    if (scope.nullHandle()) {
        scope.setRc(scope.fault->code);
        return nullptr;
    }
    BrokerMessage* message = newMessage(scope.s, context, true);
    ++scope.s.live;
    scope.setRc(scope.plannedCode());
    return message;
}

// Only search by name over any element type is accepted, and any other mode or type fails. The
// first child with that name in insertion order is returned. When no child matches, the result is
// null but the code is still the planned one.
BROKER_API BrokerElement* cniSearchFirstChild(int* rc, BrokerElement* element, std::int32_t mode,
                                              std::int32_t type, const char16_t* name) {
    const CallScope scope(Call::SearchFirstChild, rc);
    if (!knownElement(scope.s, element, scope.function) || name == nullptr ||
        mode != SEARCH_CHILD_BY_NAME || type != SEARCH_ANY_ELEMENT_TYPE) {
        scope.setRc(RC_FAILURE);
        return nullptr;
    }
    scope.setRc(scope.plannedCode());
    if (scope.nullHandle()) {
        return nullptr;
    }
    for (const auto& child : element->children) {
        if (child->name == name) {
            return child.get();
        }
    }
    return nullptr;
}

BROKER_API BrokerElement* cniLastChild(int* rc, BrokerElement* element) {
    const CallScope scope(Call::LastChild, rc);
    if (!knownElement(scope.s, element, scope.function)) {
        scope.setRc(RC_FAILURE);
        return nullptr;
    }
    scope.setRc(scope.plannedCode());
    // A childless element yields null with the planned code, not a failure.
    if (scope.nullHandle() || element->children.empty()) {
        return nullptr;
    }
    return element->children.back().get();
}

BROKER_API void cniCopyElementTree(int* rc, BrokerElement* source, BrokerElement* target) {
    const CallScope scope(Call::CopyElementTree, rc);
    State& s = scope.s;
    if (!knownElement(s, source, scope.function) || !knownElement(s, target, scope.function)) {
        scope.setRc(RC_FAILURE);
        return;
    }
    if (scope.failing()) {
        // A failing copy may leave part of the tree behind, as a real broker's may: the
        // first child of the source is copied before the failure is reported.
        if (!source->children.empty() && source != target) {
            // When source and target are the same element, nothing is partly copied.
            target->children.push_back(copyTree(s, *source->children.front()));
        }
        scope.setRc(scope.fault->code);
        return;
    }
    // Copy first, then attach, so that copying a tree into itself cannot run forever.
    std::unique_ptr<BrokerElement> copy = copyTree(s, *source);
    // The target's own values are replaced by the source's. The copied children are appended after
    // the target's existing ones: a target with child A and a source with B, C end up with A, B,
    // C.
    target->characterValue = copy->characterValue;
    target->byteValue = copy->byteValue;
    for (auto& child : copy->children) {
        target->children.push_back(std::move(child));
    }
    // The copy's root has handed over its children. Its registry entry is removed so that the root
    // is no longer a known element once the unique_ptr frees it on return.
    s.elements.erase(copy.get());
    scope.setRc(scope.doneCode());
}

// A planned failure returns the fault's result (or 0) and writes nothing. A missing value or a
// buffer too small for the value and its terminator fails with RC_FAILURE. On success, the count
// of characters without the terminator is returned; for example, "ABC" returns 3.
BROKER_API std::int32_t cniElementCharacterValue(int* rc, BrokerElement* element, char16_t* buffer,
                                                 std::int32_t length) {
    const CallScope scope(Call::ElementCharacterValue, rc);
    if (!knownElement(scope.s, element, scope.function) || buffer == nullptr) {
        scope.setRc(RC_FAILURE);
        return 0;
    }
    if (scope.failing()) {
        scope.setRc(scope.fault->code);
        return scope.fault->result.value_or(0);
    }
    if (!element->characterValue || !readCharacterValue(*element->characterValue, buffer, length)) {
        scope.setRc(RC_FAILURE);
        return 0;
    }
    const std::u16string& value = *element->characterValue;
    // doneCode gives the code for work that was completed, so a workDone fault can report failure
    // after the buffer was filled.
    scope.setRc(scope.doneCode());
    return scope.fault && scope.fault->result ? *scope.fault->result
                                              : static_cast<std::int32_t>(value.size());
}

// The capacity is value->size in bytes. A 10-byte value fails against capacity 8 and copies
// nothing, but with capacity 10 it is copied and 10 is returned. A null pointer is accepted only
// for an empty value, which returns 0.
BROKER_API std::int32_t cniElementByteArrayValue(int* rc, BrokerElement* element,
                                                 const ByteArrayRef* value) {
    const CallScope scope(Call::ElementByteArrayValue, rc);
    if (!knownElement(scope.s, element, scope.function) || value == nullptr) {
        scope.setRc(RC_FAILURE);
        return 0;
    }
    if (value->size < 0) {
        scope.misuse("negative capacity");
        scope.setRc(RC_FAILURE);
        return 0;
    }
    if (scope.failing()) {
        scope.setRc(scope.fault->code);
        return scope.fault->result.value_or(0);
    }
    // A value longer than the capacity places nothing and fails.
    if (!element->byteValue || element->byteValue->size() > static_cast<std::size_t>(value->size) ||
        (value->pointer == nullptr && !element->byteValue->empty())) {
        scope.setRc(RC_FAILURE);
        return 0;
    }
    const std::vector<std::uint8_t>& bytes = *element->byteValue;
    if (!bytes.empty()) {  // so the pointer is not null: checked above
        // NOLINTNEXTLINE(clang-analyzer-core.NonNullParamChecker): not reached with null
        std::memcpy(value->pointer, bytes.data(), bytes.size());
    }
    scope.setRc(scope.doneCode());
    return scope.fault && scope.fault->result ? *scope.fault->result
                                              : static_cast<std::int32_t>(bytes.size());
}

// A null pointer is accepted only with size 0, which stores an empty value. Any earlier value is
// replaced.
BROKER_API void cniSetElementByteArrayValue(int* rc, BrokerElement* element,
                                            const ByteArrayRef* value) {
    const CallScope scope(Call::SetElementByteArrayValue, rc);
    if (!knownElement(scope.s, element, scope.function) || value == nullptr || value->size < 0 ||
        (value->pointer == nullptr && value->size > 0)) {
        scope.misuse("bad element or byte reference");
        scope.setRc(RC_FAILURE);
        return;
    }
    if (scope.failing()) {
        scope.setRc(scope.fault->code);
        return;
    }
    // The bytes are copied into the element, so the caller may reuse its buffer after the call
    // returns.
    element->byteValue = std::vector<std::uint8_t>(value->pointer, value->pointer + value->size);
    scope.setRc(scope.doneCode());
}

// A planned result overrides the terminal's real state. Otherwise the result is 1 for attached and
// 0 for not attached, with the planned code.
BROKER_API std::int32_t cniIsTerminalAttached(int* rc, BrokerTerminal* terminal) {
    const CallScope scope(Call::IsTerminalAttached, rc);
    if (!knownTerminal(scope.s, terminal, scope.function)) {
        scope.setRc(RC_FAILURE);
        return 0;
    }
    scope.setRc(scope.plannedCode());
    if (scope.fault && scope.fault->result) {
        return *scope.fault->result;
    }
    return terminal->attached ? 1 : 0;
}

// A terminal that is not an attached output is recorded as a misuse, but the propagation is still
// recorded unless a fault is planned. The view taken here is a copy, so later changes to the
// message do not alter the record. `first` and `second` are stored as given, unchecked.
BROKER_API std::int32_t cniPropagate(int* rc, BrokerTerminal* terminal, BrokerMessage* first,
                                     BrokerMessage* second, BrokerMessage* toSend) {
    const CallScope scope(Call::Propagate, rc);
    State& s = scope.s;
    if (!knownTerminal(s, terminal, scope.function) || !knownMessage(s, toSend, scope.function)) {
        scope.setRc(RC_FAILURE);
        return 0;
    }
    if (!terminal->output || !terminal->attached) {
        scope.misuse("terminal is not an attached output terminal");
    }
    if (scope.failing()) {
        scope.setRc(scope.fault->code);
        return scope.fault->result.value_or(0);
    }
    s.sent.push_back(Propagation{currentThreadTag(), terminal, terminal->name, first, second,
                                 toSend, view(*toSend->root)});
    scope.setRc(RC_SUCCESS);
    return scope.fault && scope.fault->result ? *scope.fault->result : 1;
}

// The rc is optional here. Only messages created through cniCreateMessage may be deleted; a
// broker-owned message is refused as a misuse.
BROKER_API void cniDeleteMessage(int* rc, BrokerMessage* message) {
    const CallScope scope(Call::DeleteMessage, rc, RcUse::Optional);
    if (!knownMessage(scope.s, message, scope.function)) {
        scope.setRc(RC_FAILURE);
        return;
    }
    if (!message->createdByPlugin) {
        scope.misuse("the message belongs to the broker");
        scope.setRc(RC_FAILURE);
        return;
    }
    if (scope.failing()) {
        scope.setRc(scope.fault->code);
        return;
    }
    // The message object stays, marked deleted, while its tree is unregistered before the root is
    // freed, so the elements' handles are no longer known.
    message->deleted = true;
    unregisterTree(scope.s, message->root.get());
    message->root.reset();
    --scope.s.live;
    scope.setRc(RC_SUCCESS);
}

// The record, including the variadic inserts, is built before the CallScope is taken. Inserts are
// read until a null pointer or MAX_LOG_INSERTS. For example, "a", "b", nullptr gives two inserts
// and closedByNull true. A null source is stored as empty text.
BROKER_API void cciLog(int* rc, std::int32_t type, const char* module, std::int32_t line,
                       const char* function, const char16_t* source, std::uint32_t messageNumber,
                       const char* text, ...) {
    LogRecord record{currentThreadTag(),
                     rc != nullptr,
                     type,
                     fromPluginText(module),
                     line,
                     fromPluginText(function),
                     source != nullptr ? source : u"",
                     messageNumber,
                     fromPluginText(text),
                     {},
                     false};
    std::va_list inserts;
    va_start(inserts, text);
    for (int i = 0; i < MAX_LOG_INSERTS; ++i) {
        // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): va_start above
        const char* insert = va_arg(inserts, const char*);
        if (insert == nullptr) {
            record.closedByNull = true;
            break;
        }
        record.inserts.push_back(fromPluginText(insert));
    }
    va_end(inserts);

    // The record is kept only when no fault is planned. An entry not closed by a null pointer is
    // still kept, after its misuse is recorded.
    const CallScope scope(Call::Log, rc);
    if (!record.closedByNull) {
        scope.misuse("no closing null pointer");
    }
    if (scope.failing()) {
        scope.setRc(scope.fault->code);
        return;
    }
    scope.s.logs.push_back(std::move(record));
    scope.setRc(RC_SUCCESS);
}

// The rc is optional. The fetch is recorded before the record pointer is checked, so a fetch with
// no record still counts.
BROKER_API void cciGetLastExceptionData(int* rc, ExceptionData* record) {
    const CallScope scope(Call::GetLastExceptionData, rc, RcUse::Optional);
    scope.s.fetches.push_back(ExceptionFetch{rc != nullptr});
    if (record == nullptr) {
        scope.misuse("no record");
        scope.setRc(RC_FAILURE);
        return;
    }
    if (scope.failing()) {
        scope.setRc(scope.fault->code);
        return;
    }
    // Every byte of the record is filled with EXCEPTION_DATA_FILL.
    std::memset(record->bytes, EXCEPTION_DATA_FILL, sizeof record->bytes);
    scope.setRc(RC_SUCCESS);
}

BROKER_API void cciRethrowLastException(int* rc) {
    bool doThrow = false;
    {
        // The scope lives only inside this block, so its destructor runs before the throw below.
        // The call is recorded with `threw` in both modes.
        const CallScope scope(Call::RethrowLastException, rc, RcUse::Optional);
        doThrow = scope.s.rethrowMode == RethrowMode::Throw;
        scope.s.rethrown.push_back(Rethrow{rc != nullptr, doThrow});
        scope.setRc(RC_SUCCESS);
    }
    // Thrown with the lock released, so that the catcher may call the broker again.
    if (doThrow) {
        throw BrokerException();
    }
}

}  // extern "C"
