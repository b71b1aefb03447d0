#include "app/model/result_json.hpp"

#include <optional>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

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

Json to_json(const AmountCandidate& v) {
    Json j = Json::object();
    j["label"] = v.label;
    j["display"] = v.display;
    j["value"] = opt(v.value);
    j["raw_text"] = v.raw_text;
    j["confidence"] = v.confidence;
    j["amount_status"] = to_text(v.amount_status);
    j["note"] = v.note;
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

// The fields of a result in their JSON order, given to a sink: the tree builder below or the
// stream writer. Lists of records go as lists, so a sink can write them one record at a time.
template <typename Sink>
void visit_fields(const DeterminationResult& v, Sink& sink) {
    sink.field("file_path", v.file_path);
    sink.field("file_type", v.file_type);
    sink.field("document_title", v.document_title);
    sink.field("document_kind", v.document_kind);
    sink.field("contract_formation", opt(v.contract_formation));
    sink.list("tags", v.tags);
    sink.list("article_candidates", v.article_candidates);
    const ArticleCandidate* main = v.main();
    sink.field("main_candidate", main ? to_json(*main) : Json(nullptr));
    Json subs = Json::array();
    for (const auto* s : v.subs()) subs.push_back(to_json(*s));
    sink.field("sub_candidates", std::move(subs));
    sink.list("amount_candidates", v.amount_candidates);
    sink.field("primary_amount", opt(v.primary_amount));
    sink.field("estimated_tax", opt(v.estimated_tax));
    sink.field("estimated_tax_note", v.estimated_tax_note);
    sink.field("risk_level", to_text(v.risk_level));
    sink.list("warnings", v.warnings);
    sink.list("evidence", v.evidence);
    sink.list("needs_review_points", v.needs_review_points);
    sink.field("delivery_mode", v.delivery_mode);
    sink.field("pdf_page_count", opt(v.pdf_page_count));
    sink.field("pdf_extractable", opt(v.pdf_extractable));
    sink.field("pdf_quality", opt(v.pdf_quality));
    sink.field("pdf_quality_note", v.pdf_quality_note);
    sink.field("excel_structure_note", v.excel_structure_note);
    sink.field("cross_doc_keys", opt(v.cross_doc_keys));
    sink.list("related_documents", v.related_documents);
    sink.list("relation_summaries", v.relation_summaries);
    sink.list("cross_document_amount_candidates", v.cross_document_amount_candidates);
    sink.field("cross_document_primary_amount", opt(v.cross_document_primary_amount));
    sink.field("cross_document_amount_note", v.cross_document_amount_note);
    sink.list("change_amount_analyses", v.change_amount_analyses);
    sink.field("contract_date_analysis", opt(v.contract_date_analysis));
    sink.field("reduced_tax_analysis", opt(v.reduced_tax_analysis));
    sink.field("practical_checklist", opt(v.practical_checklist));
    sink.field("disclaimer", v.disclaimer);
}

template <typename Sink>
void visit_fields(const MultiDeterminationResult& v, Sink& sink) {
    sink.records("documents", v.documents);
    sink.list("relations", v.relations);
    sink.list("relation_warnings", v.relation_warnings);
    sink.list("cross_document_evidence", v.cross_document_evidence);
    sink.list("amount_resolution_summaries", v.amount_resolution_summaries);
    sink.field("disclaimer", v.disclaimer);
}

template <typename T>
Json item_json(const T& item) {
    if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, std::string>) {
        return Json(item);
    } else {
        return to_json(item);
    }
}

struct TreeSink {
    Json j = Json::object();

    void field(const char* key, Json value) { j[key] = std::move(value); }
    template <typename T>
    void list(const char* key, const std::vector<T>& items) {
        j[key] = list_of(items);
    }
    template <typename T>
    void records(const char* key, const std::vector<T>& items) {
        j[key] = list_of(items);
    }
};

// Writes JSON as nlohmann's dump would: each small value is dumped on its own and indented to
// where it stands; the brackets, keys and separators around the lists are written here.
class StreamSink {
public:
    StreamSink(std::ostream& out, int indent) : out_(out), indent_(indent) {}

    void begin_object() { open('{'); }
    void end_object() { close('}'); }

    void field(const char* key, const Json& value) {
        this->key(key);
        this->value(value);
    }
    template <typename T>
    void list(const char* key, const std::vector<T>& items) {
        this->key(key);
        open('[');
        for (const auto& item : items) value(item_json(item));
        close(']');
    }
    template <typename T>
    void records(const char* key, const std::vector<T>& items) {
        this->key(key);
        open('[');
        for (const auto& item : items) {
            open('{');
            visit_fields(item, *this);
            close('}');
        }
        close(']');
    }

private:
    struct Level {
        bool empty = true;
        bool after_key = false;
    };

    bool pretty() const { return indent_ >= 0; }
    std::string pad() const { return std::string(static_cast<std::size_t>(indent_) * levels_.size(), ' '); }

    // Before a member or an element: the comma after the one before, and its own line.
    void start_item() {
        if (levels_.empty()) return;
        Level& level = levels_.back();
        if (level.after_key) {
            level.after_key = false;
            return;
        }
        if (!level.empty) out_ << ',';
        level.empty = false;
        if (pretty()) out_ << '\n' << pad();
    }
    void key(const char* name) {
        start_item();
        out_ << '"' << name << (pretty() ? "\": " : "\":");
        levels_.back().after_key = true;
    }
    void value(const Json& j) {
        start_item();
        const std::string text = j.dump(indent_, ' ', false, Json::error_handler_t::replace);
        if (!pretty() || levels_.empty()) {
            out_ << text;
            return;
        }
        // A nested value's own lines start at its depth (a line feed inside a string is escaped).
        const std::string line_start = "\n" + pad();
        std::size_t from = 0;
        for (std::size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', from)) {
            out_.write(text.data() + from, static_cast<std::streamsize>(nl - from));
            out_ << line_start;
            from = nl + 1;
        }
        out_.write(text.data() + from, static_cast<std::streamsize>(text.size() - from));
    }
    void open(char bracket) {
        start_item();
        out_ << bracket;
        levels_.emplace_back();
    }
    void close(char bracket) {
        const bool empty = levels_.back().empty;
        levels_.pop_back();
        if (!empty && pretty()) out_ << '\n' << pad();
        out_ << bracket;
    }

    std::ostream& out_;
    int indent_;
    std::vector<Level> levels_;
};

template <typename Result>
void stream_json(std::ostream& out, const Result& v, int indent) {
    StreamSink sink(out, indent);
    sink.begin_object();
    visit_fields(v, sink);
    sink.end_object();
}

}  // namespace

Json to_json(const DeterminationResult& v) {
    TreeSink sink;
    visit_fields(v, sink);
    return std::move(sink.j);
}

Json to_json(const MultiDeterminationResult& v) {
    TreeSink sink;
    visit_fields(v, sink);
    return std::move(sink.j);
}

void write_json(std::ostream& out, const DeterminationResult& v, int indent) {
    stream_json(out, v, indent);
}

void write_json(std::ostream& out, const MultiDeterminationResult& v, int indent) {
    stream_json(out, v, indent);
}

}  // namespace orvanta
