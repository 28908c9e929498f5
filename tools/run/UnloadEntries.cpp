// UnloadEntries.cpp - an unload file's messages as the batch's entries, each MQIIH read from
// its data in the message's code page; and an unload file checked whole the same way.
#include "UnloadEntries.h"

#include "Classification.h"
#include "common/DisplayText.h"
#include "common/ExitCodes.h"
#include "unload/Mqiih.h"

namespace host {

namespace {

// The MQIIH at the start of a message's data, when its MQMD Format names one (nothing
// otherwise). Reads no more than the first MQIIH_LENGTH bytes of the data. Throws HostError
// for an MQIIH in a code page the system does not know.
std::optional<MqiihReading> unloadMqiih(const std::string& path, const UnloadMessage& message) {
    if (!namesMqiih(message.format)) return std::nullopt;
    std::optional<MqiihReading> reading = readMqiih(message.data, message.encoding, message.ccsid);
    if (!reading) {
        throw HostError(lineOf(path, message.line) + ": CCSID " + std::to_string(message.ccsid) +
                        " of an MQIIH is a code page this system does not know");
    }
    return reading;
}

}  // namespace

std::optional<FileState> checkUnloadFile(const std::string& path, std::size_t maxInput,
                                         std::size_t& messages) {
    UnloadReader check(path, maxInput, std::nullopt, MQIIH_LENGTH);
    while (const std::optional<UnloadMessage> message = check.next()) {
        (void)unloadMqiih(path, *message);
        ++messages;
    }
    return check.openedState();
}

Entry unloadEntry(const std::string& path, std::size_t file, UnloadMessage message,
                  std::shared_ptr<const std::vector<std::string>> header) {
    auto origin = std::make_shared<UnloadOrigin>();
    origin->file = file;
    origin->place = message.place;
    origin->header = std::move(header);
    origin->mqmdLines = std::move(message.mqmdLines);
    origin->msgIdHex = message.msgIdHex;
    origin->encoding = message.encoding;
    origin->ccsid = message.ccsid;
    Entry entry;
    entry.outputUnit = file;
    entry.name = path + "#" + std::to_string(message.place);
    entry.path = path;
    entry.where = lineOf(path, message.line);
    entry.mqmdFormat = message.format;
    if (const std::optional<MqiihReading> reading = unloadMqiih(path, message)) {
        if (reading->header) {
            origin->iih = reading->header;
            entry.iihFormat = reading->header->format;
            const auto length = static_cast<std::ptrdiff_t>(reading->header->strucLength);
            origin->iihBytes.assign(message.data.begin(), message.data.begin() + length);
            message.data.erase(message.data.begin(), message.data.begin() + length);
        } else {
            entry.iihProblem = reading->problem;
        }
    }
    entry.body = std::move(message.data);
    entry.unload = std::move(origin);
    return entry;
}

}  // namespace host
