// NewFiles.cpp - new files created, written and closed through the system calls in use, each
// step checked.
#include "NewFiles.h"

#include <cerrno>

#include "platform/Files.h"
#include "platform/Interrupts.h"

namespace host {

FileDigest writeNewFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    OutputFile file(path);
    file.write(bytes.data(), bytes.size());
    return file.close();  // a full disk may show only when the data reaches it
}

OutputFile::OutputFile(const std::string& path) : path_(path), fd_(platform::createNew(path)) {
    if (fd_ < 0) {
        throw HostError("cannot write " + path + ": " + platform::systemReason(errno));
    }
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) {
        platform::closeFile(fd_);
        platform::removeFile(path_);  // not closed by close(): not whole
    }
}

void OutputFile::write(const std::string& text) {
    write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

void OutputFile::write(const std::uint8_t* bytes, std::size_t count) {
    std::size_t written = 0;
    while (written < count) {
        const long put = platform::writeSome(fd_, bytes + written, count - written);
        if (put < 0) {
            if (errno == EINTR) {
                platform::stopIfInterrupted();
                continue;
            }
            throw HostError("cannot write " + path_ + ": " + platform::systemReason(errno));
        }
        hash_.add(bytes + written, static_cast<std::size_t>(put));
        written += static_cast<std::size_t>(put);
    }
}

FileDigest OutputFile::close() {
    const int fd = fd_;
    fd_ = -1;
    if (platform::closeFile(fd) != 0) {
        const int error = errno;
        platform::removeFile(path_);
        throw HostError("cannot write " + path_ + ": " + platform::systemReason(error));
    }
    return hash_.digest();
}

}  // namespace host
