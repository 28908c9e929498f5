// MqiihTest.cpp - the MQIIH read from an unload message's data, in either byte order, and what is
// no valid MQIIH.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "unload/Mqiih.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ascii(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

void put(Bytes& out, std::uint32_t value, bool bigEndian) {
    for (int i = 0; i < 4; ++i) {
        const int shift = bigEndian ? 24 - 8 * i : 8 * i;
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// An ASCII MQIIH with distinct characters in its three one-byte fields, then `body`.
Bytes mqiih(bool bigEndian, const Bytes& body = {}) {
    Bytes out = ascii("IIH ");
    put(out, 1, bigEndian);
    put(out, 84, bigEndian);
    put(out, 0, bigEndian);
    put(out, 0, bigEndian);
    const Bytes names = ascii("MQIMSVS LTERM   MFSMAP  MQIMSVS AUTH    ");
    out.insert(out.end(), names.begin(), names.begin() + 8);
    put(out, 5, bigEndian);
    out.insert(out.end(), names.begin() + 8, names.end());
    out.insert(out.end(), 16, 0xAB);
    const Bytes states = ascii("1CS ");
    out.insert(out.end(), states.begin(), states.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

TEST(Mqiih, FieldsInEitherByteOrder) {
    for (const auto& [encoding, bigEndian] : {std::pair{785, true}, std::pair{546, false}}) {
        // UTF-8 is built into every iconv, also under an emulator without the target's modules.
        const auto reading = host::readMqiih(mqiih(bigEndian, ascii("BODY")), encoding, 1208);
        ASSERT_TRUE(reading);
        ASSERT_TRUE(reading->header) << encoding << " " << reading->problem;
        const host::Mqiih& h = *reading->header;
        EXPECT_EQ(h.format, "MQIMSVS ");
        EXPECT_TRUE(h.formatExact);
        EXPECT_EQ(h.formatHex, "4D51494D53565320");
        EXPECT_EQ(h.flags, 5U);
        EXPECT_EQ(h.ltermOverride, "LTERM   ");
        EXPECT_EQ(h.authenticator, "AUTH    ");
        EXPECT_EQ(h.tranState, "1");
        EXPECT_EQ(h.commitMode, "C");
        EXPECT_EQ(h.securityScope, "S");
    }
}

TEST(Mqiih, WhatIsNoValidMqiih) {
    struct Case {
        Bytes data;
        std::int32_t encoding, ccsid;
        std::string problem;  // empty: a valid MQIIH
    };
    Bytes badStrucId = mqiih(false);
    badStrucId[1] = 0x90;
    Bytes cutShort = mqiih(false);
    cutShort.pop_back();
    const Case cases[] = {
        {mqiih(false), 546, 1208, ""},  // an MQIIH and an empty body
        {cutShort, 546, 1208, "its data (83 bytes) is shorter than an MQIIH (84 bytes)"},
        {mqiih(true), 0, 1208, "its MQMD Encoding 0 names no byte order"},
        {mqiih(true), 3, 1208, "its MQMD Encoding 3 names no byte order"},
        {mqiih(true), 546, 1208, "its Version reads 16777216 little-endian"},
        {badStrucId, 546, 1208, "its StrucId X'49904820' is not text in CCSID 1208"},
    };
    for (const Case& c : cases) {
        const auto reading = host::readMqiih(c.data, c.encoding, c.ccsid);
        ASSERT_TRUE(reading) << c.problem;
        if (c.problem.empty()) {
            EXPECT_TRUE(reading->header) << reading->problem;
        } else {
            EXPECT_FALSE(reading->header) << c.problem;
            EXPECT_NE(reading->problem.find(c.problem), std::string::npos) << reading->problem;
        }
    }
    EXPECT_FALSE(host::readMqiih(mqiih(false), 546, 99999));  // no such code page: refused
}

}  // namespace
