// HostMain.cpp - ostrevel-host's entry point: guards the standard streams, parses the command
// line, runs the command, and ends every error as one line with exit code 2.
#include <cstdio>
#include <exception>
#include <new>

#include "CommandLine.h"
#include "common/DisplayText.h"
#include "files/StandardStreams.h"
#include "platform/Console.h"
#include "platform/Memory.h"

namespace host {
namespace {

int runCommandLine(const std::vector<std::string>& args, const char* argv0) {
    guardStandardStreams();
    platform::keepFreedMemory();
    const CommandLine line = parseCommandLine(args);
    const int code = line.execute(line, argv0);
    finishStandardOutput();  // a report that did not reach its reader is an error
    return code;
}

// The one line an error ends the tool with: after a progress bar's line, with every
// character that could move the terminal escaped.
void reportError(const std::string& what) noexcept {
    endOpenLine();
    try {
        // The last word: there is nowhere left to report a failed write of it.
        (void)std::fprintf(stderr, "%s: %s\n", TOOL_NAME, safeLine(what).c_str());
    } catch (...) {  // no memory even for the line: the reason alone
        (void)std::fprintf(stderr, "%s: %s\n", TOOL_NAME, what.c_str());
    }
}

}  // namespace
}  // namespace host

int main(int argc, char** argv) {
    try {
        return host::runCommandLine(host::platform::programArguments(argc, argv), argv[0]);
    } catch (const host::ClosedPipe&) {  // the run has unwound: what it staged is gone
        host::endOnClosedPipe();
    } catch (const host::Interrupted& stop) {  // unwound: the output folder is as it was
        host::reportError(stop.what());
        return stop.exitCode();
    } catch (const host::HostError& error) {
        host::reportError(error.what());
    } catch (const std::bad_alloc&) {
        host::reportError("out of memory");
    } catch (const std::exception& error) {  // nothing else is foreseen
        host::reportError(error.what());
    }
    return host::EXIT_ERROR;
}
