#include "app/readers/excel_reader.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "app/base/file_util.hpp"
#include "app/base/reader_delimiters.hpp"
#include "app/base/text_util.hpp"
#include "app/readers/zip_archive.hpp"

namespace orvanta {

namespace fs = std::filesystem;

namespace {

// ------------------------------------------------------------------ label tables

constexpr std::array<std::string_view, 11> HEADER_HINTS{"品名", "品目", "内容",   "摘要", "数量", "単価",
                                                        "金額", "税抜", "消費税", "税込", "合計"};
constexpr std::array<std::string_view, 9> TOTAL_LABELS{"合計",     "総合計",     "税込合計", "請求金額", "注文金額",
                                                       "発注金額", "御見積金額", "代金合計", "合計金額"};
constexpr std::array<std::string_view, 4> SUBTOTAL_LABELS{"小計", "税抜合計", "税抜額", "税抜金額"};
constexpr std::array<std::string_view, 3> TAX_LABELS{"消費税", "消費税額", "うち消費税"};
constexpr std::array<std::string_view, 7> ACCEPTANCE_LABELS{"承諾",       "受注者承諾", "受注者押印", "受注者署名",
                                                            "受注者捺印", "押印欄",     "承諾欄"};
constexpr std::array<std::string_view, 10> TITLE_HINTS{"注文書", "発注書", "注文請書", "請書", "受注書",
                                                       "申込書", "見積書", "契約書",   "覚書", "合意書"};
constexpr std::array<std::string_view, 10> SHEET_PRIORITY_HINTS{"注文請書", "請書",   "受注書", "注文書", "発注書",
                                                                "申込書",   "契約書", "覚書",   "合意書", "見積書"};
constexpr int NO_PRIORITY = 11;

constexpr std::string_view ITEM_AMOUNT_LABEL = "明細金額";
constexpr std::string_view QUANTITY_LABEL = "数量";
constexpr std::string_view UNIT_PRICE_LABEL = "単価";
constexpr std::string_view SEAL_TEXT = "印";

constexpr std::size_t TITLE_CELL_MAX_CHARS = 40;
constexpr std::size_t TITLE_ROW_MAX_CHARS = 80;

// Every header row starts a table that runs to the next blank row, so header-like rows inside
// a long table multiply the work and the recorded cells. Real forms stay far below these.
constexpr std::int64_t MAX_TABLE_ROWS_SCANNED = 2'000'000;
constexpr std::size_t MAX_TABLE_CELLS = 500'000;

[[noreturn]] void fail(const std::string& detail) {
    throw ExcelReadError("Excel の読み込みに失敗しました: " + detail);
}

template <std::size_t N>
std::optional<std::string_view> first_contained(std::string_view text, const std::array<std::string_view, N>& table) {
    for (const auto entry : table) {
        if (contains(text, entry)) return entry;
    }
    return std::nullopt;
}

// ------------------------------------------------------------------ cell values

bool is_numeric(const CellValue& v) {
    return std::holds_alternative<std::int64_t>(v) || std::holds_alternative<double>(v);
}

std::int64_t clamp_to_int(double d) {
    if (std::isnan(d)) return 0;
    // 2^63 is exactly representable; anything at or beyond it saturates.
    constexpr double limit = 9223372036854775808.0;
    if (d >= limit) return std::numeric_limits<std::int64_t>::max();
    if (d <= -limit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(std::trunc(d));
}

// Integer value of a numeric cell; reals are truncated toward zero.
std::int64_t to_int(const CellValue& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
    if (const auto* d = std::get_if<double>(&v)) return clamp_to_int(*d);
    return 0;
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return r;
}

// Shortest round-trip form with at least one decimal; exponent form from 1e16 up and below 1e-4.
std::string real_text(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    if (d == 0.0) return std::signbit(d) ? "-0.0" : "0.0";
    char buf[64];
    const auto sci = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    const std::string_view s(buf, static_cast<std::size_t>(sci.ptr - buf));
    const std::size_t e = s.find('e');
    int exponent = 0;
    std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), exponent);
    if (exponent < -4 || exponent >= 16) return std::string(s);
    std::string fixed = format_double(d);  // shortest round trip; fixed notation in this range
    if (fixed.find_first_of("e") != std::string::npos) {
        const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
        fixed.assign(buf, res.ptr);
    }
    if (fixed.find('.') == std::string::npos) fixed += ".0";
    return fixed;
}

std::string two_digits(int n) {
    return n < 10 ? "0" + std::to_string(n) : std::to_string(n);
}

std::string four_digits(int n) {
    std::string s = std::to_string(n);
    while (s.size() < 4) s.insert(s.begin(), '0');
    return s;
}

}  // namespace

