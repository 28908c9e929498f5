// ReportPageTest.cpp - the report page's C++ side in-process: the segment map from the
// library's walk (segments, the cap, a broken prefix, the text column), the script blocks no
// name can end, and a whole page through the output stage: its data the very --json objects,
// recorded with the outputs, and gone when the run does not finish.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "ReportPage.h"
#include "files/OutputInventory.h"
#include "files/OutputStage.h"
#include "run/SegmentMap.h"
#include "unload/CodePage.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Json = nlohmann::json;

// A segment: LL, ZZ 00 00, then `data`.
Bytes segment(const std::string& data) {
    // The LL counts its own 4 bytes and is written high byte first. For example, "ab" gives 00 06
    // 00 00 61 62.
    const std::size_t ll = data.size() + 4;
    Bytes out{static_cast<std::uint8_t>(ll >> 8), static_cast<std::uint8_t>(ll & 0xFF), 0, 0};
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes joined(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Maps each body with ASCII text and MQMD Encoding 546. Each segment is checked by offset and LL,
// along with the count past the cap and the point where the body breaks, if it does.
TEST(SegmentMap, ShowsTheSegmentsTheLibraryWalksAndWhereABodyBreaks) {
    struct Case {
        const char* what;
        Bytes body;
        std::vector<std::pair<std::int32_t, std::int32_t>> segments;  // offset, LL
        std::size_t more;
        std::int32_t brokenAt;  // -1: not broken
        std::string brokenBytes;
    };
    // Each "ab" segment is 6 bytes. MAP_SEGMENTS + 3 of them fill the map, and 3 are left to be
    // counted in more.
    std::vector<Bytes> many;
    for (std::size_t k = 0; k < host::MAP_SEGMENTS + 3; ++k) many.push_back(segment("ab"));
    std::vector<std::pair<std::int32_t, std::int32_t>> capped;
    // The expected offsets are 0, 6, 12 and so on, each with LL 6.
    for (std::size_t k = 0; k < host::MAP_SEGMENTS; ++k) capped.emplace_back(6 * k, 6);
    // 19 'R' bytes give LL 23 at offset 0, and 16 'S' bytes give LL 20 at offset 23. After the
    // 6-byte "ok" segment, 7F FF (LL 32767) runs past the end at offset 6. 00 03 is below 4 at
    // offset 0. A single 00 byte left at offset 5 is shown alone.
    const Case cases[] = {
        {"two segments",
         joined({segment(std::string(19, 'R')), segment(std::string(16, 'S'))}),
         {{0, 23}, {23, 20}},
         0,
         -1,
         ""},
        {"an empty body", {}, {}, 0, -1, ""},
        {"an empty segment", segment(""), {{0, 4}}, 0, -1, ""},
        {"capped, the rest counted", joined(many), capped, 3, -1, ""},
        {"a prefix past the end",
         joined({segment("ok"), {0x7F, 0xFF, 0, 0, 1}}),
         {{0, 6}},
         0,
         6,
         "7F FF 00 00"},
        {"an LL below 4", {0x00, 0x03, 0x00, 0x00}, {}, 0, 0, "00 03 00 00"},
        {"a prefix cut short", joined({segment("x"), {0x00}}), {{0, 5}}, 0, 5, "00"},
    };
    for (const Case& c : cases) {
        const host::SegmentMap map = host::mapSegments(c.body, host::asciiCharacters(), 546);
        std::vector<std::pair<std::int32_t, std::int32_t>> seen;
        for (const host::MappedSegment& s : map.segments) seen.emplace_back(s.offset, s.ll);
        EXPECT_EQ(seen, c.segments) << c.what;
        EXPECT_EQ(map.more, c.more) << c.what;
        // bodyBytes is the whole body, even when the map is capped or the body breaks.
        EXPECT_EQ(map.bodyBytes, c.body.size()) << c.what;
        // This is an ASSERT, so broken-> is only read when the value is present.
        ASSERT_EQ(map.broken.has_value(), c.brokenAt >= 0) << c.what;
        if (map.broken) {
            EXPECT_EQ(map.broken->offset, c.brokenAt) << c.what;
            EXPECT_EQ(map.broken->bytesHex, c.brokenBytes) << c.what;
            EXPECT_FALSE(map.broken->why.empty()) << c.what;
        }
    }
}

TEST(SegmentMap, ShowsTheFirstBytesInTheBodysCodePage) {
    // Under an emulator whose C library has no code pages, EBCDIC is not text there.
    if (!host::knowsCcsid(500)) GTEST_SKIP() << "this system's iconv has no CCSID 500";
    // "HELLO, WORLD" in EBCDIC (CCSID 500), 12 data bytes: 8 shown.
    const Bytes ebcdic{0xC8, 0xC5, 0xD3, 0xD3, 0xD6, 0x6B, 0x40, 0xE6, 0xD6, 0xD9, 0xD3, 0xC4};
    // LL 00 10 is 16, that is 4 + 12 data bytes, with ZZ 01 02.
    const Bytes body = joined({{0x00, 0x10, 0x01, 0x02}, ebcdic});
    const host::SegmentMap map = host::mapSegments(body, host::printableCharacters(500), {});
    ASSERT_EQ(map.segments.size(), 1U);
    EXPECT_EQ(map.segments[0].zzHex, "01 02");
    // Only the first 8 of the 12 data bytes are shown, in hex and as text in CCSID 500.
    EXPECT_EQ(map.segments[0].firstHex, "C8 C5 D3 D3 D6 6B 40 E6");
    EXPECT_EQ(map.segments[0].firstText, "HELLO, W");
    // The little-endian hint, as the reason gives it.
    const Bytes little{0x06, 0x00, 0x00, 0x00, 'a', 'b'};
    const host::SegmentMap hinted = host::mapSegments(little, host::asciiCharacters(), 546);
    ASSERT_TRUE(hinted.broken.has_value());
    EXPECT_NE(hinted.broken->hint.find("little-endian"), std::string::npos) << hinted.broken->hint;
}

TEST(ReportPage, NoNameCanEndAScriptBlock) {
    const std::string json = Json{{"input", "</script><!--<x>"}}.dump();
    // The result has no '<' yet parses to the same JSON, so the character is escaped inside the
    // strings, not dropped.
    const std::string safe = host::scriptSafe(json);
    EXPECT_EQ(safe.find('<'), std::string::npos) << safe;
    EXPECT_EQ(Json::parse(safe), Json::parse(json));
    // The map's own texts, written without a JSON tree, read back as they were.
    for (const std::string& text :
         std::vector<std::string>{"plain", "a\"b\\c", std::string("\x01\n\t\0", 4), "</script>"}) {
        std::string written;
        // The text is written as a JSON string by hand. It must escape quotes, backslashes,
        // control characters and NUL, and must never emit '<', as the checks below require.
        host::appendJsonText(written, text);
        EXPECT_EQ(written.find('<'), std::string::npos) << written;
        EXPECT_EQ(Json::parse(written), text) << written;
    }
}

std::string slurp(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    // istreambuf_iterator reads raw bytes, whitespace included.
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

// The JSON in the page's script block `id`.
Json block(const std::string& page, const std::string& id) {
    const std::string open = "<script type=\"application/json\" id=\"" + id + "\">";
    const std::size_t from = page.find(open);
    EXPECT_NE(from, std::string::npos) << id;
    const std::size_t start = from + open.size();
    // The block ends at the next "</script>". Escaped names cannot contain one, so that tag is the
    // block's own.
    return Json::parse(page.substr(start, page.find("</script>", start) - start));
}

class ReportPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A random suffix keeps concurrent runs apart; any leftover directory is removed first.
        root = fs::path(::testing::TempDir()) /
               ("report-page-test-" + std::to_string(std::random_device{}()));
        fs::remove_all(root);
        fs::create_directories(root);
        // Only root is created; the test later finds files under dir, which the stage made.
        dir = (root / "dir").string();
        settings.policy.direction = ostrevel::Direction::FromIms;
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
    std::string dir;
    host::RunOptions options;
    host::NodeSettings settings;
};

TEST_F(ReportPageTest, APageHoldsTheJsonObjectsAndIsCommittedWithTheOutputs) {
    // The framed body is 23 + 20 = 43 bytes and holds 35 data bytes, the two sizes given in the
    // first row.
    const Bytes framed = joined({segment(std::string(19, 'R')), segment(std::string(16, 'S'))});
    host::Entry ims;
    // A name built to close the script block and open a new one. The count of closing tags below
    // shows it could not.
    ims.name = "</script><script>alert(1)</script>";
    ims.mqmdFormat = "MQIMSVS ";
    host::Entry plain;
    plain.name = "plain.txt";
    plain.mqmdFormat = "MQSTR   ";
    host::Observed stripped;
    stripped.terminal = "out";
    stripped.converted = true;
    stripped.sentBody = Bytes(35, 'R');
    host::Observed forwarded;
    forwarded.terminal = "out";
    const host::Row rows[] = {
        {ims, stripped, host::ReasonCode::Converted, "2 segments stripped", true, {}, 43, 35},
        {plain, forwarded, host::ReasonCode::ForwardedNotIms, "not IMS", true, {}, 5, 5}};
    host::RunTally tally;
    {
        host::OutputStage stage(dir, false);
        host::ReportPage page(stage, options, settings, "no-such-plugin");
        page.add(rows[0], framed);
        page.add(rows[1], Bytes(5, 'p'));
        for (const host::Row& row : rows) tally.count(row);
        // finish comes before commit; a page that is never finished is not written, as the last
        // test shows.
        page.finish(tally);
        stage.commit();
    }
    const std::string text = slurp(fs::path(dir) / "report.html");
    // Four script blocks, each ended by its own closing tag alone.
    std::size_t closings = 0;
    for (std::size_t at = text.find("</script>"); at != std::string::npos;
         at = text.find("</script>", at + 1)) {
        ++closings;
    }
    // Four closing tags: each block's own, and none from the hostile name.
    EXPECT_EQ(closings, 4U);
    const Json messages = block(text, "message-data");
    ASSERT_EQ(messages.size(), 2U);
    for (std::size_t i = 0; i < 2; ++i) {
        // Each message's data is the same object that RunReport::messageJson gives for --json.
        EXPECT_EQ(messages[i]["json"], Json::parse(host::RunReport::messageJson(rows[i]))) << i;
    }
    // Under FROMIMS the input is mapped; its second segment starts at offset 23 with LL 20.
    EXPECT_EQ(messages[0]["map"]["of"], "input");
    EXPECT_EQ(messages[0]["map"]["segments"][1][0], 23);
    EXPECT_EQ(messages[0]["map"]["segments"][1][1], 20);
    EXPECT_TRUE(messages[1]["map"].is_null());  // not IMS: no map
    EXPECT_EQ(messages[1]["formats"][0], "MQSTR   ");
    const Json summary = block(text, "summary-data");
    EXPECT_EQ(summary["json"], Json::parse(host::RunReport::summaryJson(tally)));
    // The summary counts messages by terminal and then by reason code.
    EXPECT_EQ(summary["byRoute"]["out"]["converted"], 1);
    EXPECT_EQ(summary["byRoute"]["out"]["forwarded-not-ims"], 1);
    // Listed in the marker, as every output the run writes.
    const host::Inventory record =
        host::readInventory(fs::path(dir) / host::OUTPUT_MARKER_NAME, "m");
    ASSERT_EQ(record.count("report.html"), 1U);
    // The marker lists report.html with its size in bytes, like every other output.
    EXPECT_EQ(record.at("report.html").digest.size, text.size());
}

TEST_F(ReportPageTest, AWrapsMapIsTheSegmentTheNodeMade) {
    // Under TOIMS the map shows the output body, the segment the node made.
    settings.policy.direction = ostrevel::Direction::ToIms;
    host::Entry entry;
    entry.name = "order.txt";
    entry.mqmdFormat = "MQIMSVS ";
    host::Observed wrapped;
    wrapped.terminal = "out";
    wrapped.converted = true;
    // segment("ORDER") is LL 9: 00 09 00 00 followed by the five letters.
    wrapped.sentBody = segment("ORDER");
    const host::Row row{entry, wrapped, host::ReasonCode::Converted, "LL 9", true, {}, 5, 9};
    {
        host::OutputStage stage(dir, false);
        host::ReportPage page(stage, options, settings, "no-such-plugin");
        page.add(row, Bytes{'O', 'R', 'D', 'E', 'R'});
        page.finish(host::RunTally{});
        stage.commit();
    }
    const Json map = block(slurp(fs::path(dir) / "report.html"), "message-data")[0]["map"];
    EXPECT_EQ(map["of"], "output");
    // Each entry lists the offset, the LL, the ZZ bytes, the first data bytes in hex, and the
    // text.
    EXPECT_EQ(map["segments"], Json::parse(R"([[0, 9, "00 00", "4F 52 44 45 52", "ORDER"]])"));
}

TEST_F(ReportPageTest, APageNotFinishedIsNotKept) {
    {
        host::OutputStage stage(dir, false);
        { host::ReportPage page(stage, options, settings, "no-such-plugin"); }
        stage.write("out/a.bin", {'a'});
        stage.commit();
    }
    EXPECT_TRUE(fs::exists(fs::path(dir) / "out" / "a.bin"));
    EXPECT_FALSE(fs::exists(fs::path(dir) / "report.html"));
    for (const auto& entry : fs::directory_iterator(dir)) {
        // rfind with position 0 returns 0 only for a name that starts with the staging prefix, so
        // no staging directory remains after commit.
        EXPECT_NE(entry.path().filename().string().rfind(".ostrevel-host-staging", 0), 0U)
            << entry.path();
    }
}

}  // namespace
