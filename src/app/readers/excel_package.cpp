/*
 * Opens an xlsx package (a zip archive of XML parts) and, when constructed, reads its workbook:
 * the package relationships lead to the workbook part, whose relationships give the sheet parts,
 * shared strings and styles. read_grid then loads one sheet and turns each c element into a typed
 * CellValue. Shared and inline strings, booleans, ISO date values and numbers are decoded; numbers
 * under a date style become date-times. Blank cells are dropped, their text length is charged to
 * the caller's TextBudget, and out-of-order rows or cells are sorted afterwards. Malformed parts
 * or references end in fail(), which throws ExcelReadError.
 */
#include "app/readers/excel_package.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "app/base/text_util.hpp"

namespace orvanta {

namespace excel_reader_detail {

// Removes everything that cannot be a date token (quoted text, bracketed sections, escaped and
// fill characters, the e of an exponent), then looks for any of y, m, d, h, s, g or e. For
// example, "0.00E+00" keeps "0.0000" and is not a date, while "yyyy/mm/dd" is.
bool is_date_format_code(std::string_view code) {
    // "General" holds an e that is no era; LibreOffice writes it as a custom format.
    const std::string lowered = ascii_lower(std::string(code));
    std::string kept;
    for (std::size_t i = 0; i < lowered.size();) {
        if (lowered.compare(i, 7, "general") == 0) {
            i += 7;
            continue;
        }
        const char c = lowered[i];
        if (c == '"') {  // quoted literal text
            const std::size_t close = lowered.find('"', i + 1);
            i = close == std::string::npos ? lowered.size() : close + 1;
        } else if (c == '[') {  // colours, conditions, locales, elapsed-time brackets
            const std::size_t close = lowered.find(']', i + 1);
            i = close == std::string::npos ? lowered.size() : close + 1;
        } else if (c == '\\' || c == '_' || c == '*') {  // escaped, spacing and fill characters
            // Skips the marker and the character it governs. For example, "\d" is a literal d, not
            // a day.
            i += 2;
        } else if (c == 'e' && i + 1 < lowered.size() && (lowered[i + 1] == '+' || lowered[i + 1] == '-')) {
            i += 2;  // the exponent of a scientific format
        } else {
            kept += c;
            ++i;
        }
    }
    return kept.find_first_of("ymdhsge") != std::string::npos;
}

}  // namespace excel_reader_detail

namespace excel_detail {

namespace {

using excel_reader_detail::is_date_format_code;

// The rows a worksheet can have. A row number outside them is damage, and one near the largest
// integer would overflow the row arithmetic that follows (the next row, the row below).
constexpr std::int64_t MAX_SHEET_ROWS = 1'048'576;

// ------------------------------------------------------------------ values

bool is_builtin_date_format(long id) {
    // Built-in format ids inside these ranges count as dates. All other built-in ids count as
    // non-dates.
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// Serial day number to a date and time (openpyxl's reading of it: below one day a time of day,
// the 1900 system's phantom 29 February shifts the first two months by one day).
std::optional<ExcelDateTime> serial_to_datetime(double serial, bool date1904) {
    // Negative, non-finite and too-large serials give nullopt. read_cell_value then keeps the
    // plain number.
    if (!std::isfinite(serial) || serial < 0.0 || serial >= 2958466.0) return std::nullopt;
    double whole = std::floor(serial);
    // The fraction of a day is rounded to whole seconds. A fraction that rounds to a full day
    // moves to midnight of the next day, for example 1.9999999 becomes day 2 at 00:00:00.
    auto seconds = static_cast<std::int64_t>(std::llround((serial - whole) * 86400.0));
    if (seconds >= 86400) {
        whole += 1.0;
        seconds -= 86400;
    }
    const auto days = static_cast<std::int64_t>(whole);
    ExcelDateTime t;
    t.hour = static_cast<int>(seconds / 3600);
    t.minute = static_cast<int>(seconds / 60 % 60);
    t.second = static_cast<int>(seconds % 60);
    // Serial 0 through just below 1 is a time of day with no date.
    if (days == 0) {
        t.has_date = false;
        t.has_time = true;
        return t;
    }
    using namespace std::chrono;
    sys_days base = date1904 ? sys_days(year{1904} / 1 / 1) : sys_days(year{1899} / 12 / 30);
    // In the 1900 system, serials below 60 start one day later. So serial 1 gives 1900-01-01 and
    // serial 61 gives 1900-03-01.
    if (!date1904 && days < 60) base += std::chrono::days{1};
    const year_month_day ymd{base + std::chrono::days{days}};
    t.year = static_cast<int>(ymd.year());
    t.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    t.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    t.has_date = true;
    // A date at exactly midnight shows only its date.
    t.has_time = seconds != 0;
    return t;
}

// Succeeds only when the whole field is digits that fit an int. A partial parse such as "12a"
// fails.
bool parse_int_field(std::string_view s, int& out) {
    const auto res = std::from_chars(s.data(), s.data() + s.size(), out);
    return res.ec == std::errc() && res.ptr == s.data() + s.size();
}

// ISO 8601 values of cells of type d: "2024-05-01", "2024-05-01T12:30:00", "12:30:00".
std::optional<ExcelDateTime> parse_iso_datetime(std::string_view s) {
    // Splits on 'T' into date and time. Text with no 'T' but a colon is taken as a time only;
    // anything else is taken as a date only.
    ExcelDateTime t;
    std::string_view date = s, time;
    if (const std::size_t tpos = s.find('T'); tpos != std::string_view::npos) {
        date = s.substr(0, tpos);
        time = s.substr(tpos + 1);
    } else if (s.find(':') != std::string_view::npos) {
        date = {};
        time = s;
    }
    if (!date.empty()) {
        if (date.size() != 10 || date[4] != '-' || date[7] != '-' || !parse_int_field(date.substr(0, 4), t.year) ||
            !parse_int_field(date.substr(5, 2), t.month) || !parse_int_field(date.substr(8, 2), t.day)) {
            return std::nullopt;
        }
    }
    t.has_date = !date.empty();
    if (!time.empty()) {
        // Cuts fractional seconds and a 'Z' or '+' zone suffix: "12:30:00.5Z" becomes "12:30:00".
        time = time.substr(0, std::min(time.find_first_of(".Z+"), time.size()));
        if (time.size() < 5 || time[2] != ':' || !parse_int_field(time.substr(0, 2), t.hour) ||
            !parse_int_field(time.substr(3, 2), t.minute)) {
            return std::nullopt;
        }
        if (time.size() >= 8 && !parse_int_field(time.substr(6, 2), t.second)) return std::nullopt;
        // A time-only value always has a time. With a date, midnight counts as no time, matching
        // serial_to_datetime.
        t.has_time = !t.has_date || t.hour != 0 || t.minute != 0 || t.second != 0;
    }
    return t;
}

// A stored number: an integer unless it has a point or an exponent (as openpyxl reads it).
std::optional<CellValue> parse_number(std::string_view s) {
    s = strip(s);
    if (s.empty()) return std::nullopt;
    const char* begin = s.data();
    const char* end = s.data() + s.size();
    // from_chars rejects a leading '+', so it is skipped before parsing.
    if (*begin == '+') ++begin;
    if (s.find_first_of(".eE") == std::string_view::npos) {
        std::int64_t i = 0;
        const auto res = std::from_chars(begin, end, i);
        if (res.ec == std::errc() && res.ptr == end) return CellValue(i);
        // Only an out-of-range integer falls through to the double parse. Other integer failures
        // mean the text is not a number.
        if (res.ec != std::errc::result_out_of_range) return std::nullopt;
    }
    double d = 0.0;
    const auto res = std::from_chars(begin, end, d);
    if (res.ec != std::errc() || res.ptr != end) return std::nullopt;
    return CellValue(d);
}

// ------------------------------------------------------------------ package parts

std::unique_ptr<ZipArchive> open_zip(const std::filesystem::path& path) {
    // Turns a ZipError into the reader's ExcelReadError; fail never returns.
    try {
        return std::make_unique<ZipArchive>(path);
    } catch (const ZipError& e) {
        fail(e.what());
    }
}

// parse_embed_pcdata stores text in its element instead of a separate node. parse_ws_pcdata_single
// keeps a whitespace-only text that is an element's only child, so a cell string of spaces
// survives.
constexpr unsigned XML_FLAGS = pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_embed_pcdata;

// A parsed part; pugixml parses in place, so the document keeps its buffer.
struct XmlPart {
    std::string buffer;
    pugi::xml_document doc;
};

std::unique_ptr<XmlPart> load_part(const ZipArchive& zip, const std::string& name) {
    auto part = std::make_unique<XmlPart>();
    try {
        part->buffer = zip.read(name);
    } catch (const ZipError& e) {
        fail(e.what());
    }
    // The node count is bounded before parsing, so an oversized part fails without being parsed.
    if (xml_node_bound(part->buffer) > MAX_XML_NODES) fail(name + ": XML の要素が多すぎます");
    const pugi::xml_parse_result res =
        part->doc.load_buffer_inplace(part->buffer.data(), part->buffer.size(), XML_FLAGS);
    if (!res)
        fail(name + ": XML を解析できません（" + res.description() + "、位置 " + std::to_string(res.offset) + "）");
    return part;
}

// Drops any namespace prefix: "x:row" gives "row", so prefixed and unprefixed parts read alike.
std::string_view local_name(const char* name) {
    const std::string_view n(name);
    const std::size_t colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// The first element child with that local name, or a null node. pugixml's null nodes give null
// children and empty attribute values, so lookups can be chained without checks.
pugi::xml_node child(pugi::xml_node node, std::string_view name) {
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && local_name(c.name()) == name) return c;
    }
    return {};
}

template <typename F>
void for_each_child(pugi::xml_node node, std::string_view name, F&& f) {
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && local_name(c.name()) == name) f(c);
    }
}

// An attribute by local name, whatever its prefix (r:id, or another prefix bound to the same namespace).
pugi::xml_attribute prefixed_attribute(pugi::xml_node node, std::string_view name) {
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        const std::string_view n(a.name());
        if (n.find(':') != std::string_view::npos && local_name(a.name()) == name) return a;
    }
    return {};
}

