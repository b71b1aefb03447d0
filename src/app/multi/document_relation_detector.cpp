/*
 * Finds pairs of documents from one run that belong together and scores how sure each link is.
 * detect_relations first turns every document into a DocumentView (prepared party names, lowered
 * file-name ids, known amount), then tries each pair i < j against the KIND_PAIRS table, which
 * fixes the relation type and which document is placed on the left. score_relation runs the
 * scoring steps on one Scoring object in a fixed order: each match adds to the score and records a
 * key, its details and an up factor, and each conflict records a key and a down factor. PDF
 * quality penalties come off at the end, and the result is clamped to 0..1.
 */
#include "app/multi/document_relation_detector.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <string_view>
#include <utility>

#include "app/analysis/cross_doc_keys.hpp"
#include "app/analysis/party_normalizer.hpp"
#include "app/base/file_util.hpp"
#include "app/base/text_util.hpp"

namespace orvanta {

namespace {

// One row of the kind table: two document kinds, in either order, map to relation_type, and the
// document of kind `leading` is placed on the left.
struct KindPair {
    std::string_view leading;  // this kind's document becomes the left side
    std::string_view other;
    std::string_view relation_type;
};

// Scanned from the top by pair_relation_type, and the first row whose two kinds fit the pair, in
// either order, decides the pair; e.g. a purchase_order with a basic_contract hits the
// master_individual_pair row with the basic contract on the left. Kind pairs not listed here are
// never scored.
constexpr std::array<KindPair, 21> KIND_PAIRS{{
    {"purchase_order", "order_acceptance", "order_acceptance_pair"},
    {"order_sheet", "order_acceptance", "order_acceptance_pair"},
    {"application", "order_acceptance", "order_acceptance_pair"},
    {"service_outsourcing_contract", "change_agreement", "amendment_pair"},
    {"construction_contract", "change_agreement", "amendment_pair"},
    {"contract", "change_agreement", "amendment_pair"},
    {"basic_contract", "change_agreement", "amendment_pair"},
    {"service_outsourcing_contract", "memorandum", "amendment_pair"},
    {"construction_contract", "memorandum", "amendment_pair"},
    {"contract", "memorandum", "amendment_pair"},
    {"basic_contract", "memorandum", "amendment_pair"},
    {"basic_contract", "purchase_order", "master_individual_pair"},
    {"basic_contract", "order_sheet", "master_individual_pair"},
    {"basic_contract", "individual_contract", "master_individual_pair"},
    {"quotation", "purchase_order", "quotation_order_pair"},
    {"quotation", "order_sheet", "quotation_order_pair"},
    {"quotation", "order_acceptance", "quotation_order_pair"},
    {"contract", "attachment", "contract_attachment_pair"},
    {"service_outsourcing_contract", "attachment", "contract_attachment_pair"},
    {"construction_contract", "attachment", "contract_attachment_pair"},
    {"contract", "specification", "contract_attachment_pair"},
}};

// Flat bonus added to every scored pair of that type; e.g. an amendment_pair starts at 0.4, and
// one reference phrase (+0.2) carries it past the 0.5 keep threshold of detect_relations.
constexpr std::array<std::pair<std::string_view, double>, 5> KIND_COMBO_BONUS{{
    {"order_acceptance_pair", 0.2},
    {"amendment_pair", 0.4},
    {"master_individual_pair", 0.3},
    {"quotation_order_pair", 0.3},
    {"contract_attachment_pair", 0.3},
}};

double kind_combo_bonus(std::string_view relation_type) {
    for (const auto& [type, bonus] : KIND_COMBO_BONUS) {
        if (type == relation_type) return bonus;
    }
    // A type missing from the table gets the lowest listed bonus.
    return 0.2;
}

bool is_amendment_kind(std::string_view kind) {
    return kind == "change_agreement" || kind == "memorandum";
}

struct PairType {
    std::string_view relation_type;
    bool swap = false;  // the second document of the pair leads
};

// swap tells the caller that the second document must become the left side, so the left side
// always holds the table's leading kind.
std::optional<PairType> pair_relation_type(std::string_view first_kind, std::string_view second_kind) {
    for (const KindPair& row : KIND_PAIRS) {
        if (row.leading == first_kind && row.other == second_kind) return PairType{row.relation_type, false};
        if (row.leading == second_kind && row.other == first_kind) return PairType{row.relation_type, true};
    }
    return std::nullopt;
}

// A side without keys reads as empty keys: every key comparison finds nothing on it.
const CrossDocKeys& keys_of(const DeterminationResult& doc) {
    // A function-local static, so the returned reference stays valid for the DocumentView pointers
    // that are kept after this call returns.
    static const CrossDocKeys none{};
    return doc.cross_doc_keys ? *doc.cross_doc_keys : none;
}

// What the pair loop needs of one document, worked out once per document.
struct DocumentView {
    // Points into the vector passed to detect_relations, which must outlive the view; `keys`
    // points either into that document or at the shared empty keys.
    const DeterminationResult* doc = nullptr;
    const CrossDocKeys* keys = nullptr;
    std::vector<PartyName> parties;
    std::vector<std::string> lower_ids;  // sorted, without repeats
    std::optional<std::int64_t> amount;  // the known primary amount only
    std::string name;
};

DocumentView view_of(const DeterminationResult& doc) {
    DocumentView v;
    v.doc = &doc;
    v.keys = &keys_of(doc);
    v.parties.reserve(v.keys->parties.size());
    for (const auto& p : v.keys->parties) v.parties.push_back(prepare_party(p));
    // Lower-cased, then sorted and deduplicated, because score_filename_ids uses
    // std::set_intersection, which needs sorted ranges.
    for (const auto& id : v.keys->filename_ids) v.lower_ids.push_back(unicode_lower(id));
    std::sort(v.lower_ids.begin(), v.lower_ids.end());
    v.lower_ids.erase(std::unique(v.lower_ids.begin(), v.lower_ids.end()), v.lower_ids.end());
    // An amount with any other status is treated as absent, so compare_amounts reports none for
    // this side.
    if (doc.primary_amount && doc.primary_amount->amount_status == AmountStatus::Known) {
        v.amount = doc.primary_amount->value;
    }
    v.name = file_name_of(doc.file_path);
    return v;
}

RuleValue text_list(const std::vector<std::string>& items) {
    RuleValue::List out;
    out.reserve(items.size());
    for (const auto& s : items) out.push_back(RuleValue::text(s));
    return RuleValue::list(std::move(out));
}

std::string two_decimals(double v) {
    return format_fixed(v, 2);
}

// Close when some value on one side equals a value on the other, or when both are at least seven
// code points long and share their first seven; an empty list on either side is never close.
bool dates_close(const std::vector<std::string>& left, const std::vector<std::string>& right) {
    if (left.empty() || right.empty()) return false;
    for (const auto& l : left) {
        for (const auto& r : right) {
            if (l == r) return true;
            if (cp_length(l) >= 7 && cp_length(r) >= 7 && cp_prefix(l, 7) == cp_prefix(r, 7)) return true;
        }
    }
    return false;
}

// Adds one down factor naming the side's file and returns what comes off the score: 0.15 for poor,
// 0.05 for caution, 0.2 for unextractable, and nothing for any other or missing quality. Both
// sides together can remove up to 0.4.
double pdf_quality_penalty(const DocumentView& side, std::vector<std::string>& down) {
    const auto& quality = side.doc->pdf_quality;
    if (!quality) return 0.0;
    if (*quality == "poor") {
        down.push_back("PDF抽出品質 poor (" + side.name + ")");
        return 0.15;
    }
    if (*quality == "caution") {
        down.push_back("PDF抽出品質 caution (" + side.name + ")");
        return 0.05;
    }
    if (*quality == "unextractable") {
        down.push_back("PDF抽出不能 (" + side.name + ")");
        return 0.2;
    }
    return 0.0;
}

// One pair being scored: the steps below add to `score` in a fixed order, and the order of the
// additions is part of the answer (the sums are not exact in binary).
struct Scoring {
    const DocumentView& l;
    const DocumentView& r;
    const CrossDocKeys& lk;
    const CrossDocKeys& rk;
    DocumentRelation rel;
    double score = 0.0;

