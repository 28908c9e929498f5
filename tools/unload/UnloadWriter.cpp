// UnloadWriter.cpp - the utility's text format, written.
#include "UnloadWriter.h"

#include <algorithm>

#include "common/Hex.h"
#include "files/TextLines.h"

namespace host {
namespace {

// Text gathered before it is written: a few writes per message of any size, in fixed memory.
constexpr std::size_t WRITE_CHUNK = std::size_t{256} * 1024;
// A data line beside its digits: "X " and the LF; and a whole line's text.
constexpr std::size_t DATA_LINE_FRAME = 3;
constexpr std::size_t DATA_LINE_TEXT = DATA_LINE_FRAME + 2 * UNLOAD_BYTES_PER_LINE;

// Appends a header or MQMD line and the line end that reads it back as it was.
void appendLine(std::string& text, const std::string& line) {
    text += line;
    text += lineEndFor(line);
}

// Appends one message to `text`: its MQMD lines, the bytes of `first` then `second` as X lines
// of UNLOAD_BYTES_PER_LINE bytes, the last one shorter (for no bytes one empty X line, so that
// the message still has data and the next message's A lines cannot be read as its own), and a
// blank line. Calls `full` whenever `text` has grown past WRITE_CHUNK.
template <typename Full>
void appendMessage(std::string& text, const std::vector<std::string>& mqmdLines,
                   const std::vector<std::uint8_t>& first, const std::vector<std::uint8_t>& second,
                   Full full) {
    for (const std::string& line : mqmdLines) appendLine(text, line);
    const std::size_t total = first.size() + second.size();
    if (total == 0) text += "X \n";
    std::uint8_t across[UNLOAD_BYTES_PER_LINE];  // a line that takes bytes from both
    for (std::size_t done = 0; done < total;) {
        // As many lines as the chunk has room for, made in place: the text grows once for them.
        const std::size_t room = WRITE_CHUNK > text.size() ? WRITE_CHUNK - text.size() : 0;
        const std::size_t bytesNow = std::min(
            total - done, std::max<std::size_t>(1, room / DATA_LINE_TEXT) * UNLOAD_BYTES_PER_LINE);
        const std::size_t lines = (bytesNow + UNLOAD_BYTES_PER_LINE - 1) / UNLOAD_BYTES_PER_LINE;
        const std::size_t start = text.size();
        text.resize(start + lines * DATA_LINE_FRAME + 2 * bytesNow);
        char* at = &text[start];
        for (const std::size_t end = done + bytesNow; done < end;) {
            const std::size_t count = std::min(UNLOAD_BYTES_PER_LINE, end - done);
            const std::uint8_t* bytes = across;
            if (done >= first.size()) {
                bytes = second.data() + (done - first.size());
            } else if (done + count <= first.size()) {
                bytes = first.data() + done;
            } else {
                const std::size_t head = first.size() - done;
                std::copy(first.begin() + static_cast<std::ptrdiff_t>(done), first.end(), across);
                std::copy(second.begin(),
                          second.begin() + static_cast<std::ptrdiff_t>(count - head),
                          across + head);
            }
            *at++ = 'X';
            *at++ = ' ';
            at = writeHex(at, bytes, count);
            *at++ = '\n';
            done += count;
        }
        if (text.size() > WRITE_CHUNK) full();
    }
    text += '\n';
}

}  // namespace

std::string headerText(const std::vector<std::string>& header) {
    std::string text;
    for (const std::string& line : header) appendLine(text, line);
    if (!header.empty()) text += "\n";
    return text;
}

std::string messageText(const std::vector<std::string>& mqmdLines,
                        const std::vector<std::uint8_t>& data) {
    std::string text;
    appendMessage(text, mqmdLines, data, {}, [] {});
    return text;
}

UnloadWriter::UnloadWriter(const std::string& path, const std::vector<std::string>& header)
    : file_(path) {
    file_.write(headerText(header));
}

void UnloadWriter::add(const std::vector<std::string>& mqmdLines,
                       const std::vector<std::uint8_t>& prefix,
                       const std::vector<std::uint8_t>& body) {
    text_.clear();
    appendMessage(text_, mqmdLines, prefix, body, [this] {
        file_.write(text_);
        text_.clear();
    });
    file_.write(text_);
}

FileDigest UnloadWriter::close() {
    return file_.close();
}

}  // namespace host
