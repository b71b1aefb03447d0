// Workbook reader: a zip as the .xlsx itself; any other bytes are a worksheet, the shared strings
// and the styles, cut at NULs, in a workbook of one sheet named "見積書".

#include <string>
#include <utility>
#include <vector>

#include "app/readers/excel_reader.hpp"
#include "fuzz_support.hpp"
#include "fuzz_targets.hpp"

namespace orvanta::fuzz {

namespace {

// Every part ending in .xml gets application/xml from one Default entry, so the parts taken from
// the input need no Override of their own.
constexpr std::string_view CONTENT_TYPES =
    R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="xml" ContentType="application/xml"/></Types>)";
// The reader reaches the workbook through this root relationship, so xl/workbook.xml must keep
// exactly this entry name.
constexpr std::string_view ROOT_RELS =
    R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
    R"(</Relationships>)";
// The sheet's r:id rId1 resolves through WORKBOOK_RELS to worksheets/sheet1.xml, the entry that
// holds the input's first piece.
constexpr std::string_view WORKBOOK =
    R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheets><sheet name="見積書" sheetId="1" r:id="rId1"/></sheets></workbook>)";
// rId2 and rId3 are always listed, even when the input has too few NULs to supply
// sharedStrings.xml or styles.xml.
constexpr std::string_view WORKBOOK_RELS =
    R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)"
    R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(</Relationships>)";

std::filesystem::path xlsx_from_parts(const std::uint8_t* data, std::size_t size) {
    // At most three pieces, and any NULs after the second stay in the styles. For example, "A\0B"
    // gives a sheet "A", shared strings "B" and no styles entry.
    const auto parts = split_parts(data, size, 3);
    std::vector<std::pair<std::string, std::string_view>> entries{
        {"[Content_Types].xml", CONTENT_TYPES}, {"_rels/.rels", ROOT_RELS},
        {"xl/workbook.xml", WORKBOOK},          {"xl/_rels/workbook.xml.rels", WORKBOOK_RELS},
        {"xl/worksheets/sheet1.xml", parts[0]},
    };
    if (parts.size() > 1) entries.emplace_back("xl/sharedStrings.xml", parts[1]);
    if (parts.size() > 2) entries.emplace_back("xl/styles.xml", parts[2]);
    return write_package("input.xlsx", entries);
}

}  // namespace

int fuzz_workbook(const std::uint8_t* data, std::size_t size) {
    // Both branches write into the process's scratch folder, so each input replaces the file the
    // previous one left there.
    const auto path = looks_like_zip(data, size) ? write_input("input.xlsx", data, size) : xlsx_from_parts(data, size);
    // The workbook that is read is discarded: only a crash, a sanitizer report or an exception
    // other than orvanta::Error counts as a finding.
    return answer_or_refusal([&] { (void)read_excel(path); });
}

}  // namespace orvanta::fuzz

#ifdef ORVANTA_LIBFUZZER
// Compiled only for the libFuzzer build; in the normal build the corpus runner calls fuzz_workbook
// itself.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return orvanta::fuzz::fuzz_workbook(data, size);
}
#endif
