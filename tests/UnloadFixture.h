// UnloadFixture.h - queue unload files built in the load/unload utility's text format, with
// MQIIHs in both byte orders and in ASCII and EBCDIC code pages, and the fixture that replays
// them through ostrevel-host: for UnloadReplayTest and UnloadFilesTest.
#ifndef OSTREVEL_TESTS_UNLOADFIXTURE_H
#define OSTREVEL_TESTS_UNLOADFIXTURE_H

#include <cstdio>
#include <string>

#include "HostToolFixture.h"

namespace ostrevel_test {

inline constexpr int ASCII_LITTLE = 546, EBCDIC_BIG = 785;
inline constexpr int CCSID_ASCII = 819, CCSID_EBCDIC = 500, CCSID_EBCDIC_1047 = 1047;

// Code pages the messages are built in: the characters the tests need, by character.
enum class CodePage { Ascii, Ebcdic };

inline Bytes encoded(const std::string& text, CodePage page) {
    Bytes out;
    for (const char c : text) {
        if (page == CodePage::Ascii) {
            out.push_back(static_cast<std::uint8_t>(c));
        } else if (c == ' ') {
            out.push_back(0x40);
        } else if (c >= 'A' && c <= 'I') {
            out.push_back(static_cast<std::uint8_t>(0xC1 + (c - 'A')));
        } else if (c >= 'J' && c <= 'R') {
            out.push_back(static_cast<std::uint8_t>(0xD1 + (c - 'J')));
        } else if (c >= 'S' && c <= 'Z') {
            out.push_back(static_cast<std::uint8_t>(0xE2 + (c - 'S')));
        } else {
            ADD_FAILURE() << "no EBCDIC code for '" << c << "' in this test";
        }
    }
    return out;
}

inline Bytes integer(std::uint32_t value, bool bigEndian) {
    Bytes out(4);
    for (int i = 0; i < 4; ++i) {
        const int shift = bigEndian ? 24 - 8 * i : 8 * i;
        out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> shift);
    }
    return out;
}

// An MQIIH, version 1, with `format`, in a byte order and code page; `version`, `length` and
// `strucId` may be set wrong on purpose.
inline Bytes mqiih(const std::string& format, bool bigEndian, CodePage page,
                   std::uint32_t version = 1, std::uint32_t length = 84,
                   const std::string& strucId = "IIH ") {
    return concat({encoded(strucId, page), integer(version, bigEndian), integer(length, bigEndian),
                   integer(0, bigEndian), integer(0, bigEndian), encoded(format, page),
                   integer(0, bigEndian), encoded("        ", page), encoded("        ", page),
                   encoded("MQIMSVS ", page), encoded("        ", page), Bytes(16, 0xAB),
                   encoded("    ", page)});
}

// The utility's 28 MQMD lines for a message of that Encoding, CCSID and Format.
inline std::string mqmdLines(int encoding, int ccsid, const std::string& format, int place) {
    char msgId[49];
    std::snprintf(msgId, sizeof msgId, "414D5120514D31202020202020202020%016X", place);
    return "A VER 2\nA RPT 0\nA MST 8\nA EXP -1\nA FDB 0\nA ENC " + std::to_string(encoding) +
           "\nA CCS " + std::to_string(ccsid) + "\nA FMT " + format + "\nA PRI 0\nA PER 1\nA MSI " +
           msgId + "\nA COI 000000000000000000000000000000000000000000000000\nA BOC 0\nA RTQ " +
           std::string(48, ' ') + "\nA RTM QM1" + std::string(45, ' ') + "\nA USR app" +
           std::string(9, ' ') + "\nA ACC " + std::string(64, '0') + "\nA AIX " +
           std::string(64, '0') + "\nA PAT 6\nA PAN amqsput" + std::string(21, ' ') +
           "\nA PTD 20261212\nA PTT 18000000\nA AOX 00000000\nA GRP " + std::string(48, '0') +
           "\nA MSQ 1\nA OFF 0\nA MSF 0\nA ORL -1\n";
}

// Data as the utility writes it: X lines of 25 bytes.
inline std::string xLines(const Bytes& data) {
    std::string out;
    for (std::size_t i = 0; i < data.size(); ++i) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", data[i]);
        out += (i % 25 == 0 ? (i == 0 ? "X " : "\nX ") : "") + std::string(digits);
    }
    return data.empty() ? out : out + "\n";
}

inline constexpr char HEADER[] =
    "* DMPMQMSG Version:9.3 Created:Sat Dec 12 18:00:00 2026\n* Qmgr  = QM1\n* Queue = "
    "IMS.REPLY\n\n";

// One message as the utility writes it, with the blank line after it.
inline std::string message(int encoding, int ccsid, const std::string& format, const Bytes& data,
                           int place) {
    return mqmdLines(encoding, ccsid, format, place) + xLines(data) + "\n";
}

class UnloadReplayTest : public HostToolTest {
protected:
    // Whether the tool's iconv knows the code pages of an MQIIH (ISO 8859-1 and EBCDIC are
    // modules of it, not built in): always natively; under an emulator only with the target's
    // own iconv modules (Debian has none for ppc64).
    bool codePagesAvailable() {
        write(dir / "probe.unload", mqmdLines(785, CCSID_EBCDIC, "MQIMS   ", 1) +
                                        xLines(mqiih("MQIMSVS ", true, CodePage::Ebcdic)) + "\n" +
                                        mqmdLines(546, CCSID_ASCII, "MQIMS   ", 2) +
                                        xLines(mqiih("MQIMSVS ", false, CodePage::Ascii)));
        const Outcome o = run("inspect --unload " + quoted(dir / "probe.unload"));
        const bool known = o.err.find("does not know") == std::string::npos;
        EXPECT_TRUE(known || !std::string(OSTREVEL_EMULATOR).empty()) << o.err;
        return known;
    }

    std::string replay(const std::string& msgtypes, const std::string& direction,
                       const std::string& maxSize) {
        return "run --plugin " + quoted(PLUGIN) + " --msgtypes " + msgtypes + " --direction " +
               direction + " --max-size " + maxSize + " --unload ";
    }
};

}  // namespace ostrevel_test

#endif  // OSTREVEL_TESTS_UNLOADFIXTURE_H