std::string cell_text(const CellValue& value) {
    struct Visitor {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(std::int64_t i) const { return std::to_string(i); }
        std::string operator()(double d) const { return real_text(d); }
        std::string operator()(bool b) const { return b ? "True" : "False"; }
        std::string operator()(const ExcelDateTime& t) const {
            const std::string date = four_digits(t.year) + "-" + two_digits(t.month) + "-" + two_digits(t.day);
            const std::string time = two_digits(t.hour) + ":" + two_digits(t.minute) + ":" + two_digits(t.second);
            if (t.has_date && t.has_time) return date + " " + time;
            return t.has_date ? date : time;
        }
    };
    return std::visit(Visitor{}, value);
}

namespace excel_reader_detail {

std::string column_letter(std::int64_t column) {
    std::string letters;
    while (column > 0) {
        const std::int64_t rem = (column - 1) % 26;
        letters.insert(letters.begin(), static_cast<char>('A' + rem));
        column = (column - 1) / 26;
    }
    return letters;
}

int sheet_priority(std::string_view sheet_name) {
    for (std::size_t i = 0; i < SHEET_PRIORITY_HINTS.size(); ++i) {
        if (contains(sheet_name, SHEET_PRIORITY_HINTS[i])) return static_cast<int>(i);
    }
    return NO_PRIORITY;
}

bool is_date_format_code(std::string_view code) {
    // "General" holds an e that is no era; LibreOffice writes it as a custom format.
    std::string lowered(code);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return std::tolower(c); });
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

