#include "app/readers/word_reader.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <stdexcept>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "app/base/text_util.hpp"
#include "app/readers/zip_archive.hpp"

namespace orvanta {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view DOCUMENT_PART = "word/document.xml";
constexpr std::string_view DOCUMENT_RELS_PART = "word/_rels/document.xml.rels";

// Word allows 63 columns; merge tracking stops far beyond that so a hostile gridSpan
// cannot make us allocate.
constexpr std::size_t MAX_GRID_COLUMNS = 1024;

// A failure while reading the package; becomes the {error} of the user message.
class DocxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// pugixml keeps prefixes as written: compare the part after the colon.
std::string_view local_name(const char* qualified) {
    const std::string_view name(qualified);
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view local_name(const pugi::xml_node& node) {
    return local_name(node.name());
}

pugi::xml_node child_named(const pugi::xml_node& parent, std::string_view name) {
    for (pugi::xml_node c : parent.children()) {
        if (c.type() == pugi::node_element && local_name(c) == name) return c;
    }
    return {};
}

std::optional<std::string_view> attribute(const pugi::xml_node& node, std::string_view name) {
    for (pugi::xml_attribute a : node.attributes()) {
        if (local_name(a.name()) == name) return std::string_view(a.value());
    }
    return std::nullopt;
}

// Content controls and custom XML wrap blocks, rows and cells without changing what they hold.
bool is_transparent_wrapper(std::string_view name) {
    return name == "sdt" || name == "customXml";
}

pugi::xml_node wrapper_content(const pugi::xml_node& wrapper) {
    return local_name(wrapper) == "sdt" ? child_named(wrapper, "sdtContent") : wrapper;
}

// The elements named `name` among the children, looking through the wrappers.
void collect_children(const pugi::xml_node& parent, std::string_view name, std::vector<pugi::xml_node>& out) {
    for (pugi::xml_node c : parent.children()) {
        if (c.type() != pugi::node_element) continue;
        const std::string_view ln = local_name(c);
        if (ln == name) {
            out.push_back(c);
        } else if (is_transparent_wrapper(ln)) {
            collect_children(wrapper_content(c), name, out);
        }
    }
}

std::vector<pugi::xml_node> children_named(const pugi::xml_node& parent, std::string_view name) {
    std::vector<pugi::xml_node> out;
    collect_children(parent, name, out);
    return out;
}

void append_run_text(const pugi::xml_node& run, std::string& out) {
    for (pugi::xml_node c : run.children()) {
        if (c.type() != pugi::node_element) continue;
        const std::string_view ln = local_name(c);
        if (ln == "t") {
            for (pugi::xml_node v : c.children()) {
                if (v.type() == pugi::node_pcdata || v.type() == pugi::node_cdata) out += v.value();
            }
        } else if (ln == "tab") {
            out += '\t';
        } else if (ln == "br" || ln == "cr") {
            out += '\n';
        }
        // delText (deleted revisions) and instrText (field codes) are not document text.
    }
}

// Run containers inside a paragraph whose text is shown as ordinary text.
bool is_inline_container(std::string_view name) {
    return name == "hyperlink" || name == "smartTag" || name == "ins" || name == "fldSimple" || name == "customXml" ||
           name == "moveTo" || name == "dir" || name == "bdo";
}

void append_inline_text(const pugi::xml_node& parent, std::string& out) {
    for (pugi::xml_node c : parent.children()) {
        if (c.type() != pugi::node_element) continue;
        const std::string_view ln = local_name(c);
        if (ln == "r") {
            append_run_text(c, out);
        } else if (ln == "sdt") {
            append_inline_text(child_named(c, "sdtContent"), out);
        } else if (is_inline_container(ln)) {
            append_inline_text(c, out);
        }
    }
}

std::string paragraph_text(const pugi::xml_node& p) {
    std::string out;
    append_inline_text(p, out);
    return out;
}

// Paragraphs with something other than white space, unstripped.
void append_paragraphs(const std::vector<pugi::xml_node>& paragraphs, std::vector<std::string>& parts) {
    for (const auto& p : paragraphs) {
        std::string text = paragraph_text(p);
        if (!strip(text).empty()) parts.push_back(std::move(text));
    }
}

std::string cell_text(const pugi::xml_node& tc) {
    std::string out;
    bool first = true;
    for (const auto& p : children_named(tc, "p")) {
        if (!first) out += '\n';
        first = false;
        out += paragraph_text(p);
    }
    return out;
}

std::size_t int_attribute(const pugi::xml_node& node, std::size_t fallback) {
    const auto v = attribute(node, "val");
    if (!v || v->empty()) return fallback;
    std::size_t n = 0;
    for (char c : *v) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return fallback;
        n = std::min<std::size_t>(n * 10 + static_cast<std::size_t>(c - '0'), MAX_GRID_COLUMNS);
    }
    return n;
}

// One table's cells, each distinct stripped text once. A merged cell is seen once per grid
// cell it covers: a horizontal merge spans several columns, and the cells that continue a
// vertical merge show the text of the cell that started it.
void append_table(const pugi::xml_node& tbl, std::vector<std::string>& parts) {
    std::unordered_set<std::string> seen;
    std::vector<std::string> above;  // text per grid column in the previous row
    for (const auto& tr : children_named(tbl, "tr")) {
        std::vector<std::string> row;
        const pugi::xml_node tr_pr = child_named(tr, "trPr");
        std::size_t col = tr_pr ? int_attribute(child_named(tr_pr, "gridBefore"), 0) : 0;
        for (const auto& tc : children_named(tr, "tc")) {
            const pugi::xml_node tc_pr = child_named(tc, "tcPr");
            const std::size_t span = std::max<std::size_t>(1, int_attribute(child_named(tc_pr, "gridSpan"), 1));
            const pugi::xml_node vmerge = child_named(tc_pr, "vMerge");
            const auto vmerge_val = vmerge ? attribute(vmerge, "val") : std::nullopt;
            const bool continues = vmerge && (!vmerge_val || *vmerge_val == "continue");
            std::string text = continues && col < above.size() ? above[col] : cell_text(tc);
            for (std::size_t k = 0; k < span && col < MAX_GRID_COLUMNS; ++k, ++col) {
                if (row.size() <= col) row.resize(col + 1);
                row[col] = text;
            }
            const std::string stripped(strip(text));
            if (stripped.empty() || !seen.insert(stripped).second) continue;
            parts.push_back(stripped);
        }
        above = std::move(row);
    }
}

pugi::xml_document parse_part(const ZipArchive& zip, std::string_view part) {
    const std::string xml = zip.read(part);
    pugi::xml_document doc;
    const pugi::xml_parse_result r =
        doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!r) {
        throw DocxError(std::string(part) + ": " + r.description() + " (offset " + std::to_string(r.offset) + ")");
    }
    return doc;
}

