// NodeSettings.cpp - the node's settings read back and decoded by the library's rules, the work
// buffer the library plans under them, and the warnings about them.
#include "NodeSettings.h"

#include <algorithm>

#include "BrokerSim.h"
#include "Conversion.h"
#include "DecimalText.h"
#include "NodeContext.h"
#include "NodeNames.h"
#include "common/DisplayText.h"
#include "common/ExitCodes.h"
#include "platform/Memory.h"

namespace host {
namespace {

// The buffer's size is passed in bytes, not characters, and the returned text ends at the first
// NUL.
std::u16string readBack(const LoadedNode& node, const char16_t* name) {
    char16_t buffer[ostrevel::ATTRIBUTE_VALUE_CHARS] = {};
    node.table->getAttribute(node.context, name, buffer, static_cast<std::int32_t>(sizeof buffer));
    // Forcing the last character to NUL keeps the text inside the buffer even when the plug-in
    // filled it with no terminator.
    buffer[ostrevel::ATTRIBUTE_VALUE_CHARS - 1] = u'\0';  // whatever the plug-in wrote
    return buffer;
}

// "it keeps 32 bits; it reads no further than 'x'" for a MAXMSGDATASIZE text that the node
// holds otherwise than it denotes, else the empty text.
std::string heldOtherwise(const std::string& given) {
    // The text is read by the library's own decimal rules, so the warning tells what the node
    // actually keeps.
    const ostrevel::DecimalReading reading = ostrevel::readDecimal(brokersim::wide(given).c_str());
    // wide() gives one character per byte, so the characters read index the text as given.
    const std::string rest = given.substr(std::min(reading.charsRead, given.size()));
    // Only spaces and tabs may follow the number unremarked: if 3 characters of "100k" are read,
    // the rest "k" makes the warning.
    const bool trailing = rest.find_first_not_of(" \t") != std::string::npos;
    std::string why;
    if (reading.wrapped) why = "it keeps 32 bits";
    if (trailing) {
        // Both reasons join with "; " when the value wrapped and also has text after it.
        why += std::string(reading.wrapped ? "; " : "") + "it reads no further than '" + rest + "'";
    }
    return why;
}

}  // namespace

// The three attribute texts are read back first, then the policy is decoded from msgtypes and
// direction, and the capacity is parsed from the MAXMSGDATASIZE text.
NodeSettings readSettings(const LoadedNode& node) {
    NodeSettings settings;
    settings.msgtypes = readBack(node, ostrevel::ATTRIBUTE_MSGTYPES);
    settings.direction = readBack(node, ostrevel::ATTRIBUTE_DIRECTION);
    settings.maxSize = readBack(node, ostrevel::ATTRIBUTE_MAXMSGDATASIZE);
    settings.policy = ostrevel::decodePolicy(settings.msgtypes.c_str(), settings.direction.c_str(),
                                             ostrevel::ATTRIBUTE_VALUE_CHARS);
    settings.capacity = ostrevel::parseDecimal(settings.maxSize.c_str());
    return settings;
}

// The plan depends only on the decoded direction and the parsed capacity.
ostrevel::WorkBufferPlan workBuffer(const NodeSettings& settings) {
    return ostrevel::planWorkBuffer(settings.policy.direction, settings.capacity);
}

std::size_t workBufferBytes(const NodeSettings& settings) {
    return workBuffer(settings).bytes;
}

std::vector<std::string> settingsWarnings(const Attributes& attributes,
                                          const NodeSettings& settings, int jobs,
                                          long double memoryBytes) {
    std::vector<std::string> warnings;
    const std::string prefix = std::string(TOOL_NAME) + ": warning: MAXMSGDATASIZE ";
    std::optional<std::string> lastGiven;  // the node holds the last value set
    // Each match overwrites lastGiven, so when MAXMSGDATASIZE is given more than once, only its
    // last value is checked.
    for (const auto& [name, value] : attributes) {
        if (brokersim::wide(name) == ostrevel::ATTRIBUTE_MAXMSGDATASIZE) lastGiven = value;
    }
    if (lastGiven) {
        const std::string why = heldOtherwise(*lastGiven);
        if (!why.empty()) {
            warnings.push_back(safeLine(prefix + "'" + *lastGiven + "' is held by the node as " +
                                        std::to_string(settings.capacity) + " (" + why + ")"));
        }
    }
    // Only the plan's cause is tested here; a negative capacity plans no buffer.
    if (workBuffer(settings).cause == ostrevel::ConversionCause::CapacityNegative) {
        warnings.push_back(prefix + "is " + std::to_string(settings.capacity) +
                           ": every message that needs converting goes to failure");
    }
    const std::size_t buffer = workBufferBytes(settings);
    // Above 32 MiB each converted message's buffer costs a fresh mapping.
    if (buffer > MAPPED_WORK_BUFFER_BYTES) {
        warnings.push_back(prefix + std::to_string(settings.capacity) + " gives work buffers of " +
                           std::to_string(buffer) +
                           " bytes, which the heap maps afresh for every converted message: "
                           "each costs far more; set the largest body expected");
    }
    // The product is taken in long double so that a large buffer times many jobs cannot overflow:
    // 64 MiB on 8 threads needs 512 MiB.
    const auto needed = static_cast<long double>(buffer) * jobs;
    // A memory size of 0, unknown, skips this warning.
    if (memoryBytes > 0 && needed > memoryBytes) {
        warnings.push_back(prefix + std::to_string(settings.capacity) + " on " +
                           plural(static_cast<std::size_t>(jobs), "thread") + " takes up to " +
                           formatted("%.0Lf", needed) +
                           " bytes of work buffers at once, more than this machine's " +
                           formatted("%.0Lf", memoryBytes) +
                           " bytes of memory: conversions may fail for want of it");
    }
    return warnings;
}

// The value comes straight from the platform layer, 0 when it cannot be told.
long double machineMemoryBytes() {
    return platform::physicalMemoryBytes();
}

}  // namespace host
