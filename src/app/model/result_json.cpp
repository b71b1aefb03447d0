#include "app/model/result_json.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/base/text_util.hpp"

namespace orvanta {

namespace {

template <typename T>
Json opt(const std::optional<T>& v) {
    if (!v) return nullptr;
    if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, std::string>) {
        return Json(*v);
    } else {
        return to_json(*v);
    }
}

template <typename T>
Json list_of(const std::vector<T>& items) {
    Json arr = Json::array();
    for (const auto& item : items) {
        if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, std::string>) {
            arr.push_back(item);
        } else {
            arr.push_back(to_json(item));
        }
    }
    return arr;
}

Json key_points(const KeyPoints& points) {
    Json obj = Json::object();
    for (const auto& [k, v] : points) obj[k] = to_json(v);
    return obj;
}

}  // namespace

Json to_json(const RuleValue& v) {
    switch (v.kind()) {
        case RuleValue::Kind::Null:
            return nullptr;
        case RuleValue::Kind::Bool:
            return v.as_bool();
        case RuleValue::Kind::Int:
            return v.as_int();
        case RuleValue::Kind::Real:
            return v.as_double();
        case RuleValue::Kind::Text:
            return v.as_text();
        case RuleValue::Kind::List: {
            Json arr = Json::array();
            for (const auto& item : v.as_list()) arr.push_back(to_json(item));
            return arr;
        }
        case RuleValue::Kind::Map: {
            Json obj = Json::object();
            for (const auto& [k, item] : v.as_map()) obj[k] = to_json(item);
            return obj;
        }
    }
    return nullptr;
}

Json to_json(const Tag& v) {
    Json j = Json::object();
    j["tag"] = v.tag;
    j["score"] = v.score;
    j["matched_terms"] = v.matched_terms;
    j["evidence_snippets"] = v.evidence_snippets;
    j["label"] = v.label;
    return j;
}

Json to_json(const ContractFormation& v) {
    Json j = Json::object();
    j["score"] = v.score;
    j["level"] = to_text(v.level);
    j["matched_positive_terms"] = v.matched_positive_terms;
    j["matched_negative_terms"] = v.matched_negative_terms;
    j["reason"] = v.reason;
    return j;
}

Json to_json(const ArticleCandidate& v) {
    Json j = Json::object();
    j["article_id"] = v.article_id;
    j["article_name"] = v.article_name;
    j["score"] = v.score;
    j["level"] = to_text(v.level);
    j["reasons"] = v.reasons;
    j["evidence"] = v.evidence;
    return j;
}

Json to_json(const CrossDocumentAmountCandidate& v) {
    Json j = Json::object();
    j["target_file"] = v.target_file;
    j["source_file"] = v.source_file;
    j["relation_type"] = v.relation_type;
    j["amount"] = opt(v.amount);
    j["amount_status"] = to_text(v.amount_status);
    j["tax_treatment"] = v.tax_treatment;
    j["confidence"] = v.confidence;
    j["reason"] = v.reason;
    j["evidence"] = v.evidence;
    j["warnings"] = v.warnings;
    j["label"] = v.label;
    return j;
}

Json to_json(const ChangeAmountAnalysis& v) {
    Json j = Json::object();
    j["before_amount"] = opt(v.before_amount);
    j["after_amount"] = opt(v.after_amount);
    j["delta_amount"] = opt(v.delta_amount);
    j["change_direction"] = v.change_direction;
    j["evidence"] = v.evidence;
    j["needs_review"] = v.needs_review;
    j["note"] = v.note;
    return j;
}

Json to_json(const DocumentRelation& v) {
    Json j = Json::object();
    j["relation_type"] = v.relation_type;
    j["left_file"] = v.left_file;
    j["right_file"] = v.right_file;
    j["left_kind"] = v.left_kind;
    j["right_kind"] = v.right_kind;
    j["confidence"] = v.confidence;
    j["matched_keys"] = key_points(v.matched_keys);
    j["conflicting_points"] = key_points(v.conflicting_points);
    j["note"] = v.note;
    j["score_factors"] = Json{{"up", v.score_factors.up}, {"down", v.score_factors.down}};
    j["confidence_level"] = v.confidence_level();
    return j;
}

