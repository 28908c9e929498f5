// CodePageIconv.cpp - CCSIDs to iconv names, and decoding through iconv.
#include "CodePage.h"

#include <iconv.h>

#include <vector>

namespace host {
namespace {

// CCSIDs whose iconv name is not "IBM" followed by the number.
struct NamedCcsid {
    std::int32_t ccsid;
    const char* name;
};
constexpr NamedCcsid NAMED_CCSIDS[] = {
    {37, "IBM037"},       {367, "ASCII"},     {819, "ISO-8859-1"}, {912, "ISO-8859-2"},
    {923, "ISO-8859-15"}, {1200, "UTF-16BE"}, {1208, "UTF-8"},     {1250, "CP1250"},
    {1251, "CP1251"},     {1252, "CP1252"},   {1253, "CP1253"},    {1254, "CP1254"},
    {5348, "CP1252"},
};

// Closes an iconv converter however the conversion ends.
class Converter {
public:
    explicit Converter(const std::string& from) : handle_(iconv_open("UTF-8", from.c_str())) {}
    ~Converter() {
        if (ok()) iconv_close(handle_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    Converter(Converter&&) = delete;
    Converter& operator=(Converter&&) = delete;
    // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's documented failure value
    [[nodiscard]] bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    [[nodiscard]] iconv_t get() const { return handle_; }

private:
    iconv_t handle_;
};

}  // namespace

std::optional<std::string> iconvName(std::int32_t ccsid) {
    std::string name;
    for (const NamedCcsid& named : NAMED_CCSIDS) {
        if (named.ccsid == ccsid) name = named.name;
    }
    if (name.empty()) {
        if (ccsid <= 0) return std::nullopt;
        name = "IBM" + std::to_string(ccsid);
    }
    const Converter probe(name);
    if (!probe.ok()) return std::nullopt;
    return name;
}

std::optional<DecodedText> decodeText(const std::uint8_t* bytes, std::size_t count,
                                      std::int32_t ccsid) {
    const std::optional<std::string> name = iconvName(ccsid);
    if (!name) return std::nullopt;
    const Converter converter(*name);
    if (!converter.ok()) return std::nullopt;
    std::vector<char> in(bytes, bytes + count);
    std::vector<char> out(count * 4 + 4);
    char* inPointer = in.data();
    std::size_t inLeft = in.size();
    DecodedText decoded;
    while (inLeft > 0) {
        char* outPointer = out.data();
        std::size_t outLeft = out.size();
        const std::size_t done = iconv(converter.get(), &inPointer, &inLeft, &outPointer, &outLeft);
        decoded.utf8.append(out.data(), out.size() - outLeft);
        if (done != static_cast<std::size_t>(-1)) break;
        // A byte that is not text here (EILSEQ), or a sequence cut short at the end (EINVAL):
        // the substitute stands for that one byte, and the conversion goes on after it.
        decoded.utf8.push_back(SUBSTITUTE);
        decoded.exact = false;
        ++inPointer;
        --inLeft;
        (void)iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);  // back to the start
    }
    return decoded;
}

}  // namespace host
