// PluginLoader.cpp - finds the plug-in, loads it as a broker does and creates its node.
#include "PluginLoader.h"

#include <filesystem>
#include <optional>

#include "BrokerSim.h"
#include "NodeContext.h"
#include "NodeNames.h"
#include "common/ExitCodes.h"
#include "platform/Files.h"
#include "platform/Library.h"

namespace host {
namespace {

// The one symbol the loader looks up; its address is called as a function taking nothing and
// returning the plug-in's BrokerFactory.
constexpr char EXPORT_NAME[] = "bipGetMessageflowNodeFactory";

// The node's attribute names as it lists them: "A, B, C and D".
std::string attributeNames(const LoadedNode& node) {
    std::vector<std::string> names;
    char16_t buffer[ostrevel::ATTRIBUTE_NAME_CHARS] = {};  // as attributeNameAt writes a name
    // Positions are asked for from 0 upward until attributeNameAt returns nonzero, so the list
    // holds every name the node gives before its first failure.
    for (std::int32_t position = 0;
         node.table->attributeNameAt(node.context, position, buffer) == 0; ++position) {
        // The last character is forced to a terminator so that narrow never reads past the buffer,
        // even when the plug-in filled it to the end.
        buffer[ostrevel::ATTRIBUTE_NAME_CHARS - 1] = u'\0';
        names.push_back(brokersim::narrow(buffer));
    }
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Names A, B and C give "A, B and C", one name gives just "A", and no names give the empty
        // text.
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    }
    return text;
}

}  // namespace

std::string defaultPluginPath(const char* argv0) {
    // The environment variable wins over every file beside the program, and its value is returned
    // without checking that it exists; loadNode does that check.
    if (std::optional<std::string> fromEnvironment =
            platform::environmentValue("OSTREVEL_PLUGIN")) {
        return *fromEnvironment;
    }
    const std::filesystem::path folder = platform::runningProgram(argv0).parent_path();
    const char* const file = platform::PLUGIN_FILE_NAME;
    const std::filesystem::path installed = folder / OSTREVEL_PLUGIN_DIR_FROM_BIN / file;
    // Tried in order: the installed location, the folder above the program, then the program's own
    // folder; the first that describeName finds is returned normalized.
    for (const auto& candidate : {installed, folder / ".." / file, folder / file}) {
        if (platform::describeName(platform::textOf(candidate))) {
            return platform::textOf(candidate.lexically_normal());
        }
    }
    // When no candidate exists, the installed path is given, so the error that follows names where
    // the plug-in was expected.
    return platform::textOf(installed.lexically_normal());
}

LoadedNode loadNode(const std::string& path, const Attributes& attributes) {
    // Checked before loading so that a missing file gets its own message and a hint, not the
    // loader's reason.
    if (!platform::describeName(path)) {
        throw HostError("cannot load plug-in " + path + ": no such file (give --plugin PATH)");
    }
    std::string reason;
    void* handle = platform::loadLibrary(path, reason);
    if (handle == nullptr) {
        throw HostError("cannot load plug-in " + path + ": " + reason);
    }
    void* symbol = platform::libraryFunction(handle, EXPORT_NAME);
    if (symbol == nullptr) {
        throw HostError(path + " is not an Ostrevel plug-in: it does not export " +
                        std::string(EXPORT_NAME));
    }
    const std::u16string className = ostrevel::NODE_CLASS_NAME;
    BrokerFactory* factory = reinterpret_cast<BrokerFactory* (*)()>(symbol)();
    LoadedNode node;
    node.path = path;
    // A null factory is reported just as a factory that does not define the class is.
    node.table = factory == nullptr ? nullptr : brokersim::definedTable(factory, className);
    if (node.table == nullptr) {
        throw HostError(path + " did not define the node class " + brokersim::narrow(className));
    }
    node.context = brokersim::createNode(*node.table, className).context;
    if (node.context == nullptr) {
        throw HostError("the plug-in could not create a node (out of memory)");
    }
    // Attributes are set one by one; the first the node rejects ends the load with a message
    // listing the names the node does know.
    for (const auto& [name, value] : attributes) {
        const std::u16string wideName = brokersim::wide(name);
        const std::u16string wideValue = brokersim::wide(value);
        if (node.table->setAttribute(node.context, wideName.c_str(), wideValue.c_str()) != 0) {
            throw HostError("unknown attribute " + name + " (the node has " + attributeNames(node) +
                            ")");
        }
    }
    return node;
}

}  // namespace host
