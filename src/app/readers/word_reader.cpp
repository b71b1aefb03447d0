#include "app/readers/word_reader.hpp"

#include <algorithm>
#include <cctype>
#include <deque>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <stdexcept>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "app/base/text_util.hpp"
#include "app/readers/reader_limits.hpp"
#include "app/readers/zip_archive.hpp"

namespace orvanta {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view DOCUMENT_PART = "word/document.xml";
constexpr std::string_view DOCUMENT_RELS_PART = "word/_rels/document.xml.rels";

// Word allows 63 columns; merge tracking stops far beyond that so a hostile gridSpan
// cannot make us allocate.
constexpr std::size_t MAX_GRID_COLUMNS = 1024;

[[noreturn]] void fail(std::string_view detail) {
    throw WordReadError("docx の読み込みに失敗しました: " + std::string(detail));
}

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

// Calls visit(element) for the elements below `parent` in document order; visit returns the node
// whose children come next (its own, or a wrapper's content), or a null node to skip them. Walks
// with a stack of its own: a file may nest wrappers tens of thousands deep.
template <typename Visit>
void walk_elements(const pugi::xml_node& parent, Visit&& visit) {
    std::vector<pugi::xml_node> resume;  // where to go on after each entered node
    pugi::xml_node c = parent.first_child();
    while (c || !resume.empty()) {
        if (!c) {
            c = resume.back();
            resume.pop_back();
            continue;
        }
        const pugi::xml_node next = c.next_sibling();
        const pugi::xml_node into = c.type() == pugi::node_element ? visit(c) : pugi::xml_node();
        if (into && into.first_child()) {
            if (next) resume.push_back(next);
            c = into.first_child();
        } else {
            c = next;
        }
    }
}

// The elements named `name` among the children, looking through the wrappers.
std::vector<pugi::xml_node> children_named(const pugi::xml_node& parent, std::string_view name) {
    std::vector<pugi::xml_node> out;
    walk_elements(parent, [&](const pugi::xml_node& c) {
        const std::string_view ln = local_name(c);
        if (ln == name) {
            out.push_back(c);
        } else if (is_transparent_wrapper(ln)) {
            return wrapper_content(c);
        }
        return pugi::xml_node();
    });
    return out;
}

// Appends `s` to a text being built, refusing before it grows past what the document may still give.
void append_counted(std::string& out, std::string_view s, const TextBudget& budget) {
    budget.check(out.size() + s.size());
    out += s;
}

void append_run_text(const pugi::xml_node& run, std::string& out, const TextBudget& budget) {
    for (pugi::xml_node c : run.children()) {
        if (c.type() != pugi::node_element) continue;
        const std::string_view ln = local_name(c);
        if (ln == "t") {
            for (pugi::xml_node v : c.children()) {
                if (v.type() == pugi::node_pcdata || v.type() == pugi::node_cdata)
                    append_counted(out, v.value(), budget);
            }
        } else if (ln == "tab") {
            append_counted(out, "\t", budget);
        } else if (ln == "br" || ln == "cr") {
            append_counted(out, "\n", budget);
        }
        // delText (deleted revisions) and instrText (field codes) are not document text.
    }
}

// Run containers inside a paragraph whose text is shown as ordinary text.
bool is_inline_container(std::string_view name) {
    return name == "hyperlink" || name == "smartTag" || name == "ins" || name == "fldSimple" || name == "customXml" ||
           name == "moveTo" || name == "dir" || name == "bdo";
}

void append_paragraph_text(const pugi::xml_node& p, std::string& out, const TextBudget& budget) {
    walk_elements(p, [&](const pugi::xml_node& c) {
        const std::string_view ln = local_name(c);
        if (ln == "r") {
            append_run_text(c, out, budget);
        } else if (ln == "sdt") {
            return child_named(c, "sdtContent");
        } else if (is_inline_container(ln)) {
            return c;
        }
        return pugi::xml_node();
    });
}

// The parts of the text in order, each counted against the document's limit as it is added. A
// part shown many times (the header that every section inherits) is held once and referred to.
class TextParts {
public:
    explicit TextParts(TextBudget& budget) : budget_(budget) {}

    // A part that stays alive, unchanged, until join().
    void add_ref(std::string_view part) {
        budget_.take(part.size() + (parts_.empty() ? 0 : 1));
        parts_.push_back(part);
    }
    // Keeps `text` alive until join() without adding it: for a part added more than once.
    std::string_view keep(std::string text) { return owned_.emplace_back(std::move(text)); }
    void add(std::string part) { add_ref(keep(std::move(part))); }
    std::string_view last() const { return parts_.back(); }