Json to_json(const ContractDateAnalysisModel& v) {
    Json j = Json::object();
    j["date_iso"] = v.date_iso;
    j["source_label"] = v.source_label;
    j["evidence"] = v.evidence;
    j["confidence"] = v.confidence;
    j["is_within_reduced_tax_period"] = v.is_within_reduced_tax_period;
    return j;
}

Json to_json(const ReducedTaxAnalysis& v) {
    Json j = Json::object();
    j["is_applicable"] = v.is_applicable;
    j["is_candidate"] = v.is_candidate;
    j["rule_id"] = v.rule_id;
    j["rule_name"] = v.rule_name;
    j["normal_tax"] = opt(v.normal_tax);
    j["reduced_tax"] = opt(v.reduced_tax);
    j["applied_tax"] = opt(v.applied_tax);
    j["amount"] = opt(v.amount);
    j["valid_from"] = v.valid_from;
    j["valid_until"] = v.valid_until;
    j["contract_date_iso"] = v.contract_date_iso;
    j["reason"] = v.reason;
    j["evidence"] = v.evidence;
    j["warnings"] = v.warnings;
    j["needs_review_points"] = v.needs_review_points;
    return j;
}

Json to_json(const PracticalChecklistItem& v) {
    Json j = Json::object();
    j["id"] = v.id;
    j["title"] = v.title;
    j["detail"] = v.detail;
    j["severity"] = v.severity;
    j["category"] = v.category;
    j["source"] = v.source;
    return j;
}

Json to_json(const PracticalChecklist& v) {
    Json j = Json::object();
    j["items"] = list_of(v.items);
    j["summary"] = v.summary;
    return j;
}