pugi::xml_node root_element(const pugi::xml_document& doc) {
    for (pugi::xml_node c : doc.children()) {
        if (c.type() == pugi::node_element) return c;
    }
    return {};
}

// Relationship id -> part name inside the package.
using Relationships = std::map<std::string, std::string, std::less<>>;

// Targets are relative to word/ or, with a leading slash, to the package root.
std::string resolve_target(std::string_view target) {
    std::string joined = target.starts_with('/') ? std::string(target.substr(1)) : "word/" + std::string(target);
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start <= joined.size()) {
        std::size_t slash = joined.find('/', start);
        if (slash == std::string::npos) slash = joined.size();
        const std::string seg = joined.substr(start, slash - start);
        if (seg == "..") {
            if (!segments.empty()) segments.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segments.push_back(seg);
        }
        start = slash + 1;
    }
    return join(segments, "/");
}

Relationships read_relationships(const ZipArchive& zip) {
    Relationships rels;
    if (!zip.has(DOCUMENT_RELS_PART)) return rels;
    const pugi::xml_document doc = parse_part(zip, DOCUMENT_RELS_PART);
    for (pugi::xml_node r : root_element(doc).children()) {
        if (r.type() != pugi::node_element || local_name(r) != "Relationship") continue;
        const auto id = attribute(r, "Id");
        const auto target = attribute(r, "Target");
        const auto mode = attribute(r, "TargetMode");
        if (!id || !target || (mode && *mode == "External")) continue;
        rels.emplace(std::string(*id), resolve_target(*target));
    }
    return rels;
}

// The relationship id of a section's default header or footer, if the section has its own.
std::optional<std::string> default_reference(const pugi::xml_node& sect_pr, std::string_view element) {
    for (pugi::xml_node c : sect_pr.children()) {
        if (c.type() != pugi::node_element || local_name(c) != element) continue;
        const auto type = attribute(c, "type");
        if (type && *type != "default") continue;
        if (const auto id = attribute(c, "id")) return std::string(*id);
    }
    return std::nullopt;
}

struct Body {
    std::vector<pugi::xml_node> paragraphs;
    std::vector<pugi::xml_node> tables;
    std::vector<pugi::xml_node> sections;  // w:sectPr in document order
};

