// FuzzUnload.cpp - arbitrary bytes read as a queue unload file: every file is either read
// whole or refused with one HostError (no crash, no other exception, nothing read outside a
// buffer); reading every line through the reader's line-by-line steps reads it as the reading
// of X runs does (the same refusal, or the same messages); the check that keeps only the start
// of each message reads it alike; and what was read, written back as the tool writes it, reads
// again as the same header and the same messages.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/ExitCodes.h"
#include "unload/UnloadReader.h"
#include "unload/UnloadWriter.h"

namespace {

struct Unload {
    std::vector<std::string> header;
    std::vector<host::UnloadMessage> messages;
    std::string refusal;  // the HostError's text, for a file refused
};

constexpr std::size_t KEPT_IN_A_CHECK = 84;  // as the tool's check keeps, for an MQIIH

// How a reading takes runs of X lines.
enum class Runs { Taken, LineByLine };

// Reads `text` as an unload file, through a file descriptor as the tool reads files, keeping
// `kept` bytes of each message's data.
Unload read(const std::string& text, std::size_t kept = SIZE_MAX, Runs runs = Runs::Taken) {
    const int fd = memfd_create("unload", 0);
    if (fd < 0) std::abort();
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put <= 0) std::abort();
        done += static_cast<std::size_t>(put);
    }
    Unload unload;
    try {
        host::UnloadReader reader("/proc/self/fd/" + std::to_string(fd), std::size_t{1} << 20,
                                  std::nullopt, kept);
        if (runs == Runs::LineByLine) reader.readLineByLine();
        while (std::optional<host::UnloadMessage> message = reader.next()) {
            unload.messages.push_back(std::move(*message));
        }
        unload.header = reader.header();
    } catch (const host::HostError& error) {
        unload.refusal = error.what();
        unload.refusal = unload.refusal.substr(unload.refusal.find(':'));  // without the name
    }
    close(fd);
    return unload;
}

// The file the tool writes for these messages.
std::string written(const Unload& unload) {
    std::string text = host::headerText(unload.header);
    for (const host::UnloadMessage& message : unload.messages) {
        text += host::messageText(message.mqmdLines, message.data);
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1U << 20) return 0;
    const std::string text(data, data + size);
    const Unload first = read(text);
    const Unload byLine = read(text, SIZE_MAX, Runs::LineByLine);
    if (byLine.refusal != first.refusal || byLine.header != first.header ||
        byLine.messages.size() != first.messages.size()) {
        std::abort();
    }
    for (std::size_t i = 0; i < first.messages.size(); ++i) {
        const host::UnloadMessage& a = first.messages[i];
        const host::UnloadMessage& l = byLine.messages[i];
        if (a.line != l.line || a.place != l.place || a.mqmdLines != l.mqmdLines ||
            a.data != l.data || a.dataBytes != l.dataBytes || a.format != l.format) {
            std::abort();
        }
    }
    const Unload check = read(text, KEPT_IN_A_CHECK);
    if (check.refusal != first.refusal || check.messages.size() != first.messages.size()) {
        std::abort();
    }
    for (std::size_t i = 0; i < check.messages.size(); ++i) {
        const host::UnloadMessage& a = first.messages[i];
        const host::UnloadMessage& c = check.messages[i];
        if (c.line != a.line || c.dataBytes != a.data.size() || a.dataBytes != a.data.size() ||
            c.data.size() != std::min(a.data.size(), KEPT_IN_A_CHECK) ||
            !std::equal(c.data.begin(), c.data.end(), a.data.begin()) || c.format != a.format) {
            std::abort();
        }
    }
    if (!first.refusal.empty()) return 0;
    const Unload again = read(written(first));
    if (!again.refusal.empty() || again.header != first.header ||
        again.messages.size() != first.messages.size()) {
        std::abort();
    }
    for (std::size_t i = 0; i < first.messages.size(); ++i) {
        const host::UnloadMessage& a = first.messages[i];
        const host::UnloadMessage& b = again.messages[i];
        if (a.mqmdLines != b.mqmdLines || a.data != b.data || a.format != b.format ||
            a.encoding != b.encoding || a.ccsid != b.ccsid || a.place != b.place ||
            a.msgIdHex != b.msgIdHex || a.format.size() != 8) {
            std::abort();
        }
    }
    return 0;
}