pugi::xml_node root_element(const XmlPart& part) {
    return part.doc.document_element();
}

// The folder of a part, with its trailing slash: "xl/workbook.xml" gives "xl/", and a name without
// a slash gives "".
std::string dir_of(std::string_view part) {
    const std::size_t slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

// A relationship target as a part name: "/xl/worksheets/sheet1.xml" is from the package root
// (openpyxl), "worksheets/sheet1.xml" relative to the source part's folder (Excel, LibreOffice).
std::string resolve_target(std::string_view source_part, std::string_view target) {
    std::string joined =
        target.starts_with("/") ? std::string(target.substr(1)) : dir_of(source_part) + std::string(target);
    std::vector<std::string> segments;
    for (const auto& seg : split_lines(replace_all(joined, "/", "\n"))) {
        if (seg.empty() || seg == ".") continue;
        if (seg == "..") {
            if (!segments.empty()) segments.pop_back();
            continue;
        }
        segments.push_back(seg);
    }
    return join(segments, "/");
}

struct Relationship {
    std::string type;
    std::string part;
};

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", and the empty source gives "_rels/.rels",
// the package's own relationships.
std::string rels_part_of(std::string_view part) {
    const std::size_t slash = part.rfind('/');
    const std::string dir = slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
    const std::string file = std::string(slash == std::string_view::npos ? part : part.substr(slash + 1));
    return dir + "_rels/" + file + ".rels";
}

// Returns an empty map when the part has no relationships file. External targets are skipped, and
// a repeated Id keeps its last entry.
std::map<std::string, Relationship> read_relationships(const ZipArchive& zip, const std::string& source_part) {
    std::map<std::string, Relationship> rels;
    const std::string name = rels_part_of(source_part);
    if (!zip.has(name)) return rels;
    const auto part = load_part(zip, name);
    for_each_child(root_element(*part), "Relationship", [&](pugi::xml_node r) {
        if (std::string_view(r.attribute("TargetMode").value()) == "External") return;
        rels[r.attribute("Id").value()] = {r.attribute("Type").value(),
                                           resolve_target(source_part, r.attribute("Target").value())};
    });
    return rels;
}

// Matches the last segment of the relationship type URI, whatever its namespace.
bool type_is(const Relationship& rel, std::string_view kind) {
    return rel.type.ends_with("/" + std::string(kind));
}

// OOXML writes characters XML cannot hold as _xHHHH_ (and a literal "_x" as _x005F_x).
std::string decode_escapes(std::string_view s) {
    if (s.find("_x") == std::string_view::npos) return std::string(s);
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && s[i + 6] == '_') {
            unsigned cp = 0;
            const auto res = std::from_chars(s.data() + i + 2, s.data() + i + 6, cp, 16);
            if (res.ec == std::errc() && res.ptr == s.data() + i + 6) {
                append_utf8(out, static_cast<char32_t>(cp));
                i += 7;
                continue;
            }
        }
        out += s[i++];
    }
    return out;
}

