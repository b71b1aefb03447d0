// Word reader: a zip as the .docx itself; any other bytes are the main document, a header and a
// footer, cut at NULs, in a package whose relationships name the header rId1 and the footer rId2.

#include <string>
#include <utility>
#include <vector>

#include "app/readers/word_reader.hpp"
#include "fuzz_support.hpp"
#include "fuzz_targets.hpp"

namespace orvanta::fuzz {

namespace {

constexpr std::string_view CONTENT_TYPES =
    R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="xml" ContentType="application/xml"/></Types>)";
constexpr std::string_view DOCUMENT_RELS =
    R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/header" Target="header1.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer" Target="footer1.xml"/>)"
    R"(</Relationships>)";

std::filesystem::path docx_from_parts(const std::uint8_t* data, std::size_t size) {
    const auto parts = split_parts(data, size, 3);
    std::vector<std::pair<std::string, std::string_view>> entries{
        {"[Content_Types].xml", CONTENT_TYPES},
        {"word/_rels/document.xml.rels", DOCUMENT_RELS},
        {"word/document.xml", parts[0]},
    };
    if (parts.size() > 1) entries.emplace_back("word/header1.xml", parts[1]);
    if (parts.size() > 2) entries.emplace_back("word/footer1.xml", parts[2]);
    return write_package("input.docx", entries);
}

}  // namespace

int fuzz_word(const std::uint8_t* data, std::size_t size) {
    const auto path = looks_like_zip(data, size) ? write_input("input.docx", data, size) : docx_from_parts(data, size);
    return answer_or_refusal([&] { (void)read_docx(path); });
}

}  // namespace orvanta::fuzz

#ifdef ORVANTA_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return orvanta::fuzz::fuzz_word(data, size);
}
#endif