namespace {

template <typename T>
struct is_optional : std::false_type {};
template <typename T>
struct is_optional<std::optional<T>> : std::true_type {};
template <typename T>
struct is_vector : std::false_type {};
template <typename T, typename A>
struct is_vector<std::vector<T, A>> : std::true_type {};
template <typename T>
struct is_pair : std::false_type {};
template <typename A, typename B>
struct is_pair<std::pair<A, B>> : std::true_type {};

// The records whose fields the stream writer visits itself; any other record is written from
// its tree, which is small.
template <typename T>
constexpr bool VISITED = std::is_same_v<T, AmountCandidate> || std::is_same_v<T, CrossDocKeys> ||
                         std::is_same_v<T, DeterminationResult> || std::is_same_v<T, MultiDeterminationResult>;

// An amount's keys in their JSON order, shared by its visit below and the stream writer's
// precomputed pieces.
constexpr std::array<std::string_view, 7> AMOUNT_KEYS{"label",      "display",       "value", "raw_text",
                                                      "confidence", "amount_status", "note"};

// The fields of a record in their JSON order, given to a sink: the tree builder below or the
// stream writer.
template <typename Sink>
void visit_fields(const AmountCandidate& v, Sink& sink) {
    sink.field(AMOUNT_KEYS[0], v.label);
    sink.field(AMOUNT_KEYS[1], v.display);
    sink.field(AMOUNT_KEYS[2], v.value);
    sink.field(AMOUNT_KEYS[3], v.raw_text);
    sink.field(AMOUNT_KEYS[4], v.confidence);
    sink.field(AMOUNT_KEYS[5], to_text(v.amount_status));
    sink.field(AMOUNT_KEYS[6], v.note);
}

// A long text gives many dates and parties.
template <typename Sink>
void visit_fields(const CrossDocKeys& v, Sink& sink) {
    sink.field("order_no", v.order_no);
    sink.field("subject", v.subject);
    sink.field("parties", v.parties);
    sink.field("dates", v.dates);
    sink.field("references_master", v.references_master);
    sink.field("references_original_contract", v.references_original_contract);
    sink.field("filename_ids", v.filename_ids);
    sink.field("filename_dates", v.filename_dates);
    sink.field("normalized_parties", v.normalized_parties);
    sink.field("subject_year", v.subject_year);
    sink.field("tax_treatment", v.tax_treatment);
    sink.field("amendment_round", v.amendment_round);
    sink.field("references_quotation", v.references_quotation);
    sink.field("master_amount_limits", v.master_amount_limits);  // each an array of its two values
}

template <typename Sink>
void visit_fields(const DeterminationResult& v, Sink& sink) {
    sink.field("file_path", v.file_path);
    sink.field("file_type", v.file_type);
    sink.field("document_title", v.document_title);
    sink.field("document_kind", v.document_kind);
    sink.field("contract_formation", v.contract_formation);
    sink.field("tags", v.tags);
    sink.field("article_candidates", v.article_candidates);
    sink.field("main_candidate", v.main());
    sink.field("sub_candidates", v.subs());
    sink.field("amount_candidates", v.amount_candidates);
    sink.field("primary_amount", v.primary_amount);
    sink.field("estimated_tax", v.estimated_tax);
    sink.field("estimated_tax_note", v.estimated_tax_note);
    sink.field("risk_level", to_text(v.risk_level));
    sink.field("warnings", v.warnings);
    sink.field("evidence", v.evidence);
    sink.field("needs_review_points", v.needs_review_points);
    sink.field("delivery_mode", v.delivery_mode);
    sink.field("pdf_page_count", v.pdf_page_count);
    sink.field("pdf_extractable", v.pdf_extractable);
    sink.field("pdf_quality", v.pdf_quality);
    sink.field("pdf_quality_note", v.pdf_quality_note);
    sink.field("excel_structure_note", v.excel_structure_note);
    sink.field("cross_doc_keys", v.cross_doc_keys);
    sink.field("related_documents", v.related_documents);
    sink.field("relation_summaries", v.relation_summaries);
    sink.field("cross_document_amount_candidates", v.cross_document_amount_candidates);
    sink.field("cross_document_primary_amount", v.cross_document_primary_amount);
    sink.field("cross_document_amount_note", v.cross_document_amount_note);
    sink.field("change_amount_analyses", v.change_amount_analyses);
    sink.field("contract_date_analysis", v.contract_date_analysis);
    sink.field("reduced_tax_analysis", v.reduced_tax_analysis);
    sink.field("practical_checklist", v.practical_checklist);
    sink.field("disclaimer", v.disclaimer);
}

template <typename Sink>
void visit_fields(const MultiDeterminationResult& v, Sink& sink) {
    sink.field("documents", v.documents);
    sink.field("relations", v.relations);
    sink.field("relation_warnings", v.relation_warnings);
    sink.field("cross_document_evidence", v.cross_document_evidence);
    sink.field("amount_resolution_summaries", v.amount_resolution_summaries);
    sink.field("disclaimer", v.disclaimer);
}

template <typename T>
Json tree(const T& v);

struct TreeSink {
    Json j = Json::object();

    template <typename T>
    void field(std::string_view key, const T& value) {
        j[std::string(key)] = tree(value);
    }
};

// The tree of a field's value: absent as null, lists element by element.
template <typename T>
Json tree(const T& v) {
    if constexpr (std::is_same_v<T, Json>) {
        return v;
    } else if constexpr (is_optional<T>::value || std::is_pointer_v<T>) {
        return v ? tree(*v) : Json(nullptr);
    } else if constexpr (is_vector<T>::value) {
        Json arr = Json::array();
        for (const auto& item : v) arr.push_back(tree(item));
        return arr;
    } else if constexpr (is_pair<T>::value) {
        return Json::array({tree(v.first), tree(v.second)});
    } else if constexpr (std::is_arithmetic_v<T> || std::is_convertible_v<const T&, std::string_view>) {
        return Json(v);
    } else if constexpr (VISITED<T>) {
        TreeSink sink;
        visit_fields(v, sink);
        return std::move(sink.j);
    } else {
        return to_json(v);
    }
}

std::uint64_t load8(const char* p) {
    std::uint64_t x = 0;
    std::memcpy(&x, p, 8);
    return x;
}
std::uint32_t load4(const char* p) {
    std::uint32_t x = 0;
    std::memcpy(&x, p, 4);
    return x;
}

// Copies bytes and gives the end: the short runs most of the output is made of by overlapping
// word moves instead of a call.
[[gnu::always_inline]] inline char* copy_bytes(char* to, std::string_view s) {
    const char* from = s.data();
    const std::size_t n = s.size();
    if (n > 32) {
        std::memcpy(to, from, n);
    } else if (n >= 16) {
        const std::uint64_t a = load8(from);
        const std::uint64_t b = load8(from + 8);
        const std::uint64_t c = load8(from + n - 16);
        const std::uint64_t d = load8(from + n - 8);
        std::memcpy(to, &a, 8);
        std::memcpy(to + 8, &b, 8);
        std::memcpy(to + n - 16, &c, 8);
        std::memcpy(to + n - 8, &d, 8);
    } else if (n >= 8) {
        const std::uint64_t a = load8(from);
        const std::uint64_t b = load8(from + n - 8);
        std::memcpy(to, &a, 8);
        std::memcpy(to + n - 8, &b, 8);
    } else if (n >= 4) {
        const std::uint32_t a = load4(from);
        const std::uint32_t b = load4(from + n - 4);
        std::memcpy(to, &a, 4);
        std::memcpy(to + n - 4, &b, 4);
    } else if (n > 0) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
    return to + n;
}

// The bytes of the output, written to the stream in large blocks. A writer asks for room, writes
// through the pointer and commits where it ended: a record's pieces cost one bound check.
class OutBuffer {
public:
    explicit OutBuffer(std::ostream& out) : out_(out), data_(BLOCK) {}