void walk_body(const pugi::xml_node& container, Body& body) {
    for (pugi::xml_node c : container.children()) {
        if (c.type() != pugi::node_element) continue;
        const std::string_view ln = local_name(c);
        if (ln == "p") {
            body.paragraphs.push_back(c);
            // A section that ends inside the body keeps its properties in that paragraph.
            if (const pugi::xml_node sect = child_named(child_named(c, "pPr"), "sectPr")) body.sections.push_back(sect);
        } else if (ln == "tbl") {
            body.tables.push_back(c);
        } else if (ln == "sectPr") {
            body.sections.push_back(c);
        } else if (is_transparent_wrapper(ln)) {
            walk_body(wrapper_content(c), body);
        }
    }
}

// Headers and footers as each section presents them: a section without a default header
// of its own shows the one of the section before it.
void append_headers_and_footers(const ZipArchive& zip, const Body& body, std::vector<std::string>& parts) {
    if (body.sections.empty()) return;
    const Relationships rels = read_relationships(zip);
    std::map<std::string, std::vector<std::string>, std::less<>> texts_of_part;
    auto part_texts = [&](const std::string& id) -> const std::vector<std::string>& {
        const auto rel = rels.find(id);
        if (rel == rels.end()) throw DocxError(std::string(DOCUMENT_PART) + ": 参照先が見つかりません: " + id);
        auto cached = texts_of_part.find(rel->second);
        if (cached != texts_of_part.end()) return cached->second;
        const pugi::xml_document doc = parse_part(zip, rel->second);
        std::vector<std::string> texts;
        append_paragraphs(children_named(root_element(doc), "p"), texts);
        return texts_of_part.emplace(rel->second, std::move(texts)).first->second;
    };
    std::optional<std::string> header;
    std::optional<std::string> footer;
    for (const auto& sect : body.sections) {
        if (auto id = default_reference(sect, "headerReference")) header = std::move(id);
        if (auto id = default_reference(sect, "footerReference")) footer = std::move(id);
        if (header) {
            const auto& texts = part_texts(*header);
            parts.insert(parts.end(), texts.begin(), texts.end());
        }
        if (footer) {
            const auto& texts = part_texts(*footer);
            parts.insert(parts.end(), texts.begin(), texts.end());
        }
    }
}

std::string collect_text(const fs::path& path, std::size_t entry_cap) {
    const ZipArchive zip(path, entry_cap);
    if (!zip.has(DOCUMENT_PART)) throw DocxError(std::string(DOCUMENT_PART) + " がありません");
    const pugi::xml_document doc = parse_part(zip, DOCUMENT_PART);
    const pugi::xml_node body_node = child_named(root_element(doc), "body");
    if (!body_node) throw DocxError(std::string(DOCUMENT_PART) + " に本文 (w:body) がありません");

    Body body;
    walk_body(body_node, body);
    std::vector<std::string> parts;
    append_paragraphs(body.paragraphs, parts);
    for (const auto& tbl : body.tables) append_table(tbl, parts);
    append_headers_and_footers(zip, body, parts);
    return join(parts, "\n");
}

}  // namespace

namespace word_reader_detail {

std::string read_docx(const std::filesystem::path& path, std::size_t entry_cap) {
    std::error_code ec;
    if (!fs::exists(path, ec)) throw WordReadError("ファイルが見つかりません: " + path.string());
    std::string suffix = path.filename().extension().string();
    if (suffix == ".") suffix.clear();  // "name." has no suffix
    if (ascii_lower(suffix) != ".docx") throw WordReadError("対応していない拡張子です: " + suffix);
    try {
        // libzip would report "Operation not supported" for a folder and block on a FIFO.
        const fs::file_status st = fs::status(path, ec);
        if (fs::is_directory(st)) throw DocxError("フォルダです");
        if (!ec && !fs::is_regular_file(st)) throw DocxError("通常のファイルではありません");
        return collect_text(path, entry_cap);
    } catch (const ZipError& e) {
        throw WordReadError(std::string("docx の読み込みに失敗しました: ") + e.what());
    } catch (const DocxError& e) {
        throw WordReadError(std::string("docx の読み込みに失敗しました: ") + e.what());
    }
}

}  // namespace word_reader_detail

std::string read_docx(const std::filesystem::path& path) {
    return word_reader_detail::read_docx(path, ZipArchive::DEFAULT_ENTRY_CAP);
}

}  // namespace orvanta