    // Records the key with its details and a readable up factor; conflict, below, records the key
    // and a down factor but leaves the score unchanged.
    void match(double add, std::string key, RuleValue details, std::string factor) {
        score += add;
        rel.matched_keys.emplace_back(std::move(key), std::move(details));
        rel.score_factors.up.push_back(std::move(factor));
    }
    void conflict(std::string key, RuleValue details, std::string factor) {
        rel.conflicting_points.emplace_back(std::move(key), std::move(details));
        rel.score_factors.down.push_back(std::move(factor));
    }
};

// True when the order numbers match.
bool score_order_no(Scoring& s) {
    const std::string& left = s.lk.order_no;
    const std::string& right = s.rk.order_no;
    // A number missing on either side records nothing, and the false return lets file-name ids
    // count instead.
    if (left.empty() || right.empty()) return false;
    RuleValue sides = RuleValue::map({{"left", RuleValue::text(left)}, {"right", RuleValue::text(right)}});
    if (left == right) {
        s.match(0.5, "order_no", std::move(sides), "注文番号一致 (" + left + ")");
        return true;
    }
    // A mismatch is recorded as a conflict but still returns false, so file-name ids are tried as
    // well.
    s.conflict("order_no", std::move(sides), "注文番号不一致 (" + left + " ⇔ " + right + ")");
    return false;
}

void score_filename_ids(Scoring& s) {
    if (s.l.lower_ids.empty() || s.r.lower_ids.empty()) return;
    std::vector<std::string> common;
    // Intersects the lowered ids, so "ab-1" and "AB-1" meet; the details still list each side's
    // ids as they were extracted.
    std::set_intersection(s.l.lower_ids.begin(), s.l.lower_ids.end(), s.r.lower_ids.begin(), s.r.lower_ids.end(),
                          std::back_inserter(common));
    if (common.empty()) return;
    std::string factor = "ファイル名ID一致 (" + join(common, ", ") + ")";
    s.match(0.3, "filename_id",
            RuleValue::map({{"left", text_list(s.lk.filename_ids)},
                            {"right", text_list(s.rk.filename_ids)},
                            {"common", text_list(common)}}),
            std::move(factor));
}

void score_subject(Scoring& s) {
    if (s.lk.subject.empty() || s.rk.subject.empty()) return;
    const SubjectComparison cmp = compare_subjects(s.lk.subject, s.rk.subject);
    const std::string sim = two_decimals(cmp.similarity);
    RuleValue::Map details{{"left", RuleValue::text(s.lk.subject)},
                           {"right", RuleValue::text(s.rk.subject)},
                           {"similarity", RuleValue::real(cmp.similarity)}};
    // Three tiers: similarity of at least 0.85 with no year difference gives +0.2; any year
    // difference gives +0.1 whatever the similarity, plus a down factor; otherwise 0.65 up to 0.85
    // gives +0.1, and anything lower gives nothing.
    if (cmp.similarity >= 0.85 && !cmp.year_differs) {
        s.match(0.2, "subject", RuleValue::map(std::move(details)), "件名一致 (sim=" + sim + ")");
    } else if (cmp.year_differs) {
        // These year fields are read back from the subject_weak details when the multi-document
        // engine builds its year warning.
        details.emplace_back("year_diff", RuleValue::boolean(true));
        details.emplace_back("left_year", RuleValue::text(s.lk.subject_year));
        details.emplace_back("right_year", RuleValue::text(s.rk.subject_year));
        s.match(0.1, "subject_weak", RuleValue::map(std::move(details)), "件名類似 (sim=" + sim + ")");
        s.rel.score_factors.down.push_back("年度違いの可能性 (" + s.lk.subject_year + " ⇔ " + s.rk.subject_year + ")");
    } else if (cmp.similarity >= 0.65) {
        s.match(0.1, "subject_similar", RuleValue::map(std::move(details)), "件名近似 (sim=" + sim + ")");
    }
}

void score_amounts(Scoring& s) {
    AmountComparison cmp = compare_amounts(s.l.amount, s.r.amount);
    if (cmp.kind == "none") return;
    // Both amounts are present here, since compare_amounts reports none when either one is
    // missing; value_or only satisfies the type.
    const std::string left = format_yen(s.l.amount.value_or(0));
    const std::string right = format_yen(s.r.amount.value_or(0));
    if (cmp.kind == "matched") {
        s.match(0.3, "amount", std::move(cmp.details), "金額一致 (" + left + "円)");
    } else if (cmp.kind == "tax_equivalent") {
        const std::string& lt = s.lk.tax_treatment;
        const std::string& rt = s.rk.tax_treatment;
        // When both sides state different tax treatments, the tax gap is explained, so the pair
        // gets 0.05 more (0.3 in all) with no separate factor.
        if (!lt.empty() && !rt.empty() && lt != rt) {
            s.match(0.25, "amount_tax_included_equivalent", std::move(cmp.details),
                    "金額一致（税込/税抜差として整合、" + lt + " ⇔ " + rt + "）");
            s.score += 0.05;
        } else {
            s.match(0.25, "amount_tax_included_equivalent", std::move(cmp.details),
                    "金額一致（税込/税抜差として整合の可能性、" + left + "円 ⇔ " + right + "円）");
        }
    } else if (cmp.kind == "near") {
        s.match(0.2, "amount_near", std::move(cmp.details), "金額近似（端数差、" + left + "円 ⇔ " + right + "円）");
    } else {
        s.conflict("amount", std::move(cmp.details), "金額大幅違い (" + left + "円 ⇔ " + right + "円)");
    }
}

void score_parties(Scoring& s) {
    if (s.l.parties.empty() || s.r.parties.empty()) return;
    const PartyMatches m = find_party_matches(s.l.parties, s.r.parties);
    if (!m.strong.empty()) {
        std::vector<std::string> common;
        common.reserve(m.strong.size());
        // The common list shows the left-side name of each strong pair.
        for (const auto& pair : m.strong) common.push_back(pair.first);
        s.match(
            0.2, "parties",
            RuleValue::map(
                {{"left", text_list(s.lk.parties)}, {"right", text_list(s.rk.parties)}, {"common", text_list(common)}}),
            "当事者一致 (" + std::to_string(m.strong.size()) + "社)");
    } else if (!m.weak.empty()) {
        RuleValue::List triples;
        triples.reserve(m.weak.size());
        // Each weak pair becomes a [left name, right name, strength] list in the details.
        for (const auto& [left_name, right_name, strength] : m.weak) {
            triples.push_back(
                RuleValue::list({RuleValue::text(left_name), RuleValue::text(right_name), RuleValue::real(strength)}));
        }
        s.match(0.1, "parties_weak",
                RuleValue::map({{"left", text_list(s.lk.parties)},
                                {"right", text_list(s.rk.parties)},
                                {"weak_pairs", RuleValue::list(std::move(triples))}}),
                "当事者弱一致 (" + std::to_string(m.weak.size()) + "社)");
    }
}

void score_dates(Scoring& s) {
    if (!dates_close(s.lk.dates, s.rk.dates)) return;
    s.match(0.1, "dates", RuleValue::map({{"left", text_list(s.lk.dates)}, {"right", text_list(s.rk.dates)}}),
            "日付近接");
}

// The type bonus, then the reference phrase that fits the type, read on the side it belongs to.
void score_type(Scoring& s) {
    const std::string& type = s.rel.relation_type;
    const double bonus = kind_combo_bonus(type);
    s.score += bonus;
    s.rel.score_factors.up.push_back("種別組合せ " + type + " (+" + two_decimals(bonus) + ")");

    const RuleValue flag_true = RuleValue::map({{"value", RuleValue::boolean(true)}});
    // The master reference counts when either side carries it.
    if (type == "master_individual_pair" && (s.lk.references_master || s.rk.references_master)) {
        s.match(0.3, "references_master",
                RuleValue::map({{"left", RuleValue::boolean(s.lk.references_master)},
                                {"right", RuleValue::boolean(s.rk.references_master)}}),
                "「基本契約に基づく」言及あり");
    } else if (type == "amendment_pair") {
        // The amendment side's phrase counts: the right keys when the right document is a change
        // agreement or memorandum, otherwise the left keys.
        const CrossDocKeys& amendment = is_amendment_kind(s.r.doc->document_kind) ? s.rk : s.lk;
        if (amendment.references_original_contract) {
            s.match(0.2, "references_original_contract", flag_true, "「原契約」言及あり");
        }
    } else if (type == "quotation_order_pair") {
        // The order side is whichever document is not the quotation.
        const CrossDocKeys& order = s.l.doc->document_kind == "quotation" ? s.rk : s.lk;
        if (order.references_quotation) {
            s.match(0.1, "references_quotation", flag_true, "見積書参照表現あり（「見積書のとおり」等）");
        }
    }
}

DocumentRelation score_relation(std::string_view relation_type, const DocumentView& l, const DocumentView& r) {
    // Scoring borrows both views and their keys, so it must not outlive them.
    Scoring s{l, r, *l.keys, *r.keys, {}, 0.0};
    s.rel.relation_type = std::string(relation_type);
    s.rel.left_file = l.doc->file_path;
    s.rel.right_file = r.doc->file_path;
    s.rel.left_kind = l.doc->document_kind;
    s.rel.right_kind = r.doc->document_kind;

    // File-name identifiers only stand in for a missing order-number match.
    if (!score_order_no(s)) score_filename_ids(s);
    score_subject(s);
    score_amounts(s);
    score_parties(s);
    score_dates(s);
    score_type(s);

    // Summed first and taken off in one go.
    double penalty = 0.0;
    penalty += pdf_quality_penalty(l, s.rel.score_factors.down);
    penalty += pdf_quality_penalty(r, s.rel.score_factors.down);
    s.score -= penalty;

    // Clamped to 0..1; e.g. order number 0.5 + amount 0.3 + parties 0.2 + bonus 0.2 = 1.2 reports
    // 1.0, and a bonus-only amendment pair with one poor PDF, 0.4 - 0.15, reports 0.25.
    s.rel.confidence = std::clamp(s.score, 0.0, 1.0);
    return std::move(s.rel);
}

}  // namespace

AmountComparison compare_amounts(std::optional<std::int64_t> left, std::optional<std::int64_t> right) {
    // A missing amount on either side gives none, with empty details, and the scorer then records
    // nothing.
    if (!left || !right) return {"none", RuleValue::map({})};
    RuleValue details = RuleValue::map({{"left", RuleValue::integer(*left)}, {"right", RuleValue::integer(*right)}});
    if (*left == *right) return {"matched", std::move(details)};
    // In doubles, as the ratios are: no overflow for any pair of whole numbers.
    const double l = static_cast<double>(*left);
    const double r = static_cast<double>(*right);
    const double bigger = std::max(std::fabs(l), std::fabs(r));
    const double smaller = std::min(std::fabs(l), std::fabs(r));
    if (bigger == 0.0) return {"matched", std::move(details)};
    if (smaller > 0.0) {
        // A ratio of magnitudes from 1.095 to 1.105 reads as one amount with 10% tax and one
        // without; e.g. 100000 and 110000 give 1.1. The smaller > 0 guard avoids dividing by zero
        // when one amount is 0.
        const double ratio = bigger / smaller;
        if (ratio >= 1.095 && ratio <= 1.105) return {"tax_equivalent", std::move(details)};
    }
    // Otherwise the difference is taken relative to the larger magnitude: 100000 against 96000
    // gives 0.04, which is near; 100000 against 108000 gives about 0.074, which is a conflict.
    if (std::fabs(l - r) / bigger <= 0.05) return {"near", std::move(details)};
    return {"conflict", std::move(details)};
}

std::vector<DocumentRelation> detect_relations(const std::vector<DeterminationResult>& documents) {
    std::vector<DocumentView> views;
    views.reserve(documents.size());
    // Views are built once per document and reused by every pair that document joins.
    for (const auto& doc : documents) views.push_back(view_of(doc));

    std::vector<DocumentRelation> relations;
    for (std::size_t i = 0; i < views.size(); ++i) {
        for (std::size_t j = i + 1; j < views.size(); ++j) {
            // Kinds decide which pairs are scored at all: a pair with no table row is skipped
            // without scoring.
            const auto type = pair_relation_type(documents[i].document_kind, documents[j].document_kind);
            if (!type) continue;
            const DocumentView& left = type->swap ? views[j] : views[i];
            const DocumentView& right = type->swap ? views[i] : views[j];
            DocumentRelation rel = score_relation(type->relation_type, left, right);
            // Low-confidence pairs are dropped unless they carry a conflicting point, so a
            // disagreement between otherwise weakly linked documents still surfaces.
            if (rel.confidence >= 0.5 || !rel.conflicting_points.empty()) relations.push_back(std::move(rel));
        }
    }
    return relations;
}

}  // namespace orvanta