    // Room for n more bytes after the committed ones.
    char* room(std::size_t n) {
        if (data_.size() - size_ < n) make_room(n);
        return data_.data() + size_;
    }
    void commit(const char* end) { size_ = static_cast<std::size_t>(end - data_.data()); }
    void put(std::string_view s) { commit(copy_bytes(room(s.size()), s)); }
    void put(char c) {
        *room(1) = c;
        ++size_;
    }
    void flush() {
        out_.write(data_.data(), static_cast<std::streamsize>(size_));
        size_ = 0;
    }

private:
    static constexpr std::size_t BLOCK = std::size_t{1} << 16;

    void make_room(std::size_t n) {
        flush();
        if (n > data_.size()) data_.resize(n);
    }

    std::ostream& out_;
    std::vector<char> data_;
    std::size_t size_ = 0;
};

constexpr std::uint64_t EVERY_BYTE = 0x0101010101010101ULL;
constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;

// Nonzero exactly when a byte of x is below n (n <= 0x80): a borrow may mark bytes above such a
// byte too, never a byte when none is.
constexpr std::uint64_t bytes_below(std::uint64_t x, std::uint8_t n) {
    return (x - EVERY_BYTE * n) & ~x & HIGH_BITS;
}

// Whether a text may go between quotes as it is: well-formed UTF-8 without a control character,
// quote or backslash. Eight bytes at a time (a short text's words overlap, which the check does
// not mind); UTF-8 is checked only when a byte is past ASCII.
bool is_plain(std::string_view s) {
    std::uint64_t escaped = 0;
    std::uint64_t all = 0;
    const auto look = [&escaped, &all](std::uint64_t x) {
        escaped |=
            bytes_below(x, 0x20) | bytes_below(x ^ (EVERY_BYTE * '"'), 1) | bytes_below(x ^ (EVERY_BYTE * '\\'), 1);
        all |= x;
    };
    const char* p = s.data();
    const std::size_t n = s.size();
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n; i += 8) look(load8(p + i));
        look(load8(p + n - 8));
    } else if (n >= 4) {
        look(load4(p) | std::uint64_t{load4(p + n - 4)} << 32);
    } else if (n > 0) {
        // Three bytes cover the text; the rest are letters, which need nothing.
        constexpr std::uint64_t LETTERS = EVERY_BYTE * 'a' << 24;
        const auto at = [p](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
        look(at(0) | at(n / 2) << 8 | at(n - 1) << 16 | LETTERS);
    }
    if (escaped != 0) return false;
    return (all & HIGH_BITS) == 0 || is_valid_utf8(s);
}