// Text of a shared string or an inline string: its t, or the t of its rich-text runs. Phonetic
// runs (rPh, furigana) are not part of the text.
std::string rich_text(pugi::xml_node si) {
    std::string out;
    for (pugi::xml_node c = si.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        const std::string_view name = local_name(c.name());
        if (name == "t") {
            out += c.text().get();
        } else if (name == "r") {
            if (const pugi::xml_node t = child(c, "t")) out += t.text().get();
        }
    }
    return decode_escapes(out);
}

// ------------------------------------------------------------------ workbook

std::vector<bool> read_date_styles(const XmlPart& styles) {
    // Gives one entry per cellXfs xf, in order, because a cell's s attribute indexes this list.
    // Custom numFmts override built-in ids of the same number.
    std::unordered_map<long, bool> custom;
    const pugi::xml_node root = root_element(styles);
    for_each_child(child(root, "numFmts"), "numFmt", [&](pugi::xml_node f) {
        custom[f.attribute("numFmtId").as_int(-1)] = is_date_format_code(f.attribute("formatCode").value());
    });
    std::vector<bool> dates;
    for_each_child(child(root, "cellXfs"), "xf", [&](pugi::xml_node xf) {
        const long id = xf.attribute("numFmtId").as_int(0);
        const auto it = custom.find(id);
        dates.push_back(it != custom.end() ? it->second : is_builtin_date_format(id));
    });
    return dates;
}

