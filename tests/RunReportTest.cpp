// RunReportTest.cpp - the report's printing: the progress bar's line and the table's figures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "RunReport.h"

namespace {

// What was written to `file`, a temporary file, which is then closed.
std::string contentsOf(std::FILE* file) {
    std::rewind(file);
    std::string written;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        written.push_back(static_cast<char>(c));
    }
    std::fclose(file);
    return written;
}

TEST(RunReport, TheProgressBarRewritesItsOwnLine) {
    std::FILE* capture = std::tmpfile();
    ASSERT_NE(capture, nullptr);
    std::fflush(stderr);
    const int saved = dup(fileno(stderr));
    ASSERT_GE(saved, 0);
    ASSERT_GE(dup2(fileno(capture), fileno(stderr)), 0);
    {
        host::RunOptions options;
        host::NodeSettings settings;
        host::RunReport report(options, settings, stdout, true);
        report.progress(1, 40);
        report.progress(40, 40);
        host::RunReport::endProgress();
    }
    std::fflush(stderr);
    dup2(saved, fileno(stderr));
    close(saved);
    EXPECT_EQ(contentsOf(capture),
              "\r[                              ] 1/40\r[" + std::string(30, '#') + "] 40/40\n");
}

// Each row shows its own message's figures: the bytes in, and the bytes of the message sent
// on ("-" for a message sent nowhere), which for a conversion differ from those in.
TEST(RunReport, TheTableShowsEachMessagesBytesInAndOut) {
    std::FILE* capture = std::tmpfile();
    ASSERT_NE(capture, nullptr);
    struct Case {
        const char* name;
        std::optional<std::string> terminal;
        bool converted;
        std::uint64_t inputBytes;
        std::uint64_t outputBytes;
        std::string shown;  // the row up to its log column
    };
    const Case cases[] = {
        {"wrap", "out", true, 5, 9, "wrap   converted -> out              5         9"},
        {"strip", "out", true, 4096, 4092, "strip  converted -> out           4096      4092"},
        {"fail", "failure", false, 7, 7, "fail   unchanged -> failure          7         7"},
        {"lost", std::nullopt, false, 3, 0, "lost   nowhere                       3         -"},
    };
    const std::string logAndReason = "  -" + std::string(30, ' ') + "  why\n";
    std::string expected = "input  route                        in       out  log" +
                           std::string(28, ' ') + "  reason\n";
    {
        host::RunOptions options;
        host::NodeSettings settings;
        host::RunReport report(options, settings, capture, false);
        for (const Case& c : cases) {
            host::Entry entry;
            entry.name = c.name;
            host::Observed observed;
            observed.terminal = c.terminal;
            observed.converted = c.converted;
            report.row({entry, observed, host::ReasonCode::Converted, "why", true, std::nullopt,
                        c.inputBytes, c.outputBytes});
            expected += c.shown + logAndReason;
        }
    }
    EXPECT_EQ(contentsOf(capture), expected);
}

}  // namespace
