// InspectCommand.cpp - `ostrevel-host inspect`: the segments of a framed body, or with --unload
// of each message of a queue unload file with its headers, by the same rule the node strips them
// with.
#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <new>
#include <optional>

#include "Classification.h"
#include "Commands.h"
#include "common/DisplayText.h"
#include "common/Hex.h"
#include "files/InputFiles.h"
#include "files/StandardStreams.h"
#include "files/TwoPassInput.h"
#include "run/Batch.h"
#include "run/Reasons.h"
#include "run/SegmentMap.h"
#include "run/UnloadEntries.h"
#include "unload/CodePage.h"
#include "unload/UnloadReader.h"

namespace host {
namespace {

// Data bytes shown per segment without --hex: as many as the report page's maps show.
constexpr std::size_t FIRST_BYTES = MAP_FIRST_BYTES;
constexpr std::size_t HEX_LINE = 16;
constexpr int HEX_COLUMN_FIRST = 3 * static_cast<int>(FIRST_BYTES) - 1;
constexpr int HEX_COLUMN_FULL = 3 * static_cast<int>(HEX_LINE) - 1;

std::string hex(const std::uint8_t* bytes, std::size_t count) {
    return hexText(bytes, count, HexCase::Upper, ' ');
}

// The text column: each byte as the printable character it is in the message's code page, or
// '.'; a bare body's bytes are taken as ASCII.
using Characters = std::array<char, 256>;

std::string text(const std::uint8_t* bytes, std::size_t count, const Characters& characters) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(characters[bytes[i]]);
    return out;
}

// Lists the segments of `body` (the table, then "valid" or the first fault and, when the
// prefixes frame with LL read little-endian, that hint with `encoding`). True when valid.
bool listSegments(const std::vector<std::uint8_t>& body, bool fullHex,
                  const std::optional<std::int32_t>& encoding, const Characters& characters) {
    writeTo(stdout,
            formatted("%8s  %5s  %5s  %6s  %s\n", "offset", "LL", "ZZ", "data", "first bytes"));
    std::int64_t dataBytes = 0;
    const ostrevel::FramingResult walked = ostrevel::walkSegments(
        body.data(), static_cast<std::int32_t>(body.size()),
        [&](std::int32_t offset, std::int32_t dataLength) {
            const std::uint8_t* prefix = body.data() + offset;
            const std::uint8_t* data = prefix + ostrevel::SEGMENT_PREFIX_BYTES;
            const auto length = static_cast<std::size_t>(dataLength);
            const std::size_t shown =
                fullHex ? std::min(length, HEX_LINE) : std::min(length, FIRST_BYTES);
            const int hexWidth = fullHex ? HEX_COLUMN_FULL : HEX_COLUMN_FIRST;
            writeTo(stdout,
                    formatted("%8d  %5d  %5s  %6d  %-*s  |%s|%s\n", offset,
                              dataLength + ostrevel::SEGMENT_PREFIX_BYTES,
                              hex(prefix + 2, 2).c_str(), dataLength, hexWidth,
                              hex(data, shown).c_str(), text(data, shown, characters).c_str(),
                              !fullHex && length > shown ? " ..." : ""));
            for (std::size_t line = HEX_LINE; fullHex && line < length; line += HEX_LINE) {
                const std::size_t count = std::min(HEX_LINE, length - line);
                writeTo(stdout, formatted("%8s  %5s  %5s  %6s  %-47s  |%s|\n", "", "", "", "",
                                          hex(data + line, count).c_str(),
                                          text(data + line, count, characters).c_str()));
            }
            dataBytes += dataLength;
        });
    if (walked.status != ostrevel::FramingStatus::Ok) {
        writeTo(stdout, formatted("invalid at offset %d: %s\n", walked.errorOffset,
                                  ostrevel::framingStatusText(walked.status)));
        const std::string hint = littleEndianHint(body, encoding);
        if (!hint.empty()) {
            writeTo(stdout,
                    "hint: the prefixes frame the body exactly with LL read "
                    "little-endian (" +
                        hint + ")\n");
        }
        writeTo(stdout, "the node sends such a body unchanged to \"failure\"\n");
        return false;
    }
    writeTo(stdout, "valid: " + plural(static_cast<std::size_t>(walked.segments), "segment") +
                        ", " + plural(static_cast<std::size_t>(dataBytes), "data byte") + "\n");
    return true;
}

// `inspect --unload`: each message's place, MQMD fields, MQIIH and body segments. Valid when
// every body is. A file that can be read twice is checked whole first, so that a bad message
// is refused before anything is shown; a pipe is read once.
bool inspectUnload(const InspectOptions& options) {
    const auto header = std::make_shared<const std::vector<std::string>>();
    std::optional<FileState> checked;
    if (readableTwice(options.file)) {
        std::size_t count = 0;
        checked = checkUnloadFile(options.file, options.maxInput, count);
    }
    UnloadReader reader(options.file, options.maxInput, checked);
    bool valid = true;
    std::size_t messages = 0;
    std::map<std::int32_t, Characters> characterTables;  // by CCSID, made once each
    while (std::optional<UnloadMessage> message = reader.next()) {
        const std::size_t line = message->line;
        const Entry entry = unloadEntry(options.file, 0, std::move(*message), header);
        const UnloadOrigin& o = *entry.unload;
        ++messages;
        writeTo(stdout, "message " + std::to_string(o.place) + " (line " + std::to_string(line) +
                            "): MsgId " + (o.msgIdHex.empty() ? "-" : quotedName(o.msgIdHex)) +
                            ", Format " + quotedName("'" + entry.mqmdFormat + "'") + ", Encoding " +
                            std::to_string(o.encoding) + ", CCSID " + std::to_string(o.ccsid) +
                            "\n");
        if (o.iih) {
            const Mqiih& h = *o.iih;
            auto field = [](const std::string& value) { return quotedName("'" + value + "'"); };
            writeTo(stdout, "MQIIH: Format " + field(h.format) + ", Flags " +
                                std::to_string(h.flags) + ", LTermOverride " +
                                field(h.ltermOverride) + ", MFSMapName " + field(h.mfsMapName) +
                                ", ReplyToFormat " + field(h.replyToFormat) + ", Authenticator " +
                                field(h.authenticator) + ", TranInstanceId " + h.tranInstanceIdHex +
                                ", TranState " + field(h.tranState) + ", CommitMode " +
                                field(h.commitMode) + ", SecurityScope " + field(h.securityScope) +
                                (h.formatExact ? std::string()
                                               : "\n  (the Format's bytes X'" + h.formatHex +
                                                     "' are not all text in CCSID " +
                                                     std::to_string(o.ccsid) + ")") +
                                "\n");
        } else if (!entry.iihProblem.empty()) {
            writeTo(stdout, "no MQIIH: " + entry.iihProblem + "\n");
        }
        if (isImsFormat(entry.mqmdFormat)) {
            writeTo(stdout, "body: " + plural(entry.body->size(), "byte") + "\n");
            auto known = characterTables.find(o.ccsid);
            if (known == characterTables.end()) {
                known = characterTables.emplace(o.ccsid, printableCharacters(o.ccsid)).first;
            }
            valid = listSegments(*entry.body, options.fullHex, o.encoding, known->second) && valid;
        } else {
            writeTo(stdout, "body: " + plural(entry.body->size(), "byte") +
                                ", not IMS: the node never frames or strips it\n");
        }
        writeTo(stdout, "\n");
    }
    writeTo(stdout,
            quotedName(inputName(options.file)) + ": " + plural(messages, "message") + "\n");
    return valid;
}

}  // namespace

int inspectCommand(const InspectOptions& options) {
    if (options.unload) {
        return inspectExitCode(inspectUnload(options));
    }
    const std::string& path = options.file;
    std::vector<std::uint8_t> body;
    try {
        body = readInput(path, options.maxInput);
    } catch (const std::bad_alloc&) {
        throw HostError("out of memory while reading " + quotedName(path));
    }
    writeTo(stdout, quotedName(inputName(path)) + ": " + plural(body.size(), "byte") + "\n");
    return inspectExitCode(listSegments(body, options.fullHex, std::nullopt, asciiCharacters()));
}

}  // namespace host