// Falls back to "xl/workbook.xml" when the package relationships name no officeDocument part.
Workbook read_workbook(const ZipArchive& zip) {
    Workbook wb;
    std::string workbook_part = "xl/workbook.xml";
    for (const auto& [id, rel] : read_relationships(zip, "")) {
        if (type_is(rel, "officeDocument")) {
            workbook_part = rel.part;
            break;
        }
    }
    const auto book = load_part(zip, workbook_part);
    const auto rels = read_relationships(zip, workbook_part);
    const pugi::xml_node root = root_element(*book);

    const std::string_view d1904 = child(root, "workbookPr").attribute("date1904").value();
    // Selects the 1904 serial base for every date cell of the workbook.
    wb.date1904 = d1904 == "1" || d1904 == "true";

    for_each_child(child(root, "sheets"), "sheet", [&](pugi::xml_node s) {
        Workbook::Sheet sheet{s.attribute("name").value(), {}};
        // A sheet whose r:id has no relationship fails the whole read. A sheet whose relationship
        // is not a worksheet keeps an empty part and reads as an empty grid.
        const auto it = rels.find(prefixed_attribute(s, "id").value());
        if (it == rels.end()) fail("シート「" + sheet.name + "」の参照先がありません");
        if (type_is(it->second, "worksheet")) sheet.part = it->second.part;
        wb.sheets.push_back(std::move(sheet));
    });

    for (const auto& [id, rel] : rels) {
        if (type_is(rel, "sharedStrings") && zip.has(rel.part)) {
            const auto sst = load_part(zip, rel.part);
            // Shared strings keep si order, which is what a cell's t="s" index refers to.
            for_each_child(root_element(*sst), "si",
                           [&](pugi::xml_node si) { wb.shared_strings.push_back(rich_text(si)); });
        } else if (type_is(rel, "styles") && zip.has(rel.part)) {
            wb.date_styles = read_date_styles(*load_part(zip, rel.part));
        }
    }
    return wb;
}

// ------------------------------------------------------------------ cells