    std::string join() const {
        std::string out;
        out.reserve(budget_.used());
        for (std::size_t i = 0; i < parts_.size(); ++i) {
            if (i) out += '\n';
            out += parts_[i];
        }
        return out;
    }

private:
    TextBudget& budget_;
    std::deque<std::string> owned_;  // a deque: adding never moves the parts already referred to
    std::vector<std::string_view> parts_;
};

// Paragraphs with something other than white space, unstripped.
std::vector<std::string> paragraph_texts(const std::vector<pugi::xml_node>& paragraphs, const TextBudget& budget) {
    std::vector<std::string> texts;
    std::size_t total = 0;
    for (const auto& p : paragraphs) {
        std::string text;
        append_paragraph_text(p, text, budget);
        if (strip(text).empty()) continue;
        total += text.size() + (texts.empty() ? 0 : 1);
        budget.check(total);
        texts.push_back(std::move(text));
    }
    return texts;
}

std::string cell_text(const pugi::xml_node& tc, const TextBudget& budget) {
    std::string out;
    bool first = true;
    for (const auto& p : children_named(tc, "p")) {
        if (!first) append_counted(out, "\n", budget);
        first = false;
        append_paragraph_text(p, out, budget);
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
// vertical merge show the text of the cell that started it, which its own row already took (or
// found blank or repeated): they add nothing, and nothing is copied for them.
void append_table(const pugi::xml_node& tbl, TextParts& parts, const TextBudget& budget) {
    std::unordered_set<std::string_view> seen;  // views of the parts taken from this table
    std::size_t above_width = 0;                // grid columns the previous row covers
    for (const auto& tr : children_named(tbl, "tr")) {
        std::size_t width = 0;
        const pugi::xml_node tr_pr = child_named(tr, "trPr");
        std::size_t col = tr_pr ? int_attribute(child_named(tr_pr, "gridBefore"), 0) : 0;
        for (const auto& tc : children_named(tr, "tc")) {
            const pugi::xml_node tc_pr = child_named(tc, "tcPr");
            const std::size_t span = std::max<std::size_t>(1, int_attribute(child_named(tc_pr, "gridSpan"), 1));
            const pugi::xml_node vmerge = child_named(tc_pr, "vMerge");
            const auto vmerge_val = vmerge ? attribute(vmerge, "val") : std::nullopt;
            const bool continues = vmerge && (!vmerge_val || *vmerge_val == "continue");
            const bool shown_above = continues && col < above_width;
            for (std::size_t k = 0; k < span && col < MAX_GRID_COLUMNS; ++k, ++col) width = col + 1;
            if (shown_above) continue;
            const std::string text = cell_text(tc, budget);
            const std::string_view stripped = strip(text);
            if (stripped.empty() || seen.contains(stripped)) continue;
            parts.add(std::string(stripped));
            seen.insert(parts.last());
        }
        above_width = width;
    }
}

pugi::xml_document parse_part(const ZipArchive& zip, std::string_view part) {
    const std::string xml = zip.read(part);
    if (xml_node_bound(xml) > MAX_XML_NODES) throw DocxError(std::string(part) + ": XML の要素が多すぎます");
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
    walk_elements(container, [&](const pugi::xml_node& c) {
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
            return wrapper_content(c);
        }
        return pugi::xml_node();
    });
}

// Headers and footers as each section presents them: a section without a default header
// of its own shows the one of the section before it. Each part is read once; the sections
// that show it refer to its texts.
void append_headers_and_footers(const ZipArchive& zip, const Body& body, TextParts& parts, const TextBudget& budget) {
    if (body.sections.empty()) return;
    const Relationships rels = read_relationships(zip);
    std::map<std::string, std::vector<std::string_view>, std::less<>> texts_of_part;
    auto part_texts = [&](const std::string& id) -> const std::vector<std::string_view>& {
        const auto rel = rels.find(id);
        if (rel == rels.end()) throw DocxError(std::string(DOCUMENT_PART) + ": 参照先が見つかりません: " + id);
        auto cached = texts_of_part.find(rel->second);
        if (cached != texts_of_part.end()) return cached->second;
        const pugi::xml_document doc = parse_part(zip, rel->second);
        std::vector<std::string_view> texts;
        for (auto& text : paragraph_texts(children_named(root_element(doc), "p"), budget)) {
            texts.push_back(parts.keep(std::move(text)));
        }
        return texts_of_part.emplace(rel->second, std::move(texts)).first->second;
    };
    std::optional<std::string> header;
    std::optional<std::string> footer;
    for (const auto& sect : body.sections) {
        if (auto id = default_reference(sect, "headerReference")) header = std::move(id);
        if (auto id = default_reference(sect, "footerReference")) footer = std::move(id);
        if (header) {
            for (const auto text : part_texts(*header)) parts.add_ref(text);
        }
        if (footer) {
            for (const auto text : part_texts(*footer)) parts.add_ref(text);
        }
    }
}

std::string collect_text(const fs::path& path, std::size_t entry_cap, std::size_t text_limit) {
    const ZipArchive zip(path, entry_cap);
    if (!zip.has(DOCUMENT_PART)) throw DocxError(std::string(DOCUMENT_PART) + " がありません");
    const pugi::xml_document doc = parse_part(zip, DOCUMENT_PART);
    const pugi::xml_node body_node = child_named(root_element(doc), "body");
    if (!body_node) throw DocxError(std::string(DOCUMENT_PART) + " に本文 (w:body) がありません");

    Body body;
    walk_body(body_node, body);
    TextBudget budget(text_limit);
    TextParts parts(budget);
    for (auto& text : paragraph_texts(body.paragraphs, budget)) parts.add(std::move(text));
    for (const auto& tbl : body.tables) append_table(tbl, parts, budget);
    append_headers_and_footers(zip, body, parts, budget);
    return parts.join();
}

}  // namespace

namespace word_reader_detail {

std::string read_docx(const std::filesystem::path& path, std::size_t entry_cap, std::size_t text_limit) {
    check_docx_file(path);
    try {
        return collect_text(path, entry_cap, text_limit);
    } catch (const ZipError& e) {
        fail(e.what());
    } catch (const DocxError& e) {
        fail(e.what());
    } catch (const TextLimitError& e) {
        fail(e.what());
    }
}

}  // namespace word_reader_detail

std::string read_docx(const std::filesystem::path& path) {
    return word_reader_detail::read_docx(path, ZipArchive::DEFAULT_ENTRY_CAP, MAX_DOCUMENT_TEXT_BYTES);
}

}  // namespace orvanta