namespace {

using excel_reader_detail::column_letter;
using excel_reader_detail::is_date_format_code;
using excel_reader_detail::sheet_priority;

bool is_builtin_date_format(long id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// Serial day number to a date and time (openpyxl's reading of it: below one day a time of day,
// the 1900 system's phantom 29 February shifts the first two months by one day).
std::optional<ExcelDateTime> serial_to_datetime(double serial, bool date1904) {
    if (!std::isfinite(serial) || serial < 0.0 || serial >= 2958466.0) return std::nullopt;
    double whole = std::floor(serial);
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
    if (days == 0) {
        t.has_date = false;
        t.has_time = true;
        return t;
    }
    using namespace std::chrono;
    sys_days base = date1904 ? sys_days(year{1904} / 1 / 1) : sys_days(year{1899} / 12 / 30);
    if (!date1904 && days < 60) base += std::chrono::days{1};
    const year_month_day ymd{base + std::chrono::days{days}};
    t.year = static_cast<int>(ymd.year());
    t.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    t.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    t.has_date = true;
    t.has_time = seconds != 0;
    return t;
}

bool parse_int_field(std::string_view s, int& out) {
    const auto res = std::from_chars(s.data(), s.data() + s.size(), out);
    return res.ec == std::errc() && res.ptr == s.data() + s.size();
}

// ISO 8601 values of cells of type d: "2024-05-01", "2024-05-01T12:30:00", "12:30:00".
std::optional<ExcelDateTime> parse_iso_datetime(std::string_view s) {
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
        time = time.substr(0, std::min(time.find_first_of(".Z+"), time.size()));
        if (time.size() < 5 || time[2] != ':' || !parse_int_field(time.substr(0, 2), t.hour) ||
            !parse_int_field(time.substr(3, 2), t.minute)) {
            return std::nullopt;
        }
        if (time.size() >= 8 && !parse_int_field(time.substr(6, 2), t.second)) return std::nullopt;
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
    if (*begin == '+') ++begin;
    if (s.find_first_of(".eE") == std::string_view::npos) {
        std::int64_t i = 0;
        const auto res = std::from_chars(begin, end, i);
        if (res.ec == std::errc() && res.ptr == end) return CellValue(i);
        if (res.ec != std::errc::result_out_of_range) return std::nullopt;
    }
    double d = 0.0;
    const auto res = std::from_chars(begin, end, d);
    if (res.ec != std::errc() || res.ptr != end) return std::nullopt;
    return CellValue(d);
}

// ------------------------------------------------------------------ package parts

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
    const pugi::xml_parse_result res =
        part->doc.load_buffer_inplace(part->buffer.data(), part->buffer.size(), XML_FLAGS);
    if (!res)
        fail(name + ": XML を解析できません（" + res.description() + "、位置 " + std::to_string(res.offset) + "）");
    return part;
}

std::string_view local_name(const char* name) {
    const std::string_view n(name);
    const std::size_t colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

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

std::string rels_part_of(std::string_view part) {
    const std::size_t slash = part.rfind('/');
    const std::string dir = slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
    const std::string file = std::string(slash == std::string_view::npos ? part : part.substr(slash + 1));
    return dir + "_rels/" + file + ".rels";
}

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

struct Workbook {
    struct Sheet {
        std::string name;
        std::string part;  // empty: no grid (chart sheet, dialog sheet, macro sheet)
    };
    std::vector<Sheet> sheets;
    bool date1904 = false;
    std::vector<std::string> shared_strings;
    std::vector<bool> date_styles;  // by cell format index
};

std::vector<bool> read_date_styles(const XmlPart& styles) {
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
    wb.date1904 = d1904 == "1" || d1904 == "true";

    for_each_child(child(root, "sheets"), "sheet", [&](pugi::xml_node s) {
        Workbook::Sheet sheet{s.attribute("name").value(), {}};
        const auto it = rels.find(prefixed_attribute(s, "id").value());
        if (it == rels.end()) fail("シート「" + sheet.name + "」の参照先がありません");
        if (type_is(it->second, "worksheet")) sheet.part = it->second.part;
        wb.sheets.push_back(std::move(sheet));
    });

    for (const auto& [id, rel] : rels) {
        if (type_is(rel, "sharedStrings") && zip.has(rel.part)) {
            const auto sst = load_part(zip, rel.part);
            for_each_child(root_element(*sst), "si",
                           [&](pugi::xml_node si) { wb.shared_strings.push_back(rich_text(si)); });
        } else if (type_is(rel, "styles") && zip.has(rel.part)) {
            wb.date_styles = read_date_styles(*load_part(zip, rel.part));
        }
    }
    return wb;
}

// ------------------------------------------------------------------ sheet grid

struct Cell {
    std::int64_t col = 0;
    CellValue value;
    std::string text;  // cell_text, stripped; empty means blank
};

struct Row {
    std::int64_t row = 0;
    std::vector<Cell> cells;  // by column, non-blank only
};

// The non-blank cells of a sheet, rows and columns ascending. Blank cells and rows are left
// out: every pass treats them as absent, and a stray formatted cell far out (XFD1048576) then
// costs nothing.
struct Grid {
    std::vector<Row> rows;

    const Row* find(std::int64_t row) const {
        const auto it =
            std::lower_bound(rows.begin(), rows.end(), row, [](const Row& r, std::int64_t n) { return r.row < n; });
        return it != rows.end() && it->row == row ? &*it : nullptr;
    }
};

const Cell* find_cell(const Row& row, std::int64_t col) {
    const auto it = std::lower_bound(row.cells.begin(), row.cells.end(), col,
                                     [](const Cell& c, std::int64_t n) { return c.col < n; });
    return it != row.cells.end() && it->col == col ? &*it : nullptr;
}

// "AB12" -> column 28, row 12.
bool parse_ref(std::string_view ref, std::int64_t& col, std::int64_t& row) {
    std::size_t i = 0;
    std::int64_t c = 0;
    while (i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i]))) {
        c = c * 26 + (std::toupper(static_cast<unsigned char>(ref[i])) - 'A' + 1);
        if (c > 1'000'000) return false;
        ++i;
    }
    std::int64_t r = 0;
    const auto res = std::from_chars(ref.data() + i, ref.data() + ref.size(), r);
    if (i == 0 || res.ec != std::errc() || res.ptr != ref.data() + ref.size() || r < 1) return false;
    col = c;
    row = r;
    return true;
}

