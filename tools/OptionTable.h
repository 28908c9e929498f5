// OptionTable.h - the options of each command of ostrevel-host, declared once to CLI11, which
// parses them and makes the help from the same declarations.
#ifndef OSTREVEL_TOOLS_OPTIONTABLE_H
#define OSTREVEL_TOOLS_OPTIONTABLE_H

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Commands.h"

namespace CLI {
class App;
}

namespace host {

// The command line being parsed, and the option values as CLI11 leaves them, before they are
// checked.
struct OptionValues {
    CommandLine line;
    std::optional<std::string> maxSize;
    std::optional<std::string> jobs;
    std::optional<std::string> maxInput;
    std::set<std::string> given;  // "command --option" for each option that takes one value
    // Each attribute set so far, and the option that set it.
    std::map<std::string, std::string> attributeSetBy;
    // The arguments after "--": FILEs, whatever they look like.
    std::vector<std::string> afterOptions;
};

// The bounds of run --jobs.
inline constexpr int MIN_JOBS = 1;
inline constexpr int MAX_JOBS = 256;

// The option that ends the options: every later argument is a FILE.
inline constexpr char END_OF_OPTIONS[] = "--";

// The refusal of an option given twice, the same for every option of every command, a flag as
// an option that takes a value: "COMMAND: OPTION is given twice".
HostError givenTwice(const std::string& command, const std::string& option);

// Declare each command's options, storing what they are given in `parse`.
void declareRun(CLI::App& run, OptionValues& parse);
void declareInspect(CLI::App& inspect, OptionValues& parse);

}  // namespace host

#endif  // OSTREVEL_TOOLS_OPTIONTABLE_H
