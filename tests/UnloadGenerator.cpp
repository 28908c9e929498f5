// UnloadGenerator.cpp - writes unload files for the differential check of the Windows tool
// against the Linux tool: one per CCSID of the tool's table, each message an MQIIH in that
// CCSID whose Format (and other text fields) hold every byte value, high bits and bytes a
// code page leaves undefined, and random bytes from a fixed seed, so that every run writes
// the same files.
//
//   unload_generator DIR
#include <cstdio>
#include <exception>
#include <random>
#include <string>
#include <vector>

#include "platform/CcsidTable.h"
#include "unload/CodePage.h"
#include "unload/UnloadWriter.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t SEED = 20261213;
constexpr int RANDOM_MESSAGES = 48;

// The MQIIH's own text in one form of code page: its StrucId "IIH ", the Format "MQIMSVS " and
// a blank. (UTF-16 fits no more than "II" in the StrucId: no MQIIH is valid in it.)
struct Form {
    Bytes strucId, format;
    std::uint8_t blank;
};
const Form FORMS[] = {
    {{0x49, 0x49, 0x48, 0x20}, {0x4D, 0x51, 0x49, 0x4D, 0x53, 0x56, 0x53, 0x20}, 0x20},  // ASCII
    {{0xC9, 0xC9, 0xC8, 0x40}, {0xD4, 0xD8, 0xC9, 0xD4, 0xE2, 0xE5, 0xE2, 0x40}, 0x40},  // EBCDIC
    {{0x00, 0x49, 0x00, 0x49}, {0x00, 0x4D, 0x00, 0x51, 0x00, 0x49, 0x00, 0x4D}, 0x20},  // UTF-16
};

// The form that reads as it should in `ccsid` here.
const Form& formOf(std::int32_t ccsid) {
    for (const Form& form : FORMS) {
        const auto text = host::decodeText(form.strucId.data(), form.strucId.size(), ccsid);
        if (text && text->exact && (text->utf8 == "IIH " || text->utf8 == "II")) return form;
    }
    return FORMS[0];
}

void put(Bytes& out, std::uint32_t value, bool bigEndian) {
    for (int i = 0; i < 4; ++i) {
        const int shift = bigEndian ? 24 - 8 * i : 8 * i;
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// An MQIIH, version 1, with the given StrucId, Format and other text fields (8 bytes each for
// LTermOverride, MFSMapName, ReplyToFormat and Authenticator, 3 for the one-byte fields).
Bytes mqiih(const Bytes& strucId, const Bytes& format, const Bytes& names, const Bytes& states,
            bool bigEndian) {
    Bytes out(strucId.begin(), strucId.begin() + 4);
    put(out, 1, bigEndian);
    put(out, 84, bigEndian);
    put(out, 0, bigEndian);
    put(out, 0, bigEndian);
    out.insert(out.end(), format.begin(), format.end());
    put(out, 0, bigEndian);
    out.insert(out.end(), names.begin(), names.end());
    out.insert(out.end(), 16, 0xAB);
    out.insert(out.end(), states.begin(), states.end());
    out.push_back(0x00);  // Reserved
    return out;
}

std::vector<std::string> mqmdLines(int encoding, std::int32_t ccsid, int place) {
    char msgId[49];
    std::snprintf(msgId, sizeof msgId, "414D5120514D31202020202020202020%016X", place);
    return {"A VER 2",
            "A RPT 0",
            "A MST 8",
            "A EXP -1",
            "A FDB 0",
            "A ENC " + std::to_string(encoding),
            "A CCS " + std::to_string(ccsid),
            "A FMT MQIMS   ",
            "A PRI 0",
            "A PER 1",
            std::string("A MSI ") + msgId,
            "A COI " + std::string(48, '0'),
            "A BOC 0",
            "A RTQ " + std::string(48, ' '),
            "A RTM QM1" + std::string(45, ' '),
            "A USR app" + std::string(9, ' '),
            "A ACC " + std::string(64, '0'),
            "A AIX " + std::string(64, '0'),
            "A PAT 6",
            "A PAN amqsput" + std::string(21, ' '),
            "A PTD 20261213",
            "A PTT 12000000",
            "A AOX 00000000",
            "A GRP " + std::string(48, '0'),
            "A MSQ 1",
            "A OFF 0",
            "A MSF 0",
            "A ORL -1"};
}

void writeFile(const std::string& dir, const host::CcsidRow& row, std::mt19937& random) {
    const Form& form = formOf(row.ccsid);
    const Bytes& strucId = form.strucId;
    const Bytes& format = form.format;
    const Bytes segment = {0x00, 0x09, 0x00, 0x00, 'R', 'E', 'P', 'L', 'Y'};
    host::UnloadWriter writer(dir + "/ccsid-" + std::to_string(row.ccsid) + ".unload",
                              {"* Generated", "* Qmgr  = QM1", "* Queue = IMS.REPLY"});
    std::uniform_int_distribution<int> anyByte(0, 255);
    // Bytes the code pages disagree on most: high bits, C1 values, and the rest at random.
    const auto randomByte = [&] {
        switch (anyByte(random) % 3) {
            case 0:
                return static_cast<std::uint8_t>(0x80 + anyByte(random) % 0x20);
            case 1:
                return static_cast<std::uint8_t>(0x80 | anyByte(random));
            default:
                return static_cast<std::uint8_t>(anyByte(random));
        }
    };
    int place = 0;
    for (int value = 0; value < 256; ++value) {
        Bytes thisFormat = format;
        thisFormat[0] = static_cast<std::uint8_t>(value);
        Bytes names(std::size_t{4} * 8, form.blank);  // the four 8-byte names
        names[0] = static_cast<std::uint8_t>(value);  // LTermOverride's first byte too
        const Bytes states = {static_cast<std::uint8_t>(value), form.blank, form.blank};
        ++place;
        writer.add(mqmdLines(place % 2 == 0 ? 546 : 785, row.ccsid, place),
                   mqiih(strucId, thisFormat, names, states, place % 2 != 0), segment);
    }
    for (int n = 0; n < RANDOM_MESSAGES; ++n) {
        Bytes thisFormat;
        Bytes names;
        Bytes states;
        for (int i = 0; i < 8; ++i) thisFormat.push_back(randomByte());
        for (int i = 0; i < 32; ++i) names.push_back(randomByte());
        for (int i = 0; i < 3; ++i) states.push_back(randomByte());
        ++place;
        writer.add(mqmdLines(place % 2 == 0 ? 546 : 785, row.ccsid, place),
                   mqiih(strucId, thisFormat, names, states, place % 2 != 0), segment);
    }
    (void)writer.close();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: unload_generator DIR\n");
        return 2;
    }
    try {
        std::mt19937 random(SEED);
        for (const host::CcsidRow& row : host::CCSID_TABLE) writeFile(argv[1], row, random);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "unload_generator: %s\n", error.what());
        return 1;
    }
    return 0;
}