CellValue read_cell_value(pugi::xml_node c, const Workbook& wb) {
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
        if (res.ec != std::errc() || res.ptr != idx.data() + idx.size() || index >= wb.shared_strings.size()) {
            fail("共有文字列の参照が不正です: " + std::string(c.attribute("r").value()));
        }
        return wb.shared_strings[index];
    }
    if (type == "str" || type == "e") return decode_escapes(raw);
    if (type == "b") {
        const std::string_view b = strip(raw);
        if (b == "1" || b == "true") return true;
        if (b == "0" || b == "false") return false;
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
    if (style < wb.date_styles.size() && wb.date_styles[style]) {
        const double serial = std::holds_alternative<double>(*number)
                                  ? std::get<double>(*number)
                                  : static_cast<double>(std::get<std::int64_t>(*number));
        if (auto t = serial_to_datetime(serial, wb.date1904)) return *t;
    }
    return *number;
}

Grid read_grid(const ZipArchive& zip, const std::string& part_name, const Workbook& wb) {
    Grid grid;
    if (part_name.empty()) return grid;
    const auto part = load_part(zip, part_name);
    const pugi::xml_node data = child(root_element(*part), "sheetData");
    bool sorted = true;
    std::int64_t row_no = 0;
    for_each_child(data, "row", [&](pugi::xml_node r) {
        row_no = r.attribute("r").as_llong(row_no + 1);
        Row row{row_no, {}};
        std::int64_t col = 0;
        bool cells_sorted = true;
        for_each_child(r, "c", [&](pugi::xml_node c) {
            std::int64_t ccol = col + 1, crow = row_no;
            if (const char* ref = c.attribute("r").value(); *ref) parse_ref(ref, ccol, crow);
            col = ccol;
            CellValue value = read_cell_value(c, wb);
            std::string text(strip(cell_text(value)));
            if (text.empty()) return;
            if (!row.cells.empty() && row.cells.back().col >= ccol) cells_sorted = false;
            row.cells.push_back({ccol, std::move(value), std::move(text)});
        });
        if (row.cells.empty()) return;
        if (!cells_sorted) {
            std::stable_sort(row.cells.begin(), row.cells.end(),
                             [](const Cell& a, const Cell& b) { return a.col < b.col; });
            // A cell written twice: the later one counts.
            std::vector<Cell> unique;
            for (auto& cell : row.cells) {
                if (!unique.empty() && unique.back().col == cell.col)
                    unique.back() = std::move(cell);
                else
                    unique.push_back(std::move(cell));
            }
            row.cells = std::move(unique);
        }
        if (!grid.rows.empty() && grid.rows.back().row >= row.row) sorted = false;
        grid.rows.push_back(std::move(row));
    });
    if (!sorted) {
        std::stable_sort(grid.rows.begin(), grid.rows.end(), [](const Row& a, const Row& b) { return a.row < b.row; });
        std::vector<Row> merged;
        for (auto& row : grid.rows) {
            if (!merged.empty() && merged.back().row == row.row) {
                auto& cells = merged.back().cells;
                for (auto& cell : row.cells) {
                    const auto it = std::lower_bound(cells.begin(), cells.end(), cell.col,
                                                     [](const Cell& c, std::int64_t n) { return c.col < n; });
                    if (it != cells.end() && it->col == cell.col)
                        *it = std::move(cell);
                    else
                        cells.insert(it, std::move(cell));
                }
            } else {
                merged.push_back(std::move(row));
            }
        }
        grid.rows = std::move(merged);
    }
    return grid;
}

std::string address(std::int64_t col, std::int64_t row) {
    return column_letter(col) + std::to_string(row);
}

// ------------------------------------------------------------------ scanning

struct ScanState {
    std::vector<std::string> lines;
    std::int64_t table_rows_scanned = 0;
    std::size_t table_cells = 0;
};

