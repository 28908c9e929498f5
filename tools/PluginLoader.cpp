// PluginLoader.cpp - finds the plug-in, loads it as a broker does and creates its node; and
// reads the plug-in file's version mark.
#include "PluginLoader.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "BrokerSim.h"
#include "CheckedIo.h"
#include "NodeContext.h"
#include "NodeNames.h"
#include "Ostrevel.h"

namespace host {
namespace {

// The file name tried in each candidate folder that defaultPluginPath checks.
constexpr char PLUGIN_FILE[] = "libostrevel.so";
// The one symbol loadNode looks up in the loaded library; it is called as a function that takes
// nothing and returns the BrokerFactory pointer.
constexpr char EXPORT_NAME[] = "bipGetMessageflowNodeFactory";
constexpr std::size_t MAX_VERSION_CHARS = 40;  // a version mark is read no further

// The node's attribute names as it lists them: "A, B, C and D".
std::string attributeNames(const LoadedNode& node) {
    std::vector<std::string> names;
    char16_t buffer[ostrevel::ATTRIBUTE_NAME_CHARS] = {};  // as attributeNameAt writes a name
    // Positions are asked for from 0 upward until attributeNameAt returns nonzero, so the names
    // come out in the node's own order; the one buffer is reused for each name.
    for (std::int32_t position = 0;
         node.table->attributeNameAt(node.context, position, buffer) == 0; ++position) {
        // Forcing the last character to NUL means narrow stops inside the buffer even when a name
        // fills it.
        buffer[ostrevel::ATTRIBUTE_NAME_CHARS - 1] = u'\0';
        names.push_back(brokersim::narrow(buffer));
    }
    std::string text;
    // With names A, B and C: i=0 adds "", i=1 adds ", ", i=2 adds " and ", giving "A, B and C".
    // One name stands alone, and none gives "".
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    }
    return text;
}

}  // namespace

std::string defaultPluginPath(const char* argv0) {
    // The environment variable wins even when the file it names does not exist; loadNode then
    // reports that file.
    if (const char* fromEnvironment = std::getenv("OSTREVEL_PLUGIN")) {
        return fromEnvironment;
    }
    std::error_code error;
    // /proc/self/exe gives the running executable with links resolved; only when it cannot be read
    // is argv0 made absolute against the working folder.
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        self = std::filesystem::absolute(argv0, error);
    }
    const std::filesystem::path folder = self.parent_path();
    const std::filesystem::path installed = folder / OSTREVEL_PLUGIN_DIR_FROM_BIN / PLUGIN_FILE;
    // Candidates in order: the installed layout, the executable folder's parent, then the
    // executable's own folder. The first that exists wins, normalized so `..` is resolved in the
    // text.
    for (const auto& candidate : {installed, folder / ".." / PLUGIN_FILE, folder / PLUGIN_FILE}) {
        if (std::filesystem::exists(candidate, error)) {
            return candidate.lexically_normal().string();
        }
    }
    // When none exists, the installed path is returned, so the later "no such file" error names
    // where the plug-in was expected.
    return installed.lexically_normal().string();
}

LoadedNode loadNode(const std::string& path, const Attributes& attributes) {
    std::error_code error;
    // Checked before dlopen so that a missing file gets the --plugin hint rather than the loader's
    // text.
    if (!std::filesystem::exists(path, error)) {
        throw HostError("cannot load plug-in " + path + ": no such file (give --plugin PATH)");
    }
    // RTLD_LOCAL as a broker loads plug-ins: the plug-in sees the broker's functions, no
    // other plug-in sees the plug-in's.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        throw HostError("cannot load plug-in " + path + ": " +
                        (reason != nullptr ? reason : "not a loadable library"));
    }
    void* symbol = dlsym(handle, EXPORT_NAME);
    if (symbol == nullptr) {
        throw HostError(path + " is not an Ostrevel plug-in: it does not export " +
                        std::string(EXPORT_NAME));
    }
    const std::u16string className = ostrevel::NODE_CLASS_NAME;
    BrokerFactory* factory = reinterpret_cast<BrokerFactory* (*)()>(symbol)();
    LoadedNode node;
    // A null factory and a factory without the class end in the same error.
    node.table = factory == nullptr ? nullptr : brokersim::definedTable(factory, className);
    if (node.table == nullptr) {
        throw HostError(path + " did not define the node class " + brokersim::narrow(className));
    }
    node.context = brokersim::createNode(*node.table, className).context;
    if (node.context == nullptr) {
        throw HostError("the plug-in could not create a node (out of memory)");
    }
    // Each attribute is set by its UTF-16 name and value; the first one the node rejects throws,
    // listing the names the node reports.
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

// Returns display text in every case: the read error, the missing mark, or the path with the
// version.
std::string pluginVersion(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    try {
        bytes = readInput(path, DEFAULT_MAX_INPUT_BYTES);
    } catch (const HostError& error) {
        return error.what();
    }
    const std::string prefix = ostrevel::VERSION_MARK_PREFIX;
    // The first place the prefix appears in the file's raw bytes.
    const auto mark = std::search(bytes.begin(), bytes.end(), prefix.begin(), prefix.end());
    if (mark == bytes.end()) {
        return path + ": no version mark (not an Ostrevel plug-in, or one older than 0.1.0)";
    }
    std::string version;
    // Copies bytes after the prefix until a zero byte, the end of the file or MAX_VERSION_CHARS,
    // whichever comes first.
    for (auto c = mark + static_cast<std::ptrdiff_t>(prefix.size());
         c != bytes.end() && *c != 0 && version.size() < MAX_VERSION_CHARS; ++c) {
        version.push_back(static_cast<char>(*c));
    }
    return path + ", version " + version;
}

}  // namespace host