CellValue read_cell_value(pugi::xml_node c, const Workbook& wb) {
    // Blank (monostate) results become empty text in read_grid, and such cells are dropped there.
    const std::string_view type = c.attribute("t").value();
    if (type == "inlineStr") {
        const pugi::xml_node is = child(c, "is");
        return is ? CellValue(rich_text(is)) : CellValue();
    }
    const pugi::xml_node v = child(c, "v");
    const std::string_view raw = v ? v.text().get() : "";
    // A formula without a stored result (as openpyxl writes them) has no known value.
    if (raw.empty()) return {};
    if (type == "s") {
        std::size_t index = 0;
        const std::string_view idx = strip(raw);
        const auto res = std::from_chars(idx.data(), idx.data() + idx.size(), index);
        // An index that is not a plain number, or is past the table, fails the whole read.
        if (res.ec != std::errc() || res.ptr != idx.data() + idx.size() || index >= wb.shared_strings.size()) {
            fail("共有文字列の参照が不正です: " + std::string(c.attribute("r").value()));
        }
        return wb.shared_strings[index];
    }
    // Formula string results and error values are both kept as text.
    if (type == "str" || type == "e") return decode_escapes(raw);
    if (type == "b") {
        const std::string_view b = strip(raw);
        if (b == "1" || b == "true") return true;
        if (b == "0" || b == "false") return false;
        // Unrecognised boolean text is kept as written.
        return std::string(raw);
    }
    if (type == "d") {
        if (auto t = parse_iso_datetime(strip(raw))) return *t;
        return std::string(raw);
    }
    auto number = parse_number(raw);
    // Not a number although typed as one: keep what is written rather than lose it.
    if (!number) return std::string(raw);
    const std::size_t style = c.attribute("s").as_uint(0);
    // A style index outside the table means not a date.
    if (style < wb.date_styles.size() && wb.date_styles[style]) {
        const double serial = std::holds_alternative<double>(*number)
                                  ? std::get<double>(*number)
                                  : static_cast<double>(std::get<std::int64_t>(*number));
        // A serial out of the date range keeps the plain number below.
        if (auto t = serial_to_datetime(serial, wb.date1904)) return *t;
    }
    return *number;
}

}  // namespace

// ------------------------------------------------------------------ the package

ExcelPackage::ExcelPackage(const std::filesystem::path& path) : zip_(open_zip(path)), workbook_(read_workbook(*zip_)) {}

// A missing part gives an empty grid. Otherwise rows are read in file order, each row's cells are
// collected, and any out-of-order rows or cells are sorted at the end.
Grid ExcelPackage::read_grid(const Workbook::Sheet& sheet, TextBudget& budget) const {
    Grid grid;
    if (sheet.part.empty()) return grid;
    const auto part = load_part(*zip_, sheet.part);
    const pugi::xml_node data = child(root_element(*part), "sheetData");
    bool sorted = true;
    std::int64_t row_no = 0;
    for_each_child(data, "row", [&](pugi::xml_node r) {
        const pugi::xml_attribute number = r.attribute("r");
        // A row without r follows the previous one: after row 5, an unnumbered row becomes row 6.
        row_no = number ? number.as_llong() : row_no + 1;
        // Keeps row numbers within a worksheet's size, so later row arithmetic cannot overflow.
        if (row_no < 1 || row_no > MAX_SHEET_ROWS) {
            fail("シート「" + sheet.name +
                 "」の行番号が不正です: " + (number ? std::string(number.value()) : std::to_string(row_no)));
        }
        Row row{row_no, {}};
        std::int64_t col = 0;
        bool cells_sorted = true;
        for_each_child(r, "c", [&](pugi::xml_node c) {
            // Without a usable r, a cell takes the column after the previous cell. An unparseable
            // ref leaves that default in place.
            std::int64_t ccol = col + 1, crow = row_no;
            if (const char* ref = c.attribute("r").value(); *ref) parse_ref(ref, ccol, crow);
            // Advanced even for blank cells, so a following unreferenced cell counts from it.
            col = ccol;
            CellValue value = read_cell_value(c, workbook_);
            std::string text(strip(cell_text(value)));
            if (text.empty()) return;
            // Charges the text length plus one against the caller's budget, only for non-blank
            // cells.
            budget.take(text.size() + 1);
            // A repeated or smaller column marks the row for sort_cells, which also drops
            // duplicates.
            if (!row.cells.empty() && row.cells.back().col >= ccol) cells_sorted = false;
            row.cells.push_back({ccol, std::move(value), std::move(text)});
        });
        // Rows with no non-blank cell are left out of the grid.
        if (row.cells.empty()) return;
        if (!cells_sorted) sort_cells(row);
        if (!grid.rows.empty() && grid.rows.back().row >= row.row) sorted = false;
        grid.rows.push_back(std::move(row));
    });
    // Rows arrive with their cells sorted, as sort_rows needs for its merge.
    if (!sorted) sort_rows(grid);
    return grid;
}

}  // namespace excel_detail

}  // namespace orvanta