// A string as nlohmann's dump writes it (no ASCII escaping): quotes, backslashes and control
// characters escaped, other bytes as they are. Text that is not well-formed UTF-8 is left to the
// library, whose replacement of the bad bytes is subtle to copy.
void append_escaped(OutBuffer& out, std::string_view s) {
    if (!is_valid_utf8(s)) {
        out.put(Json(s).dump(-1, ' ', false, Json::error_handler_t::replace));
        return;
    }
    static constexpr std::string_view HEX = "0123456789abcdef";
    out.put('"');
    std::size_t run = 0;  // start of the bytes not yet written
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.put(s.substr(run, i - run));
        run = i + 1;
        out.put('\\');
        switch (c) {
            case '"':
            case '\\':
                out.put(static_cast<char>(c));
                break;
            case '\b':
                out.put('b');
                break;
            case '\t':
                out.put('t');
                break;
            case '\n':
                out.put('n');
                break;
            case '\f':
                out.put('f');
                break;
            case '\r':
                out.put('r');
                break;
            default:
                out.put("u00");
                out.put(HEX[c >> 4]);
                out.put(HEX[c & 0xF]);
                break;
        }
    }
    out.put(s.substr(run));
    out.put('"');
}

void append_string(OutBuffer& out, std::string_view s) {
    if (!is_plain(s)) {
        append_escaped(out, s);
        return;
    }
    char* p = out.room(s.size() + 2);
    *p++ = '"';
    p = copy_bytes(p, s);
    *p++ = '"';
    out.commit(p);
}

constexpr std::size_t MOST_DIGITS = 24;  // of an integer

template <typename Int>
void append_integer(OutBuffer& out, Int value) {
    char* p = out.room(MOST_DIGITS);
    out.commit(std::to_chars(p, p + MOST_DIGITS, value).ptr);
}

// The texts of the last reals written: the scores of a result take few values (an amount's
// confidence). nlohmann's own shortest form of a double (not std::to_chars's, which may differ in
// the last digit and in the exponent's form); not finite is null.
class RealTexts {
public:
    std::string_view text(double value) {
        // Compared bit for bit: 0.0 and -0.0 are written differently.
        const auto bits = std::bit_cast<std::uint64_t>(value);
        for (const Entry& entry : entries_) {
            if (entry.length != 0 && entry.bits == bits) return {entry.text.data(), entry.length};
        }
        Entry& entry = entries_[next_];
        next_ = (next_ + 1) % entries_.size();
        entry.bits = bits;
        char* end = entry.text.data();
        if (std::isfinite(value)) {
            end = nlohmann::detail::to_chars(entry.text.data(), entry.text.data() + entry.text.size(), value);
        } else {
            constexpr std::string_view NONE = "null";
            end = std::copy(NONE.begin(), NONE.end(), end);
        }
        entry.length = static_cast<std::size_t>(end - entry.text.data());
        return {entry.text.data(), entry.length};
    }

private:
    struct Entry {
        std::uint64_t bits = 0;
        std::size_t length = 0;
        std::array<char, 64> text{};
    };
    std::array<Entry, 4> entries_{};
    std::size_t next_ = 0;
};

// Writes JSON as nlohmann's dump would, value by value as the result is visited: no tree is
// built for the records that can be long (a long text's thousands of amounts), and the bytes go
// out in blocks.
class StreamSink {
public:
    StreamSink(std::ostream& out, int indent) : buf_(out), indent_(indent) {}
    StreamSink(const StreamSink&) = delete;
    StreamSink& operator=(const StreamSink&) = delete;
    ~StreamSink() = default;

    template <typename T>
    void field(std::string_view key, const T& value) {
        start_item();
        buf_.put('"');
        buf_.put(key);
        buf_.put(pretty() ? std::string_view("\": ") : std::string_view("\":"));
        levels_.back().after_key = true;
        write(value);
    }

    template <typename T>
    void write(const T& v) {
        if constexpr (std::is_same_v<T, Json>) {
            write_tree(v);
        } else if constexpr (is_optional<T>::value || std::is_pointer_v<T>) {
            if (v) {
                write(*v);
            } else {
                scalar("null");
            }
        } else if constexpr (is_vector<T>::value) {
            open('[');
            for (const auto& item : v) write(item);
            close(']');
        } else if constexpr (is_pair<T>::value) {
            open('[');
            write(v.first);
            write(v.second);
            close(']');
        } else if constexpr (std::is_same_v<T, bool>) {
            scalar(v ? "true" : "false");
        } else if constexpr (std::is_integral_v<T>) {
            start_item();
            append_integer(buf_, v);
        } else if constexpr (std::is_floating_point_v<T>) {
            scalar(reals_.text(static_cast<double>(v)));
        } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
            start_item();
            append_string(buf_, v);
        } else if constexpr (std::is_same_v<T, AmountCandidate>) {
            write_amount(v);
        } else if constexpr (VISITED<T>) {
            open('{');
            visit_fields(v, *this);
            close('}');
        } else {
            write_tree(to_json(v));
        }
    }

    void flush() { buf_.flush(); }

