// PluginVersionTest.cpp - the plug-in's version mark, read to its terminator.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "Ostrevel.h"
#include "TempNames.h"
#include "run/PluginVersion.h"

namespace {

using test::processNumber;

}  // namespace

// A plug-in's version mark is read to its terminator and no further than 40 characters; a
// file without one is named.
TEST(PluginVersion, TheMarkIsReadToItsTerminator) {
    const std::string path = ::testing::TempDir() + "version-" + processNumber() + ".bin";
    const std::string mark = ostrevel::VERSION_MARK_PREFIX;
    struct Case {
        std::string bytes;
        std::string shown;
    };
    const Case cases[] = {
        {"xx" + mark + std::string("1.2.3\0tail", 10), path + ", version 1.2.3"},
        {mark + "1.2.3", path + ", version 1.2.3"},
        {mark + std::string(50, '9'), path + ", version " + std::string(40, '9')},
        {"no mark here",
         path + ": no version mark (not an Ostrevel plug-in, or one older than 0.1.0)"},
    };
    for (const Case& c : cases) {
        std::ofstream(path, std::ios::binary) << c.bytes;
        EXPECT_EQ(host::pluginVersion(path), c.shown);
    }
    std::remove(path.c_str());
}
