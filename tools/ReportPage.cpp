// ReportPage.cpp - the report page: the template's parts, with the run's facts, each message's
// JSON object and segment map, and the counts written between them.
#include "ReportPage.h"

#include <nlohmann/json.hpp>

#include <ctime>
#include <string_view>

#include "BrokerSim.h"
#include "NodeNames.h"
#include "ReportTemplate.h"
#include "common/ExitCodes.h"
#include "common/TerminalNames.h"
#include "files/NewFiles.h"
#include "files/StageLayout.h"
#include "platform/Files.h"
#include "run/PluginVersion.h"
#include "unload/CodePage.h"
#include "unload/Mqiih.h"

namespace host {
namespace {

using Json = nlohmann::ordered_json;

// The page's text is written in pieces of about this size.
constexpr std::size_t WRITE_BYTES = std::size_t{64} * 1024;

// Where the template takes the data, in this order, each once.
constexpr std::string_view RUN_MARK = "{{RUN}}";
constexpr std::string_view MESSAGES_MARK = "{{MESSAGES}}";
constexpr std::string_view SUMMARY_MARK = "{{SUMMARY}}";

// The template cut at its marks: before the run, before the messages, before the summary, and
// the rest.
struct TemplateParts {
    std::string_view head, afterRun, afterMessages, tail;
};

TemplateParts templateParts() {
    const std::string_view page = REPORT_TEMPLATE;
    const std::size_t run = page.find(RUN_MARK);
    const std::size_t messages = page.find(MESSAGES_MARK);
    const std::size_t summary = page.find(SUMMARY_MARK);
    // The template is the tool's own: a mark missing or out of order is a fault of the build.
    if (run == std::string_view::npos || messages == std::string_view::npos ||
        summary == std::string_view::npos || !(run < messages && messages < summary)) {
        throw HostError("the report page's template lacks its data marks");
    }
    return TemplateParts{
        page.substr(0, run), page.substr(run + RUN_MARK.size(), messages - run - RUN_MARK.size()),
        page.substr(messages + MESSAGES_MARK.size(), summary - messages - MESSAGES_MARK.size()),
        page.substr(summary + SUMMARY_MARK.size())};
}

std::string dumped(const Json& json) {
    // Bytes that are not UTF-8 become U+FFFD, as in --json.
    return scriptSafe(json.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::string nowUtc() {
    std::tm parts{};
    char text[32] = "";
    if (platform::utcParts(std::time(nullptr), parts)) {
        (void)std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);  // fits
    }
    return text;
}

// The run's facts, shown at the top: what ran, on what, with which settings, when; and the
// words of the summary's labels, from the table's own.
Json runFacts(const RunOptions& options, const NodeSettings& settings,
              const std::string& pluginPath) {
    Json facts;
    facts["tool"] = std::string(TOOL_NAME) + " " + OSTREVEL_VERSION;
    facts["plugin"] = pluginVersion(pluginPath);
    facts["date"] = nowUtc();
    facts["attributes"] =
        Json::array({Json::array({brokersim::narrow(ostrevel::ATTRIBUTE_MSGTYPES),
                                  brokersim::narrow(settings.msgtypes)}),
                     Json::array({brokersim::narrow(ostrevel::ATTRIBUTE_DIRECTION),
                                  brokersim::narrow(settings.direction)}),
                     Json::array({brokersim::narrow(ostrevel::ATTRIBUTE_MAXMSGDATASIZE),
                                  std::to_string(settings.capacity)})});
    Json inputs = Json::array();
    if (options.manifest) inputs.push_back("--manifest " + *options.manifest);
    for (const std::string& file : options.files) inputs.push_back(file);
    facts["inputs"] = inputs;
    facts["output"] = options.output ? Json(*options.output) : Json(nullptr);
    // What a conversion does on this node, as the library decodes DIRECTION.
    facts["wraps"] = settings.policy.direction == ostrevel::Direction::ToIms;
    Json labels = Json::array();
    for (const ReasonInfo& reason : REASONS) {
        labels.push_back(Json::array({reason.name, reasonLabel(reason.code, settings)}));
    }
    facts["reasons"] = labels;
    facts["disagreeing"] = DISAGREEING_LABEL;
    return facts;
}

Json byReason(const std::array<std::size_t, REASON_CODES>& counts, std::size_t disagreeing) {
    Json reasons = Json::object();
    for (const ReasonInfo& reason : REASONS) {
        const std::size_t count = counts[static_cast<std::size_t>(reason.code)];
        if (count != 0) reasons[reason.name] = count;
    }
    if (disagreeing != 0) reasons["disagreeing"] = disagreeing;
    return reasons;
}

}  // namespace

std::string scriptSafe(const std::string& text) {
    if (text.find('<') == std::string::npos) return text;  // as most are
    std::string safe;
    safe.reserve(text.size() + 16);
    for (const char c : text) {
        if (c == '<') {
            safe += "\\u003c";
        } else {
            safe += c;
        }
    }
    return safe;
}

std::string segmentMapJson(const SegmentMap& map, const char* of) {
    // Written directly, not through a JSON tree: a map is most of a message's data, and the
    // page must cost the run little.
    std::string json;
    json.reserve(64 + map.segments.size() * 56);
    json += "{\"of\":";
    appendJsonText(json, of);
    json += ",\"bytes\":" + std::to_string(map.bodyBytes) + ",\"segments\":[";
    for (const MappedSegment& segment : map.segments) {
        if (&segment != map.segments.data()) json += ',';
        json += '[';
        json += std::to_string(segment.offset);
        json += ',';
        json += std::to_string(segment.ll);
        json += ',';
        appendJsonText(json, segment.zzHex);
        json += ',';
        appendJsonText(json, segment.firstHex);
        json += ',';
        appendJsonText(json, segment.firstText);
        json += ']';
    }
    json += "],\"more\":" + std::to_string(map.more) + ",\"broken\":";
    if (map.broken) {
        json += "{\"offset\":" + std::to_string(map.broken->offset) + ",\"why\":";
        appendJsonText(json, map.broken->why);
        json += ",\"bytes\":";
        appendJsonText(json, map.broken->bytesHex);
        json += ",\"hint\":";
        appendJsonText(json, map.broken->hint);
        json += '}';
    } else {
        json += "null";
    }
    return json + '}';
}

void appendJsonText(std::string& json, std::string_view text) {
    json += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (byte < 0x20 || c == '<') {  // '<' escaped, as scriptSafe does
            static constexpr char DIGITS[] = "0123456789abcdef";
            json += "\\u00";
            json += DIGITS[byte >> 4U];
            json += DIGITS[byte & 0xFU];
        } else {
            json += c;
        }
    }
    json += '"';
}

ReportPage::ReportPage(OutputStage& stage, const RunOptions& options, const NodeSettings& settings,
                       const std::string& pluginPath)
    : stage_(stage), settings_(settings) {
    const TemplateParts parts = templateParts();
    file_ = std::make_unique<OutputFile>(stage.place(REPORT_NAME));
    file_->write(std::string(parts.head) + dumped(runFacts(options, settings, pluginPath)) +
                 std::string(parts.afterRun));
}

ReportPage::~ReportPage() = default;

const std::array<char, 256>& ReportPage::characters(const Entry& entry) {
    // The text column as inspect shows it: the message's code page, a bare body as ASCII.
    const std::int32_t ccsid = entry.unload ? entry.unload->ccsid : -1;
    auto known = characters_.find(ccsid);
    if (known == characters_.end()) {
        known = characters_
                    .emplace(ccsid, entry.unload ? printableCharacters(ccsid) : asciiCharacters())
                    .first;
    }
    return known->second;
}

void ReportPage::add(const Row& row, const std::vector<std::uint8_t>& inputBody) {
    std::string& text = buffer_;
    if (!first_) text += ',';
    first_ = false;
    text += "{\"json\":";
    text += scriptSafe(RunReport::messageJson(row));
    text += ",\"map\":";
    const Entry& entry = row.entry;
    const std::optional<std::int32_t> encoding =
        entry.unload ? std::optional<std::int32_t>(entry.unload->encoding) : std::nullopt;
    if (settings_.policy.direction == ostrevel::Direction::ToIms) {
        // A wrap: the one segment the node made, when it made one.
        text += row.observed.converted && row.observed.terminal
                    ? segmentMapJson(
                          mapSegments(row.observed.sentBody, characters(entry), encoding), "output")
                    : "null";
    } else {
        // A strip: the body as it came, when its Format says IMS (as inspect shows it).
        text += isImsFormat(entry.mqmdFormat)
                    ? segmentMapJson(mapSegments(inputBody, characters(entry), encoding), "input")
                    : "null";
    }
    if (!entry.unload) {
        // --json gives an unload message's Formats; a body's are the run's or its manifest's.
        text += ",\"formats\":" +
                dumped(Json::array(
                    {entry.mqmdFormat, entry.iihFormat ? Json(*entry.iihFormat) : Json(nullptr)}));
    }
    text += '}';
    if (text.size() >= WRITE_BYTES) {
        file_->write(text);
        text.clear();
    }
}

void ReportPage::finish(const RunTally& tally) {
    const TemplateParts parts = templateParts();
    Json routes;
    routes[TERMINAL_OUT_NAME] = byReason(tally.outReasons, tally.outDisagreeing);
    routes[TERMINAL_FAILURE_NAME] = byReason(tally.failureReasons, tally.failureDisagreeing);
    routes["nowhere"] = byReason(tally.nowhereReasons, tally.nowhereDisagreeing);
    file_->write(buffer_ + std::string(parts.afterMessages) +
                 "{\"json\":" + scriptSafe(RunReport::summaryJson(tally)) +
                 ",\"byRoute\":" + dumped(routes) + "}" + std::string(parts.tail));
    const FileDigest digest = file_->close();
    file_.reset();
    stage_.wrote(REPORT_NAME, digest);
}

}  // namespace host