private:
    struct Level {
        bool empty = true;
        bool after_key = false;
    };

    // The constant bytes of an amount at one depth, each between two values: the quotes of the
    // texts, a comma or brace, the line break and indentation, a key.
    struct AmountPieces {
        std::array<std::string, AMOUNT_KEYS.size() + 1> pieces;
        std::size_t size = 0;
    };

    bool pretty() const { return indent_ >= 0; }
    std::size_t pad_width(std::size_t depth) const { return pretty() ? static_cast<std::size_t>(indent_) * depth : 0; }

    // A comma, a line break and the indentation of a line at the depth given.
    std::string_view line_start(std::size_t depth) {
        const std::size_t width = pad_width(depth);
        if (line_.size() < width + 2) widen_line(width);
        return {line_.data(), width + 2};
    }

    void widen_line(std::size_t width) { line_ = ",\n" + std::string(width + std::size_t{64}, ' '); }

    // What goes before a member or an element: the comma after the one before, and its own line.
    std::string_view item_start() {
        if (levels_.empty()) return {};
        Level& level = levels_.back();
        if (level.after_key) {
            level.after_key = false;
            return {};
        }
        const bool first = level.empty;
        level.empty = false;
        if (!pretty()) return first ? std::string_view() : std::string_view(",");
        const std::string_view line = line_start(levels_.size());
        return first ? std::string_view(line.data() + 1, line.size() - 1) : line;
    }
    void start_item() { buf_.put(item_start()); }
    void scalar(std::string_view text) {
        start_item();
        buf_.put(text);
    }
    void open(char bracket) {
        start_item();
        buf_.put(bracket);
        levels_.emplace_back();
    }
    void close(char bracket) {
        const bool empty = levels_.back().empty;
        levels_.pop_back();
        if (!empty && pretty()) buf_.put(line_start(levels_.size()).substr(1));
        buf_.put(bracket);
    }

    const AmountPieces& amount_pieces() {
        const std::size_t depth = levels_.size() + 1;  // of the amount's members
        if (depth >= amount_pieces_.size() || amount_pieces_[depth].size == 0) make_amount_pieces(depth);
        return amount_pieces_[depth];
    }
    void make_amount_pieces(std::size_t depth) {
        if (amount_pieces_.size() <= depth) amount_pieces_.resize(depth + 1);
        AmountPieces& made = amount_pieces_[depth];
        // Which of the amount's values are texts, in key order.
        constexpr std::array<bool, AMOUNT_KEYS.size()> TEXT{true, true, false, true, false, true, true};
        const auto line = [this](std::size_t at) {
            return pretty() ? std::string(line_start(at).substr(1)) : std::string();
        };
        for (std::size_t i = 0; i <= AMOUNT_KEYS.size(); ++i) {
            std::string& piece = made.pieces[i];
            if (i > 0 && TEXT[i - 1]) piece += '"';
            if (i == AMOUNT_KEYS.size()) {
                piece += line(depth - 1) + "}";
            } else {
                piece += (i == 0 ? "{" : ",") + line(depth) + '"' + std::string(AMOUNT_KEYS[i]) +
                         (pretty() ? "\": " : "\":") + (TEXT[i] ? "\"" : "");
            }
            made.size += piece.size();
        }
    }

    // An amount whose texts need no escaping, as one run of its values between precomputed
    // pieces: a long text has thousands. Any other is visited field by field.
    void write_amount(const AmountCandidate& v) {
        const std::string_view status = to_text(v.amount_status);
        if (!is_plain(v.label) || !is_plain(v.display) || !is_plain(v.raw_text) || !is_plain(status) ||
            !is_plain(v.note)) {
            open('{');
            visit_fields(v, *this);
            close('}');
            return;
        }
        const AmountPieces& made = amount_pieces();
        const std::string_view start = item_start();  // after the pieces, which may widen the line it views
        const auto& pieces = made.pieces;
        const std::string_view confidence = reals_.text(v.confidence);
        char* p = buf_.room(start.size() + made.size + v.label.size() + v.display.size() + MOST_DIGITS +
                            v.raw_text.size() + confidence.size() + status.size() + v.note.size());
        p = copy_bytes(copy_bytes(copy_bytes(p, start), pieces[0]), v.label);
        p = copy_bytes(copy_bytes(p, pieces[1]), v.display);
        p = copy_bytes(p, pieces[2]);
        p = v.value ? std::to_chars(p, p + MOST_DIGITS, *v.value).ptr : copy_bytes(p, "null");
        p = copy_bytes(copy_bytes(p, pieces[3]), v.raw_text);
        p = copy_bytes(copy_bytes(p, pieces[4]), confidence);
        p = copy_bytes(copy_bytes(p, pieces[5]), status);
        p = copy_bytes(copy_bytes(p, pieces[6]), v.note);
        buf_.commit(copy_bytes(p, pieces[7]));
    }

    void write_tree(const Json& j) {
        switch (j.type()) {
            case Json::value_t::object:
                open('{');
                for (auto it = j.begin(); it != j.end(); ++it) {
                    start_item();
                    append_string(buf_, it.key());
                    buf_.put(pretty() ? std::string_view(": ") : std::string_view(":"));
                    levels_.back().after_key = true;
                    write_tree(it.value());
                }
                close('}');
                return;
            case Json::value_t::array:
                open('[');
                for (const auto& item : j) write_tree(item);
                close(']');
                return;
            case Json::value_t::string:
                start_item();
                append_string(buf_, j.get_ref<const std::string&>());
                return;
            case Json::value_t::boolean:
                scalar(j.get<bool>() ? "true" : "false");
                return;
            case Json::value_t::number_integer:
                start_item();
                append_integer(buf_, j.get<std::int64_t>());
                return;
            case Json::value_t::number_unsigned:
                start_item();
                append_integer(buf_, j.get<std::uint64_t>());
                return;
            case Json::value_t::number_float:
                scalar(reals_.text(j.get<double>()));
                return;
            case Json::value_t::null:
                scalar("null");
                return;
            case Json::value_t::binary:
            case Json::value_t::discarded:
                write_dumped(j);
                return;
        }
    }

    // A value the result never holds, written by the library and indented to where it stands
    // (a line feed inside a string is escaped).
    void write_dumped(const Json& j) {
        start_item();
        const std::string text = j.dump(indent_, ' ', false, Json::error_handler_t::replace);
        const std::string_view rest = text;
        std::size_t from = 0;
        for (std::size_t nl = rest.find('\n'); nl != std::string_view::npos; nl = rest.find('\n', from)) {
            buf_.put(rest.substr(from, nl - from));
            buf_.put(line_start(levels_.size()).substr(1));
            from = nl + 1;
        }
        buf_.put(rest.substr(from));
    }

    OutBuffer buf_;
    int indent_;
    std::vector<Level> levels_;
    std::string line_;  // a comma, a line break and spaces enough for the deepest line so far
    std::vector<AmountPieces> amount_pieces_;
    RealTexts reals_;
};

template <typename Result>
void stream_json(std::ostream& out, const Result& v, int indent) {
    StreamSink sink(out, indent);
    sink.write(v);
    sink.flush();
}

}  // namespace

Json to_json(const AmountCandidate& v) {
    return tree(v);
}

Json to_json(const CrossDocKeys& v) {
    return tree(v);
}

Json to_json(const DeterminationResult& v) {
    return tree(v);
}

Json to_json(const MultiDeterminationResult& v) {
    return tree(v);
}

void write_json(std::ostream& out, const DeterminationResult& v, int indent) {
    stream_json(out, v, indent);
}

void write_json(std::ostream& out, const MultiDeterminationResult& v, int indent) {
    stream_json(out, v, indent);
}

}  // namespace orvanta