void scan_text_and_titles(const std::string& sheet, const Grid& grid, ExcelExtract& ex, ScanState& st) {
    st.lines.push_back(sheet_delimiter_line(sheet));
    bool first_row = true;
    for (const Row& row : grid.rows) {
        std::vector<std::string> texts;
        texts.reserve(row.cells.size());
        for (const Cell& cell : row.cells) {
            if (first_contained(cell.text, TITLE_HINTS) && cp_length(cell.text) <= TITLE_CELL_MAX_CHARS) {
                ex.title_candidates.push_back(cell.text);
            }
            if (first_contained(cell.text, ACCEPTANCE_LABELS) || cell.text == SEAL_TEXT) {
                ex.acceptance_cells.push_back({sheet, address(cell.col, row.row), cell.text, cell.text});
            }
            texts.push_back(cell.text);
        }
        if (first_row) {
            std::string joined = join(texts, " ");
            if (cp_length(joined) <= TITLE_ROW_MAX_CHARS) ex.title_candidates.push_back(std::move(joined));
            first_row = false;
        }
        st.lines.push_back(join(texts, "\t"));
    }
}

void record_table_cell(std::vector<CellRef>& list, const std::string& sheet, const Row& row, const Cell& cell,
                       std::string_view label, ScanState& st) {
    if (++st.table_cells > MAX_TABLE_CELLS) fail("明細表として読む行が多すぎるため解析できません");
    list.push_back({sheet, address(cell.col, row.row), cell.value, std::string(label)});
}

void scan_tables(const std::string& sheet, const Grid& grid, ExcelExtract& ex, ScanState& st) {
    for (std::size_t h = 0; h < grid.rows.size(); ++h) {
        const Row& header = grid.rows[h];
        std::vector<std::pair<std::string, std::int64_t>> columns;
        for (const Cell& cell : header.cells) {
            for (const auto hint : HEADER_HINTS) {
                if (!contains(cell.text, hint)) continue;
                const bool seen =
                    std::any_of(columns.begin(), columns.end(), [&](const auto& p) { return p.first == hint; });
                if (!seen) columns.emplace_back(hint, cell.col);
            }
        }
        if (columns.size() < 2) continue;

        auto column_of = [&](std::string_view hint) -> std::optional<std::int64_t> {
            for (const auto& [name, col] : columns) {
                if (name == hint) return col;
            }
            return std::nullopt;
        };
        const auto amount_col = column_of("金額");
        const auto quantity_col = column_of("数量");
        const auto price_col = column_of("単価");

        DetectedTable table{sheet, header.row, columns, {}};
        // Item rows run to the first blank row; rows left out of the grid are blank.
        for (std::size_t i = h + 1;
             i < grid.rows.size() && grid.rows[i].row == header.row + static_cast<std::int64_t>(i - h); ++i) {
            if (++st.table_rows_scanned > MAX_TABLE_ROWS_SCANNED)
                fail("明細表として読む行が多すぎるため解析できません");
            const Row& row = grid.rows[i];
            const bool item = std::any_of(columns.begin(), columns.end(),
                                          [&](const auto& p) { return find_cell(row, p.second) != nullptr; });
            if (!item) continue;
            table.data_rows.push_back(row.row);
            auto take = [&](const std::optional<std::int64_t>& col, std::vector<CellRef>& list,
                            std::string_view label) {
                if (!col) return;
                const Cell* cell = find_cell(row, *col);
                if (cell && is_numeric(cell->value)) record_table_cell(list, sheet, row, *cell, label, st);
            };
            take(amount_col, ex.total_amount_cells, ITEM_AMOUNT_LABEL);
            take(quantity_col, ex.quantity_cells, QUANTITY_LABEL);
            take(price_col, ex.unit_price_cells, UNIT_PRICE_LABEL);
        }
        ex.detected_tables.push_back(std::move(table));
    }
}

