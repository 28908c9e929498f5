// BatchTest.cpp - the batch in-process: its messages taken whole from each source, and what a
// stop while a body is read does.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

#include "FileCallHooks.h"
#include "platform/Interrupts.h"
#include "run/Batch.h"

namespace {

// The first read raises a stop request, as a signal arriving while the read waits would, and
// fails with EINTR; later reads are the system's.
long stoppedRead(int fd, void* buffer, std::size_t count) {
    if (host::platform::interruption() == 0) {
        host::platform::requestInterrupt(SIGTERM);
        errno = EINTR;
        return -1;
    }
    return host::platform::systemFileCalls().readSome(fd, buffer, count);
}

// A stop while a body is read ends the run as a stop, with the signal's exit code, whether the
// message came alone or from a manifest's line: the line is not blamed for it.
TEST(Batch, AStopWhileABodyIsReadIsAStop) {
    const std::string path = ::testing::TempDir() + "batch-stop-body.bin";
    std::ofstream(path, std::ios::binary) << "body";
    for (const char* where : {"", "m.manifest:1"}) {
        host::Entry entry;
        entry.path = path;
        entry.where = where;
        test::FileCalls calls = host::platform::systemFileCalls();
        calls.readSome = stoppedRead;
        host::platform::setFileCalls(&calls);
        try {
            (void)host::BatchSource::takeBody(entry, 100);
            ADD_FAILURE() << "the stop was not seen (" << where << ")";
        } catch (const host::Interrupted& stop) {
            EXPECT_EQ(stop.exitCode(), 128 + SIGTERM) << where;
        } catch (const host::HostError& error) {
            ADD_FAILURE() << "a stop reported as an error: " << error.what();
        }
        host::platform::setFileCalls(nullptr);
        host::platform::requestInterrupt(0);
    }
    std::remove(path.c_str());
}

}  // namespace
