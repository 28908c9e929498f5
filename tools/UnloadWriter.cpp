// UnloadWriter.cpp - the utility's text format, written.
#include "UnloadWriter.h"

#include <filesystem>
#include <system_error>

#include "Batch.h"

namespace host {
namespace {

// Writes messages back in the unload utility's text format. headerText and messageText build the
// text, UnloadWriter writes a header and then each message to one file, and UnloadOutputs keeps
// one writer per terminal for the current source file. A message from a different source file
// first closes every open writer, so finish must be called after the last message to close the
// remaining ones.
constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

// The data lines for `bytes`: X lines of UNLOAD_BYTES_PER_LINE bytes, the last one shorter;
// for no bytes one empty X line, so that the message still has data and the next message's
// A lines cannot be read as its own.
std::string dataLines(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    // Room for two hex digits per byte, plus "\nX " for each line that starts.
    text.reserve(bytes.size() * 2 + (bytes.size() / UNLOAD_BYTES_PER_LINE + 1) * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Each line after the first begins with the previous line's LF, so the last line's LF is
        // added on return.
        if (i % UNLOAD_BYTES_PER_LINE == 0) text += i == 0 ? "X " : "\nX ";
        text.push_back(HEX_DIGITS[bytes[i] >> 4]);
        text.push_back(HEX_DIGITS[bytes[i] & 0x0F]);
    }
    return bytes.empty() ? "X \n" : text + "\n";
}

}  // namespace

std::string headerText(const std::vector<std::string>& header) {
    std::string text;
    for (const std::string& line : header) text += line + "\n";
    // A blank line separates the header from the first message; an empty header writes nothing.
    if (!header.empty()) text += "\n";
    return text;
}

std::string messageText(const std::vector<std::string>& mqmdLines,
                        const std::vector<std::uint8_t>& data) {
    std::string text;
    for (const std::string& line : mqmdLines) text += line + "\n";
    // Each message ends with a blank line after its data.
    return text + dataLines(data) + "\n";
}

UnloadWriter::UnloadWriter(const std::string& path, const std::vector<std::string>& header)
    : file_(path) {
    file_.write(headerText(header));
}

void UnloadWriter::add(const std::vector<std::string>& mqmdLines,
                       const std::vector<std::uint8_t>& prefix,
                       const std::vector<std::uint8_t>& body) {
    // The origin's prefix bytes go ahead of the body, as one message's data.
    std::vector<std::uint8_t> data(prefix);
    data.insert(data.end(), body.begin(), body.end());
    file_.write(messageText(mqmdLines, data));
}

void UnloadWriter::close() {
    file_.close();
}

void UnloadOutputs::add(const std::string& path, const std::string& terminal, const Entry& entry,
                        const std::vector<std::uint8_t>& body) {
    const UnloadOrigin& origin = *entry.unload;
    if (origin.file != file_) {
        finish();
        file_ = origin.file;
    }
    UnloadWriter* writer = nullptr;
    for (auto& [name, open] : open_) {
        if (name == terminal) writer = open.get();
    }
    if (writer == nullptr) {
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        // An existing folder is not an error; only a failure to create one throws.
        std::filesystem::create_directories(folder, error);
        if (error) {
            throw HostError("cannot create folder " + folder.string() + ": " + error.message());
        }
        open_.emplace_back(terminal, std::make_unique<UnloadWriter>(path, *origin.header));
        writer = open_.back().second.get();
    }
    writer->add(origin.mqmdLines, origin.iihBytes, body);
}

void UnloadOutputs::finish() {
    std::vector<std::pair<std::string, std::unique_ptr<UnloadWriter>>> closing;
    // open_ is emptied before any close, so a close that throws leaves no writer behind to be
    // closed again.
    closing.swap(open_);
    for (auto& [name, writer] : closing) writer->close();
}

}  // namespace host
