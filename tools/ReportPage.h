// ReportPage.h - the page `run --output DIR --report` writes as DIR/report.html: one
// self-contained HTML file (its styles and script inline, nothing fetched) that shows the run,
// its counts by route and reason, every message, and each IMS body's segments. Printing only:
// its data is the run's own records, each message the very JSON object --json prints, with the
// segment map the library's walk gives; the page's template is tools/page/report-template.html.
#ifndef OSTREVEL_TOOLS_REPORTPAGE_H
#define OSTREVEL_TOOLS_REPORTPAGE_H

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "RunReport.h"
#include "files/OutputStage.h"
#include "run/NodeSettings.h"
#include "run/RunTypes.h"
#include "run/SegmentMap.h"

namespace host {

class OutputFile;

// `text` made safe inside an HTML script block: every '<' as the JSON escape \u003c, so that
// no "</script>" or "<!--" in a name can end or change the block. For JSON text, whose '<' can
// stand only inside strings.
std::string scriptSafe(const std::string& text);

// Appends `text` to `json` as a JSON string, safe inside a script block as scriptSafe makes it.
// For the tool's own ASCII texts (a map's hex, text column and words).
void appendJsonText(std::string& json, std::string_view text);

// A segment map as the page's data: {"of", "bytes", "segments": [[offset, LL, ZZ, first bytes
// in hex, as text], ...], "more", "broken": {"offset", "why", "bytes", "hint"} or null}.
std::string segmentMapJson(const SegmentMap& map, const char* of);

// The page, written into the staging folder as the run goes, a message at a time, so that it
// holds no more than a message's data in memory; recorded in the stage when finished. One not
// finished is removed when it goes.
class ReportPage {
public:
    // Creates DIR/report.html in `stage` and writes the page's head and the run's facts. Throws
    // HostError naming the file and the reason.
    ReportPage(OutputStage& stage, const RunOptions& options, const NodeSettings& settings,
               const std::string& pluginPath);
    ~ReportPage();
    ReportPage(const ReportPage&) = delete;
    ReportPage& operator=(const ReportPage&) = delete;
    ReportPage(ReportPage&&) = delete;
    ReportPage& operator=(ReportPage&&) = delete;

    // Adds one message: its --json object and, for an IMS body, its segment map (a strip's
    // input, `inputBody`; a wrap's output, the body the node sent).
    void add(const Row& row, const std::vector<std::uint8_t>& inputBody);
    // Writes the counts and the rest of the page, closes it, checked, and records it.
    void finish(const RunTally& tally);

private:
    const std::array<char, 256>& characters(const Entry& entry);

    OutputStage& stage_;
    const NodeSettings& settings_;
    std::unique_ptr<OutputFile> file_;
    bool first_ = true;
    std::string buffer_;                                        // messages not yet written
    std::map<std::int32_t, std::array<char, 256>> characters_;  // by CCSID, made once each
};

}  // namespace host

#endif  // OSTREVEL_TOOLS_REPORTPAGE_H
