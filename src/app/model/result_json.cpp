#include "app/model/result_json.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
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

Json to_json(const CrossDocKeys& v) {
    Json j = Json::object();
    j["order_no"] = v.order_no;
    j["subject"] = v.subject;
    j["parties"] = v.parties;
    j["dates"] = v.dates;
    j["references_master"] = v.references_master;
    j["references_original_contract"] = v.references_original_contract;
    j["filename_ids"] = v.filename_ids;
    j["filename_dates"] = v.filename_dates;
    j["normalized_parties"] = v.normalized_parties;
    j["subject_year"] = v.subject_year;
    j["tax_treatment"] = v.tax_treatment;
    j["amendment_round"] = opt(v.amendment_round);
    j["references_quotation"] = v.references_quotation;
    Json limits = Json::array();
    for (const auto& [label, value] : v.master_amount_limits) limits.push_back(Json::array({label, value}));
    j["master_amount_limits"] = limits;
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

// The records whose fields the stream writer visits itself; any other record is written from
// its tree, which is small.
template <typename T>
constexpr bool VISITED = std::is_same_v<T, AmountCandidate> || std::is_same_v<T, DeterminationResult> ||
                         std::is_same_v<T, MultiDeterminationResult>;

// The fields of a record in their JSON order, given to a sink: the tree builder below or the
// stream writer.
template <typename Sink>
void visit_fields(const AmountCandidate& v, Sink& sink) {
    sink.field("label", v.label);
    sink.field("display", v.display);
    sink.field("value", v.value);
    sink.field("raw_text", v.raw_text);
    sink.field("confidence", v.confidence);
    sink.field("amount_status", to_text(v.amount_status));
    sink.field("note", v.note);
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
    void field(const char* key, const T& value) {
        j[key] = tree(value);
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

// Appends a string as nlohmann's dump writes it (no ASCII escaping): quotes, backslashes and
// control characters escaped, other bytes as they are. Text that is not well-formed UTF-8 is
// left to the library, whose replacement of the bad bytes is subtle to copy.
void append_string(std::string& out, std::string_view s) {
    if (!is_valid_utf8(s)) {
        out += Json(s).dump(-1, ' ', false, Json::error_handler_t::replace);
        return;
    }
    static constexpr std::string_view HEX = "0123456789abcdef";
    out += '"';
    std::size_t run = 0;  // start of the bytes not yet written
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(s.data() + run, i - run);
        run = i + 1;
        out += '\\';
        switch (c) {
            case '"':
            case '\\':
                out += static_cast<char>(c);
                break;
            case '\b':
                out += 'b';
                break;
            case '\t':
                out += 't';
                break;
            case '\n':
                out += 'n';
                break;
            case '\f':
                out += 'f';
                break;
            case '\r':
                out += 'r';
                break;
            default:
                out += "u00";
                out += HEX[c >> 4];
                out += HEX[c & 0xF];
                break;
        }
    }
    out.append(s.data() + run, s.size() - run);
    out += '"';
}

template <typename Int>
void append_integer(std::string& out, Int value) {
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    out.append(digits.data(), end);
}

// nlohmann's own shortest form of a double (not std::to_chars's, which may differ in the last
// digit and in the exponent's form); not finite is null.
void append_real(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    std::array<char, 64> digits{};
    char* end = nlohmann::detail::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.append(digits.data(), end);
}

// Writes JSON as nlohmann's dump would, value by value as the result is visited: no tree is
// built for the records that can be long (a long text's thousands of amounts), and the bytes go
// out in blocks.
class StreamSink {
public:
    StreamSink(std::ostream& out, int indent) : out_(out), indent_(indent) {}
    StreamSink(const StreamSink&) = delete;
    StreamSink& operator=(const StreamSink&) = delete;
    ~StreamSink() = default;

    template <typename T>
    void field(std::string_view key, const T& value) {
        start_item();
        buf_ += '"';
        buf_ += key;
        buf_.append(pretty() ? "\": " : "\":", pretty() ? 3 : 2);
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
        } else if constexpr (std::is_same_v<T, bool>) {
            scalar(v ? "true" : "false");
        } else if constexpr (std::is_integral_v<T>) {
            start_item();
            append_integer(buf_, v);
        } else if constexpr (std::is_floating_point_v<T>) {
            start_item();
            real(static_cast<double>(v));
        } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
            start_item();
            append_string(buf_, v);
        } else if constexpr (VISITED<T>) {
            open('{');
            visit_fields(v, *this);
            close('}');
        } else {
            write_tree(to_json(v));
        }
        if (buf_.size() >= FLUSH_BYTES) flush();
    }

    void flush() {
        out_.write(buf_.data(), static_cast<std::streamsize>(buf_.size()));
        buf_.clear();
    }

private:
    static constexpr std::size_t FLUSH_BYTES = std::size_t{1} << 16;

    struct Level {
        bool empty = true;
        bool after_key = false;
    };

    bool pretty() const { return indent_ >= 0; }
    void pad() {
        static constexpr std::string_view SPACES = "                                ";
        std::size_t n = static_cast<std::size_t>(indent_) * levels_.size();
        for (; n > SPACES.size(); n -= SPACES.size()) buf_ += SPACES;
        buf_.append(SPACES.data(), n);
    }
    // The scores of a result take few values (an amount's confidence): the last one's text is kept.
    void real(double value) {
        // Compared bit for bit: 0.0 and -0.0 are written differently.
        if (std::bit_cast<std::uint64_t>(value) != std::bit_cast<std::uint64_t>(last_real_) ||
            last_real_text_.empty()) {
            last_real_ = value;
            last_real_text_.clear();
            append_real(last_real_text_, value);
        }
        buf_ += last_real_text_;
    }

    // Before a member or an element: the comma after the one before, and its own line.
    void start_item() {
        if (levels_.empty()) return;
        Level& level = levels_.back();
        if (level.after_key) {
            level.after_key = false;
            return;
        }
        if (!level.empty) buf_ += ',';
        level.empty = false;
        if (pretty()) {
            buf_ += '\n';
            pad();
        }
    }
    void scalar(std::string_view text) {
        start_item();
        buf_ += text;
    }
    void open(char bracket) {
        start_item();
        buf_ += bracket;
        levels_.emplace_back();
    }
    void close(char bracket) {
        const bool empty = levels_.back().empty;
        levels_.pop_back();
        if (!empty && pretty()) {
            buf_ += '\n';
            pad();
        }
        buf_ += bracket;
    }

    void write_tree(const Json& j) {
        switch (j.type()) {
            case Json::value_t::object:
                open('{');
                for (auto it = j.begin(); it != j.end(); ++it) {
                    start_item();
                    append_string(buf_, it.key());
                    buf_ += pretty() ? ": " : ":";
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
                start_item();
                real(j.get<double>());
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
        std::size_t from = 0;
        for (std::size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', from)) {
            buf_.append(text, from, nl - from);
            buf_ += '\n';
            pad();
            from = nl + 1;
        }
        buf_.append(text, from);
    }

    std::ostream& out_;
    int indent_;
    std::vector<Level> levels_;
    std::string buf_;
    double last_real_ = 0.0;
    std::string last_real_text_;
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