void scan_labelled_amounts(const std::string& sheet, const Grid& grid, ExcelExtract& ex) {
    for (std::size_t r = 0; r < grid.rows.size(); ++r) {
        const Row& row = grid.rows[r];
        // next_numeric[i]: index of the first numeric cell right of cell i, or npos.
        std::vector<std::size_t> next_numeric(row.cells.size(), std::string::npos);
        std::size_t next = std::string::npos;
        for (std::size_t i = row.cells.size(); i-- > 0;) {
            next_numeric[i] = next;
            if (is_numeric(row.cells[i].value)) next = i;
        }
        const Row* below = grid.find(row.row + 1);
        for (std::size_t i = 0; i < row.cells.size(); ++i) {
            const Cell& cell = row.cells[i];
            std::vector<CellRef>* list = nullptr;
            std::optional<std::string_view> label;
            if ((label = first_contained(cell.text, SUBTOTAL_LABELS))) {
                list = &ex.subtotal_cells;
            } else if ((label = first_contained(cell.text, TAX_LABELS))) {
                list = &ex.tax_amount_cells;
            } else if ((label = first_contained(cell.text, TOTAL_LABELS))) {
                list = &ex.total_amount_cells;
            } else {
                continue;
            }
            if (next_numeric[i] != std::string::npos) {
                const Cell& amount = row.cells[next_numeric[i]];
                list->push_back({sheet, address(amount.col, row.row), amount.value, std::string(*label)});
            } else if (const Cell* under = below ? find_cell(*below, cell.col) : nullptr;
                       under && is_numeric(under->value)) {
                list->push_back({sheet, address(under->col, below->row), under->value, std::string(*label)});
            }
        }
    }
}

// ------------------------------------------------------------------ recommendation

std::int64_t row_of(const CellRef& cell) {
    std::int64_t col = 0, row = 0;
    parse_ref(cell.address, col, row);
    return row;
}

// The sheet of highest priority among the cells' sheets; of equally ranked sheets, the one
// scanned first (workbook order).
std::string best_sheet(const std::vector<const CellRef*>& cells) {
    const CellRef* best = nullptr;
    for (const CellRef* c : cells) {
        if (!best || sheet_priority(c->sheet) < sheet_priority(best->sheet)) best = c;
    }
    return best ? best->sheet : std::string();
}

std::vector<const CellRef*> pointers(const std::vector<CellRef>& cells) {
    std::vector<const CellRef*> out;
    out.reserve(cells.size());
    for (const auto& c : cells) out.push_back(&c);
    return out;
}

// The cell of the best sheet that was added last.
const CellRef& pick_best_cell(const std::vector<const CellRef*>& cells) {
    const std::string sheet = best_sheet(cells);
    const CellRef* chosen = cells.front();
    for (const CellRef* c : cells) {
        if (c->sheet == sheet) chosen = c;
    }
    return *chosen;
}

void recommend(ExcelExtract& ex, const std::string& label, std::int64_t value, const CellRef& source,
               const std::string& status, const std::string& note) {
    ex.recommended_primary_label = label;
    ex.recommended_primary_value = value;
    ex.recommended_primary_source = source;
    ex.recommended_primary_status = status;
    ex.recommended_primary_note = note;
}

