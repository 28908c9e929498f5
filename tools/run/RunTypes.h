// RunTypes.h - the run's own types, each a plain type that the run's modules hand one another:
// what a command was asked to do (CommandOptions), a message of the batch and where an unload
// file's message comes from, the rules' reason for it, what the plug-in did with it, and the two
// together.
#ifndef OSTREVEL_TOOLS_RUN_RUNTYPES_H
#define OSTREVEL_TOOLS_RUN_RUNTYPES_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BrokerSim.h"
#include "CommandOptions.h"
#include "files/InputFiles.h"
#include "unload/Mqiih.h"

namespace host {

// Where a message of an unload file comes from, and what of it goes back out with it.
struct UnloadOrigin {
    std::size_t file = 0;   // its file's place among the batch's FILEs, from 0
    std::size_t place = 0;  // its place in that file, from 1
    std::shared_ptr<const std::vector<std::string>> header;  // the file's header lines
    std::vector<std::string> mqmdLines;                      // its N and A lines, as read
    std::string msgIdHex;
    std::int32_t encoding = 0;
    std::int32_t ccsid = 0;
    std::vector<std::uint8_t> iihBytes;  // the MQIIH as read, when the data begins with one
    std::optional<Mqiih> iih;
};

// One message of the batch, before its body is read.
struct Entry {
    std::size_t index = 0;       // its place in the batch, from 0
    std::size_t outputUnit = 0;  // which output it goes to: its own, or its unload file's
    std::string name;            // as the user wrote it
    std::string path;            // what to read: a file, or "-" for standard input
    std::string where;           // "MANIFEST:LINE" for a manifest's message, else empty
    std::string mqmdFormat;
    std::optional<std::string> iihFormat;
    std::string outputName;                         // its path below DIR/TERMINAL/ with --output
    std::optional<std::vector<std::uint8_t>> body;  // already read (an unload's message)
    std::string iihProblem;  // MQIMS data that does not begin with a valid MQIIH: why
    std::shared_ptr<const UnloadOrigin> unload;
};

// Why a message goes where it goes, one code each; the table of them, with their names and
// labels, is Reasons.h's.
enum class ReasonCode;

// What the rules say of one message.
struct Reason {
    ReasonCode code;
    std::string text;                // the reason in words, with the sizes and offsets that matter
    bool toOut;                      // the terminal the rules imply: "out", else "failure"
    bool converted;                  // the rules imply a converted (new) message
    std::uint64_t outputDigest = 0;  // converted: digest of the body the rules produce
    std::uint64_t outputBytes = 0;   // converted: its size
};

// What the plug-in did with one message, as the simulated broker recorded it.
struct Observed {
    std::optional<std::string> terminal;  // none: the message went nowhere
    bool converted = false;
    std::vector<std::uint8_t> sentBody;
    std::optional<brokersim::LogRecord> log;
};

// One message of a window, once the node has had it.
struct WindowMessage {
    Entry entry;
    Reason reason;
    std::uint64_t inputBytes = 0;
    Observed observed;
    std::vector<std::uint8_t> inputBody;  // the body the node received, when kept for a view
};

}  // namespace host

#endif  // OSTREVEL_TOOLS_RUN_RUNTYPES_H
