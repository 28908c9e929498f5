// LineReader.cpp - lines read through one buffer, grown once for a large file, each read checked.
#include "LineReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "TextLines.h"
#include "platform/Files.h"
#include "platform/Interrupts.h"

namespace host {
namespace {

constexpr std::size_t READ_CHUNK = std::size_t{64} * 1024;
// The buffer's first size: a small file is read whole in it, at little cost to each reader.
constexpr std::size_t FIRST_BUFFER = std::size_t{16} * 1024;

}  // namespace

LineReader::LineReader(const std::string& path, std::size_t maxLine)
    : path_(path), maxLine_(maxLine), buffer_(std::min(FIRST_BUFFER, maxLine + 1 + READ_CHUNK)) {
    if (path == STDIN_NAME) {
        requireStandardInputOpen();
        fd_ = platform::STANDARD_INPUT;
        return;
    }
    fd_ = platform::openToRead(path);
    if (fd_ < 0) {
        if (errno == EINTR) platform::stopIfInterrupted();  // a FIFO waited on, then a stop
        throw HostError(cannotRead(path, platform::systemReason(errno)));
    }
    owned_ = true;
    const std::optional<platform::FileInfo> info = platform::describe(fd_);
    if (info && info->kind == platform::FileInfo::Kind::folder) {
        platform::closeFile(fd_);
        throw HostError(cannotRead(path, platform::systemReason(EISDIR)));
    }
    state_ = openFileState(fd_);
}

LineReader::~LineReader() {
    if (owned_) platform::closeFile(fd_);
}

bool LineReader::next(std::string& line) {
    std::string_view view;
    const bool got = next(view);
    line.assign(view.data(), view.size());
    return got;
}

bool LineReader::next(std::string_view& line) {
    for (;;) {
        const auto* newline =
            static_cast<const char*>(std::memchr(buffer_.data() + start_, '\n', end_ - start_));
        const std::size_t upTo =
            newline != nullptr ? static_cast<std::size_t>(newline - buffer_.data()) : end_;
        // A CR before the LF is the line end's, not the line's: a CRLF file takes lines as
        // long as an LF one does.
        if (textLength(std::string_view(buffer_.data() + start_, upTo - start_)) > maxLine_) {
            throw HostError(lineOf(path_, number_ + 1) + ": line longer than " +
                            std::to_string(maxLine_) + " bytes");
        }
        if (newline != nullptr || (atEnd_ && end_ > start_)) {
            line = std::string_view(buffer_.data() + start_, upTo - start_);
            start_ = newline != nullptr ? upTo + 1 : end_;
            ++number_;
            lineEnded_ = newline != nullptr;  // else a last line without its line end
            return true;
        }
        if (atEnd_) return false;
        refill();
    }
}

void LineReader::refill() {
    // The start of a line stays: it moves to the front, and the read goes after it.
    std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
    // Once the file has proved longer than the buffer, the buffer takes its full size: the
    // longest line, then a read.
    const std::size_t full = maxLine_ + 1 + READ_CHUNK;
    if (buffer_.size() < full && consumed_ >= buffer_.size()) buffer_.resize(full);
    std::size_t want = buffer_.size() - end_;
    if (limit_) want = static_cast<std::size_t>(std::min<std::uint64_t>(want, *limit_ - consumed_));
    if (want == 0) {
        atEnd_ = true;  // the limit: the rest is as if the file ended here
        return;
    }
    for (;;) {
        const long got = platform::readSome(fd_, buffer_.data() + end_, want);
        if (got < 0) {
            if (errno == EINTR) {
                platform::stopIfInterrupted();  // a stop request, or a signal to ignore
                continue;
            }
            const int error = errno;
            throw HostError(cannotRead(path_, platform::systemReason(error)));
        }
        end_ += static_cast<std::size_t>(got);
        consumed_ += static_cast<std::size_t>(got);
        atEnd_ = got == 0;
        return;
    }
}

bool LineReader::rewind() {
    if (!owned_ || !platform::rewindFile(fd_)) return false;
    start_ = end_ = 0;
    number_ = 0;
    atEnd_ = false;
    lineEnded_ = true;
    consumed_ = 0;
    return true;
}

}  // namespace host