void select_recommended_primary(ExcelExtract& ex) {
    // 1. A subtotal beside a separately stated consumption tax.
    if (!ex.subtotal_cells.empty() && !ex.tax_amount_cells.empty()) {
        const CellRef& c = pick_best_cell(pointers(ex.subtotal_cells));
        const std::int64_t v = to_int(c.value);
        recommend(ex, "小計（税抜）", v, c, "known",
                  "小計（税抜）" + format_yen(v) + " 円を記載金額候補としました（" + c.full_address() +
                      "、消費税額が別記）。");
        return;
    }
    // 2. A labelled total.
    std::vector<const CellRef*> labelled, items;
    for (const auto& c : ex.total_amount_cells) (c.label == ITEM_AMOUNT_LABEL ? items : labelled).push_back(&c);
    if (!labelled.empty()) {
        const CellRef& c = pick_best_cell(labelled);
        const std::int64_t v = to_int(c.value);
        recommend(ex, "合計（" + c.label + "）", v, c, "known",
                  c.label + " " + format_yen(v) + " 円を記載金額候補としました（" + c.full_address() + "）。");
        return;
    }
    // 3. The item amounts of the best sheet, added up.
    if (!items.empty()) {
        const std::string sheet = best_sheet(items);
        std::int64_t sum = 0;
        std::int64_t count = 0;
        const CellRef* first = nullptr;
        for (const CellRef* c : items) {
            if (c->sheet != sheet) continue;
            if (!first) first = c;
            sum = saturating_add(sum, to_int(c->value));
            ++count;
        }
        if (sum > 0) {
            recommend(ex, "明細合算", sum, *first, "known",
                      "明細行の金額列を合算しました：" + format_yen(sum) + " 円（" + sheet + "、" +
                          std::to_string(count) + " 行）。");
            return;
        }
    }
    // 4. Quantity times unit price, row by row, on the best sheet.
    if (!ex.unit_price_cells.empty()) {
        const std::string sheet = best_sheet(pointers(ex.unit_price_cells));
        std::map<std::int64_t, const CellRef*> prices, quantities;
        for (const auto& c : ex.unit_price_cells) {
            if (c.sheet == sheet) prices[row_of(c)] = &c;
        }
        for (const auto& c : ex.quantity_cells) {
            if (c.sheet == sheet) quantities[row_of(c)] = &c;
        }
        bool paired = false, any_real = false;
        std::int64_t int_sum = 0;
        double real_sum = 0.0;
        for (const auto& [row, price] : prices) {
            const auto q = quantities.find(row);
            if (q == quantities.end()) continue;
            paired = true;
            const CellValue& qv = q->second->value;
            const CellValue& pv = price->value;
            if (std::holds_alternative<std::int64_t>(qv) && std::holds_alternative<std::int64_t>(pv)) {
                std::int64_t product = 0;
                if (__builtin_mul_overflow(std::get<std::int64_t>(qv), std::get<std::int64_t>(pv), &product)) {
                    any_real = true;
                    real_sum += static_cast<double>(std::get<std::int64_t>(qv)) *
                                static_cast<double>(std::get<std::int64_t>(pv));
                } else {
                    int_sum = saturating_add(int_sum, product);
                }
            } else {
                any_real = true;
                auto as_double = [](const CellValue& v) {
                    return std::holds_alternative<double>(v) ? std::get<double>(v)
                                                             : static_cast<double>(std::get<std::int64_t>(v));
                };
                real_sum += as_double(qv) * as_double(pv);
            }
        }
        const std::int64_t total = any_real ? clamp_to_int(static_cast<double>(int_sum) + real_sum) : int_sum;
        if (paired && total > 0) {
            recommend(ex, "数量×単価（推定）", total, *prices.begin()->second, "known",
                      "明細行の数量×単価から推定総額 " + format_yen(total) + " 円を算出（" + sheet + "）。");
            return;
        }
    }
    // 5. A unit price alone: the amount is not settled.
    if (!ex.unit_price_cells.empty()) {
        const CellRef& c = pick_best_cell(pointers(ex.unit_price_cells));
        const std::int64_t v = to_int(c.value);
        recommend(ex, "単価のみ", v, c, "needs_review",
                  "単価 " + format_yen(v) + " 円のみで数量が確定しません（" + c.full_address() +
                      "）。記載金額は要確認です。");
        return;
    }
    // 6. Nothing to recommend.
    ex.recommended_primary_label.clear();
    ex.recommended_primary_value.reset();
    ex.recommended_primary_source.reset();
    ex.recommended_primary_note.clear();
    ex.recommended_primary_status = "unknown";
}

}  // namespace

ExcelExtract read_excel(const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) throw ExcelReadError("ファイルが見つかりません: " + path.string());
    const std::string ext = lower_extension(path);
    if (ext != ".xlsx" && ext != ".xlsm") {
        throw ExcelReadError("対応していない拡張子です: " + path.filename().extension().string());
    }

    std::unique_ptr<ZipArchive> zip;
    try {
        zip = std::make_unique<ZipArchive>(path);
    } catch (const ZipError& e) {
        fail(e.what());
    }
    const Workbook wb = read_workbook(*zip);

    ExcelExtract ex;
    for (const auto& s : wb.sheets) ex.sheet_names.push_back(s.name);

    std::vector<std::size_t> order(wb.sheets.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return sheet_priority(wb.sheets[a].name) < sheet_priority(wb.sheets[b].name);
    });

    ScanState st;
    for (const std::size_t i : order) {
        const auto& sheet = wb.sheets[i];
        const Grid grid = read_grid(*zip, sheet.part, wb);
        scan_text_and_titles(sheet.name, grid, ex, st);
        scan_tables(sheet.name, grid, ex, st);
        scan_labelled_amounts(sheet.name, grid, ex);
    }
    ex.text = join(st.lines, "\n");
    select_recommended_primary(ex);
    return ex;
}

}  // namespace orvanta
