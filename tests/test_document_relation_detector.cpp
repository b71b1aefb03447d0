/*
 * These tests drive detect_relations and compare_amounts with hand-built DeterminationResult
 * values. They check what each pair of documents yields: the relation type and which side leads,
 * the confidence and its level, the matched and conflicting key names with their details, and the
 * up and down score factors. KeysOf, reached through keys(), fills CrossDocKeys by chained calls,
 * and doc() wraps those keys and an optional amount into a finished result. expect_scores runs
 * tables of two-document cases, where an empty expected level means the pair must yield no
 * relation. The expected confidences and factor strings pin down the scoring weights, such as 0.5
 * for an order-number match plus a bonus per relation type.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/multi/document_relation_detector.hpp"

namespace orvanta {
namespace {

// Keys filled by name: keys().order_no("A1").subject("2024 保守", "2024").
class KeysOf {
public:
    // Each setter overwrites one field and returns *this so calls chain; setting a field twice
    // keeps the last value.
    KeysOf& order_no(std::string v) {
        k_.order_no = std::move(v);
        return *this;
    }
    // The subject and its year are always set together, so a later subject() call also replaces
    // the year.
    KeysOf& subject(std::string v, std::string year = "") {
        k_.subject = std::move(v);
        k_.subject_year = std::move(year);
        return *this;
    }
    KeysOf& parties(std::vector<std::string> v) {
        k_.parties = std::move(v);
        return *this;
    }
    KeysOf& dates(std::vector<std::string> v) {
        k_.dates = std::move(v);
        return *this;
    }
    KeysOf& filename_ids(std::vector<std::string> v) {
        k_.filename_ids = std::move(v);
        return *this;
    }
    KeysOf& tax_treatment(std::string v) {
        k_.tax_treatment = std::move(v);
        return *this;
    }
    // The three reference setters can only switch a flag on; nothing here clears one again.
    KeysOf& references_master() {
        k_.references_master = true;
        return *this;
    }
    KeysOf& references_original_contract() {
        k_.references_original_contract = true;
        return *this;
    }
    KeysOf& references_quotation() {
        k_.references_quotation = true;
        return *this;
    }
    // This implicit conversion lets a chain such as keys().order_no("A1") be passed straight to
    // doc() or stored as CrossDocKeys, returning the keys built so far.
    operator CrossDocKeys() const { return k_; }

private:
    // Starts default-constructed, so any field no setter touches keeps the CrossDocKeys default.
    CrossDocKeys k_;
};

// Returns a fresh builder, so chains started from separate keys() calls never share fields.
KeysOf keys() {
    return {};
}

// A finished result of one kind with these keys and, when given, a primary amount.
DeterminationResult doc(std::string path, std::string kind, CrossDocKeys cross_keys = {},
                        std::optional<std::int64_t> amount = std::nullopt, AmountStatus status = AmountStatus::Known) {
    // Only the path, kind, keys and optional primary amount are filled; every other field of the
    // result keeps its default, so a plain doc() has no pdf_quality.
    DeterminationResult r;
    r.file_path = std::move(path);
    r.document_kind = std::move(kind);
    r.cross_doc_keys = std::move(cross_keys);
    // The amount candidate gets a fixed label and confidence 0.9; only its value and status vary,
    // and NeedsReview is used below to show that such an amount counts as absent.
    if (amount) r.primary_amount = AmountCandidate{"total", "合計", amount, "", 0.9, status, ""};
    return r;
}

// Shorthand for keys that carry only an order number, the most common key in these tables.
CrossDocKeys order_no(std::string no) {
    return keys().order_no(std::move(no));
}

// Names keep the order of the points, so comparing against an expected vector also checks the
// order in which the detector recorded the keys.
std::vector<std::string> key_names(const KeyPoints& points) {
    std::vector<std::string> out;
    for (const auto& [name, details] : points) out.push_back(name);
    return out;
}

// Linear search returning the first point with that name; a missing name records a non-fatal
// failure and returns RuleValue::null_value() so the rest of the test still runs.
const RuleValue& details_of(const KeyPoints& points, const std::string& name) {
    for (const auto& [key, details] : points) {
        if (key == name) return details;
    }
    ADD_FAILURE() << "no key " << name;
    return RuleValue::null_value();
}

// Traced from the table: amounts whose ratio lies in the inclusive band 1.095 to 1.105 are
// tax_equivalent (1000 and 1095, 1105 and 1000), a difference of at most 5 % of the bigger amount
// is near (100 and 95), and zero against a nonzero amount is always a conflict.
TEST(DocumentRelationDetector, CompareAmountsClasses) {
    using Amount = std::optional<std::int64_t>;
    struct Case {
        Amount left;
        Amount right;
        const char* kind;
    };
    const std::vector<Case> cases{
        {std::nullopt, 1000, "none"},
        {1000, std::nullopt, "none"},
        {1000, 1000, "matched"},
        {0, 0, "matched"},
        {100, 110, "tax_equivalent"},    // ratio exactly 1.1
        {1000, 1095, "tax_equivalent"},  // the lower bound is inclusive
        {1105, 1000, "tax_equivalent"},  // the upper bound too, either side bigger
        {1000, 1094, "conflict"},        // just below the band, 8.6 % apart
        {1000, 1106, "conflict"},        // just above it
        {-110, 100, "tax_equivalent"},   // the ratio of the absolute values
        {100, 104, "near"},              // ratio 1.04
        {100, 95, "near"},               // exactly 5 % of the bigger one
        {100, 94, "conflict"},
        {100, 120, "conflict"},  // ratio 1.2
        {0, 100, "conflict"},    // no ratio against zero
    };
    // Each row is compared by value, with a readable label so a failure names the offending pair.
    for (const auto& c : cases) {
        const AmountComparison cmp = compare_amounts(c.left, c.right);
        // Absent amounts print as None in the label.
        const std::string label =
            (c.left ? std::to_string(*c.left) : "None") + " / " + (c.right ? std::to_string(*c.right) : "None");
        EXPECT_EQ(cmp.kind, c.kind) << label;
        // Details are a map in every class; for none they are empty, otherwise they carry both
        // amounts as left and right.
        ASSERT_TRUE(cmp.details.is_map()) << label;
        if (std::string(c.kind) == "none") {
            EXPECT_TRUE(cmp.details.empty()) << label;
        } else {
            // Dereferencing both sides is only reached for rows whose class is not none, and every
            // such row has both amounts.
            EXPECT_EQ(cmp.details.find("left")->as_int(), *c.left) << label;
            EXPECT_EQ(cmp.details.find("right")->as_int(), *c.right) << label;
        }
    }
}

// Each row gives the expected relation type for a kind pair and whether the second document
// becomes the left side; the left side is the leading kind, such as the purchase order, the parent
// contract, the master contract or the quotation.
TEST(DocumentRelationDetector, KindPairsAndOrientation) {
    struct Case {
        const char* first_kind;
        const char* second_kind;
        const char* type;  // empty: no relation
        bool second_leads;
    };
    // Every pair gets the same order number, so any pair the table knows is kept.
    const std::vector<Case> cases{
        {"purchase_order", "order_acceptance", "order_acceptance_pair", false},
        {"order_acceptance", "purchase_order", "order_acceptance_pair", true},
        {"order_acceptance", "application", "order_acceptance_pair", true},
        {"memorandum", "construction_contract", "amendment_pair", true},
        {"basic_contract", "change_agreement", "amendment_pair", false},
        {"order_sheet", "basic_contract", "master_individual_pair", true},
        {"individual_contract", "basic_contract", "master_individual_pair", true},
        {"order_acceptance", "quotation", "quotation_order_pair", true},
        {"attachment", "service_outsourcing_contract", "contract_attachment_pair", true},
        {"contract", "specification", "contract_attachment_pair", false},
        {"change_agreement", "memorandum", "", false},  // amendments chain elsewhere
        {"change_agreement", "change_agreement", "", false},
        {"purchase_order", "purchase_order", "", false},
        {"specification", "construction_contract", "", false},  // only a plain contract has a specification
        {"quotation", "basic_contract", "", false},
        {"unknown", "order_acceptance", "", false},
    };
    for (const auto& c : cases) {
        // Both documents share order number PO-9, whose 0.5 lifts any known pair above the keep
        // threshold, so an empty result can only mean the table has no such pair.
        const std::vector<DeterminationResult> docs{doc("/in/a.txt", c.first_kind, order_no("PO-9")),
                                                    doc("/in/b.txt", c.second_kind, order_no("PO-9"))};
        const auto rels = detect_relations(docs);
        const std::string label = std::string(c.first_kind) + " + " + c.second_kind;
        if (std::string(c.type).empty()) {
            EXPECT_TRUE(rels.empty()) << label;
            continue;
        }
        ASSERT_EQ(rels.size(), 1U) << label;
        EXPECT_EQ(rels[0].relation_type, c.type) << label;
        // Orientation is checked on files and kinds alike, since the detector may swap the input
        // order.
        EXPECT_EQ(rels[0].left_file, c.second_leads ? "/in/b.txt" : "/in/a.txt") << label;
        EXPECT_EQ(rels[0].right_file, c.second_leads ? "/in/a.txt" : "/in/b.txt") << label;
        EXPECT_EQ(rels[0].left_kind, c.second_leads ? c.second_kind : c.first_kind) << label;
        EXPECT_EQ(rels[0].right_kind, c.second_leads ? c.first_kind : c.second_kind) << label;
    }
}

// Expected confidence and level of the single relation.
struct Outcome {
    double confidence;
    std::string level;  // empty: the relation is dropped
};
// Expected names of the matched and the conflicting points, in the detector's order.
struct Keys {
    std::vector<std::string> matched;
    std::vector<std::string> conflicting;
};
// Expected up and down score factor texts, in order.
struct Factors {
    std::vector<std::string> up;
    std::vector<std::string> down;
};
// One two-document case for expect_scores, labelled by name in any failure message.
struct ScoreCase {
    const char* name;
    DeterminationResult first;
    DeterminationResult second;
    Outcome outcome;
    Keys keys;
    Factors factors;
};

// Runs each case through detect_relations with the documents in the given order; an empty level
// means no relation may come out, otherwise exactly one must, with no note.
void expect_scores(const std::vector<ScoreCase>& cases) {
    for (const auto& c : cases) {
        const auto rels = detect_relations({c.first, c.second});
        if (c.outcome.level.empty()) {
            EXPECT_TRUE(rels.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(rels.size(), 1U) << c.name;
        const DocumentRelation& r = rels[0];
        // EXPECT_DOUBLE_EQ allows a few units in the last place, so expected values written as
        // sums such as 0.9 - 0.3 still compare equal.
        EXPECT_DOUBLE_EQ(r.confidence, c.outcome.confidence) << c.name;
        EXPECT_EQ(r.confidence_level(), c.outcome.level) << c.name;
        EXPECT_EQ(key_names(r.matched_keys), c.keys.matched) << c.name;
        EXPECT_EQ(key_names(r.conflicting_points), c.keys.conflicting) << c.name;
        EXPECT_EQ(r.score_factors.up, c.factors.up) << c.name;
        EXPECT_EQ(r.score_factors.down, c.factors.down) << c.name;
        EXPECT_TRUE(r.note.empty()) << c.name;
    }
}

// The cases show the keep rule: a relation survives at 0.5 or above, or below it when there is a
// conflicting point, and the levels run candidate below 0.5, low at 0.5, medium at 0.6 and 0.7,
// and high from 0.8.
TEST(DocumentRelationDetector, ScoresOrderNumbersAndTheKeepRule) {
    // The order_acceptance_pair bonus of 0.20 appears in every case of this test.
    const std::string bonus = "種別組合せ order_acceptance_pair (+0.20)";
    expect_scores({
        {"nothing in common: the type bonus alone, dropped",
         doc("/in/po.txt", "purchase_order"),
         doc("/in/oa.txt", "order_acceptance"),
         {0.2, ""},
         {{}, {}},
         {{}, {}}},
        {"same order number: 0.5 + 0.2",
         doc("/in/po.txt", "purchase_order", order_no("PO-2024-001")),
         doc("/in/oa.txt", "order_acceptance", order_no("PO-2024-001")),
         {0.7, "medium"},
         {{"order_no"}, {}},
         {{"注文番号一致 (PO-2024-001)", bonus}, {}}},
        {"differing order numbers: kept below 0.5 for the conflict",
         doc("/in/po.txt", "purchase_order", order_no("PO-1")),
         doc("/in/oa.txt", "order_acceptance", order_no("PO-2")),
         {0.2, "candidate"},
         {{}, {"order_no"}},
         {{bonus}, {"注文番号不一致 (PO-1 ⇔ PO-2)"}}},
        {"differing amounts: kept for the conflict",
         doc("/in/po.txt", "purchase_order", {}, 1000000),
         doc("/in/oa.txt", "order_acceptance", {}, 2500000),
         {0.2, "candidate"},
         {{}, {"amount"}},
         {{bonus}, {"金額大幅違い (1,000,000円 ⇔ 2,500,000円)"}}},
        {"an amount under review counts as absent",
         doc("/in/po.txt", "purchase_order", order_no("PO-1"), 1000000, AmountStatus::NeedsReview),
         doc("/in/oa.txt", "order_acceptance", order_no("PO-1"), 2500000),
         {0.7, "medium"},
         {{"order_no"}, {}},
         {{"注文番号一致 (PO-1)", bonus}, {}}},
        {"parent and amendment with only close dates: 0.1 + 0.4 = 0.5, kept",
         doc("/in/c.txt", "contract", keys().dates({"2024-04-01"})),
         doc("/in/m.txt", "memorandum", keys().dates({"2023-01-05", "2024-04-20"})),
         {0.5, "low"},
         {{"dates"}, {}},
         {{"日付近接", "種別組合せ amendment_pair (+0.40)"}, {}}},
    });
}

TEST(DocumentRelationDetector, ScoresFileNamesSubjectsAmountsParties) {
    // Fixed paths and kinds keep the 0.20 pair bonus in every case, so the rest is the keys: a
    // file-name id match alone gives 0.5 - 0.2 = 0.3, and a weak subject gives 0.8 - 0.5 - 0.2 =
    // 0.1 whether its similarity is 0.30 or 0.80 once the years differ.
    const auto po = [](CrossDocKeys k, std::optional<std::int64_t> amount = {}) {
        return doc("/in/po.pdf", "purchase_order", std::move(k), amount);
    };
    const auto oa = [](CrossDocKeys k, std::optional<std::int64_t> amount = {}) {
        return doc("/in/oa.pdf", "order_acceptance", std::move(k), amount);
    };
    // Tax-equivalent amounts give 0.25, plus 0.05 when both tax treatments are known and differ:
    // 0.25 + 0.05 + 0.2 = 0.5, and 0.5 + 0.25 + 0.2 = 0.95 with an order number.
    const std::string bonus = "種別組合せ order_acceptance_pair (+0.20)";
    expect_scores({
        {"file-name ids compared lower-cased, common ones sorted",
         po(keys().filename_ids({"QU-77", "PO-12", "2024"})),
         oa(keys().filename_ids({"po-12", "qu-77"})),
         {0.5, "low"},
         {{"filename_id"}, {}},
         {{"ファイル名ID一致 (po-12, qu-77)", bonus}, {}}},
        {"file-name ids are not looked at once the order numbers match",
         po(keys().order_no("PO-12").filename_ids({"PO-12"})),
         oa(keys().order_no("PO-12").filename_ids({"PO-12"})),
         {0.7, "medium"},
         {{"order_no"}, {}},
         {{"注文番号一致 (PO-12)", bonus}, {}}},
        {"differing years at similarity 0.30 still add 0.1, with both factors",
         po(keys().order_no("A1").subject("2024 保守点検補修", "2024")),
         oa(keys().order_no("A1").subject("2025 清掃美化活動", "2025")),
         {0.8, "high"},
         {{"order_no", "subject_weak"}, {}},
         {{"注文番号一致 (A1)", "件名類似 (sim=0.30)", bonus}, {"年度違いの可能性 (2024 ⇔ 2025)"}}},
        {"differing years cap a close subject at 0.80",
         po(keys().order_no("A1").subject("2024年度 保守業務委託", "2024")),
         oa(keys().order_no("A1").subject("2025年度 保守業務委託", "2025")),
         {0.8, "high"},
         {{"order_no", "subject_weak"}, {}},
         {{"注文番号一致 (A1)", "件名類似 (sim=0.80)", bonus}, {"年度違いの可能性 (2024 ⇔ 2025)"}}},
        {"equal subjects, a matching amount and a strong party pair",
         po(keys().subject("本社ビル空調更新工事").parties({"株式会社山田商事", "乙"}), 1320000),
         oa(keys().subject("本社ビル空調更新工事").parties({"乙", "(株)山田商事"}), 1320000),
         {0.9, "high"},
         {{"subject", "amount", "parties"}, {}},
         {{"件名一致 (sim=1.00)", "金額一致 (1,320,000円)", "当事者一致 (1社)", bonus}, {}}},
        {"a similar subject, a near amount, a weak party pair",
         po(keys().subject("本社ビル空調更新工事").parties({"ABC株式会社"}), 1000000),
         oa(keys().subject("本社ビル空調改修工事").parties({"ABC Co., Ltd."}), 1030000),
         {0.6, "medium"},
         {{"subject_similar", "amount_near", "parties_weak"}, {}},
         {{"件名近似 (sim=0.80)", "金額近似（端数差、1,000,000円 ⇔ 1,030,000円）", "当事者弱一致 (1社)", bonus}, {}}},
        {"tax-equivalent amounts with differing treatments: 0.25 + 0.05",
         po(keys().tax_treatment("tax_excluded"), 1000000),
         oa(keys().tax_treatment("tax_included"), 1100000),
         {0.5, "low"},
         {{"amount_tax_included_equivalent"}, {}},
         {{"金額一致（税込/税抜差として整合、tax_excluded ⇔ tax_included）", bonus}, {}}},
        {"tax-equivalent amounts with one treatment unknown: 0.25 only",
         po(keys().order_no("A1").tax_treatment("tax_excluded"), 1000000),
         oa(keys().order_no("A1"), 1100000),
         {0.95, "high"},
         {{"order_no", "amount_tax_included_equivalent"}, {}},
         {{"注文番号一致 (A1)", "金額一致（税込/税抜差として整合の可能性、1,000,000円 ⇔ 1,100,000円）", bonus}, {}}},
    });
}

// The details are compared through to_repr, which prints the map in a Python-like form; the
// filename_id common list holds the lower-cased right-side spelling, while left and right keep the
// original spellings.
TEST(DocumentRelationDetector, MatchedKeyDetails) {
    const auto rels = detect_relations({
        doc("/in/po.txt", "purchase_order",
            keys()
                .subject("2024年度 保守業務委託", "2024")
                .parties({"ABC株式会社", "株式会社山田商事"})
                .filename_ids({"PO-12"})),
        doc("/in/oa.txt", "order_acceptance",
            keys()
                .subject("2025年度 保守業務委託", "2025")
                .parties({"ABC Co., Ltd.", "山田商事株式会社"})
                .filename_ids({"po-12", "OA-3"})),
    });
    // Asserting the size first keeps the indexing below from running on an empty result.
    ASSERT_EQ(rels.size(), 1U);
    const KeyPoints& m = rels[0].matched_keys;
    EXPECT_EQ(key_names(m), (std::vector<std::string>{"filename_id", "subject_weak", "parties"}));
    EXPECT_EQ(details_of(m, "filename_id").to_repr(),
              "{'left': ['PO-12'], 'right': ['po-12', 'OA-3'], 'common': ['po-12']}");
    EXPECT_EQ(
        details_of(m, "subject_weak").to_repr(),
        "{'left': '2024年度 保守業務委託', 'right': '2025年度 保守業務委託', 'similarity': 0.8, 'year_diff': True, "
        "'left_year': '2024', 'right_year': '2025'}");
    // A strong pair outweighs the weak one: only the strong pairs' left names are common.
    EXPECT_EQ(details_of(m, "parties").to_repr(),
              "{'left': ['ABC株式会社', '株式会社山田商事'], 'right': ['ABC Co., Ltd.', '山田商事株式会社'], "
              "'common': ['株式会社山田商事']}");

    // A weak party pair alone with differing amounts; the amount conflict keeps this relation, so
    // its weak_pairs detail, with a score of 0.7 per pair, can be read.
    const auto weak = detect_relations({
        doc("/in/po.txt", "purchase_order", keys().parties({"ABC株式会社"}), 100),
        doc("/in/oa.txt", "order_acceptance", keys().parties({"ABC Co., Ltd."}), 300),
    });
    ASSERT_EQ(weak.size(), 1U);
    EXPECT_EQ(
        details_of(weak[0].matched_keys, "parties_weak").to_repr(),
        "{'left': ['ABC株式会社'], 'right': ['ABC Co., Ltd.'], 'weak_pairs': [['ABC株式会社', 'ABC Co., Ltd.', 0.7]]}");
    EXPECT_EQ(details_of(weak[0].conflicting_points, "amount").to_repr(), "{'left': 100, 'right': 300}");
}

TEST(DocumentRelationDetector, ReferencesCountOnTheirSideOnly) {
    // auto drops the reference that references_master() returns and copies the builder before the
    // temporary from keys() is destroyed; auto& here would dangle.
    const auto master_ref = keys().references_master();
    const auto original_ref = keys().references_original_contract();
    const auto quotation_ref = keys().references_quotation();
    // References count only on the citing side; from the sums, a master reference adds 0.3 (0.6 -
    // 0.3), an original-contract reference 0.2 (0.6 - 0.4) and a quotation reference 0.1 (0.9 -
    // 0.5 - 0.3).
    expect_scores({
        {"an individual order citing its master contract",
         doc("/in/b.txt", "basic_contract"),
         doc("/in/o.txt", "purchase_order", master_ref),
         {0.6, "medium"},
         {{"references_master"}, {}},
         {{"種別組合せ master_individual_pair (+0.30)", "「基本契約に基づく」言及あり"}, {}}},
        {"an amendment citing its parent contract",
         doc("/in/m.txt", "change_agreement", original_ref),
         doc("/in/c.txt", "contract"),
         {0.6, "medium"},
         {{"references_original_contract"}, {}},
         {{"種別組合せ amendment_pair (+0.40)", "「原契約」言及あり"}, {}}},
        {"a parent contract's own mention of 原契約 does not count",
         doc("/in/m.txt", "change_agreement", keys().dates({"2024-05-01"})),
         doc("/in/c.txt", "contract", keys().dates({"2024-05-31"}).references_original_contract()),
         {0.5, "low"},
         {{"dates"}, {}},
         {{"日付近接", "種別組合せ amendment_pair (+0.40)"}, {}}},
        {"an order citing its quotation, the quotation listed second",
         doc("/in/o.txt", "order_sheet", keys().order_no("Q-1").references_quotation()),
         doc("/in/q.txt", "quotation", order_no("Q-1")),
         {0.9, "high"},
         {{"order_no", "references_quotation"}, {}},
         {{"注文番号一致 (Q-1)", "種別組合せ quotation_order_pair (+0.30)",
           "見積書参照表現あり（「見積書のとおり」等）"},
          {}}},
        {"a quotation's own reference phrase does not count",
         doc("/in/q.txt", "quotation", keys().order_no("Q-1").references_quotation()),
         doc("/in/o.txt", "order_sheet", order_no("Q-1")),
         {0.8, "high"},
         {{"order_no"}, {}},
         {{"注文番号一致 (Q-1)", "種別組合せ quotation_order_pair (+0.30)"}, {}}},
    });
    // 0.3 + 0.1 and nothing else: below 0.5, dropped.
    EXPECT_TRUE(
        detect_relations({doc("/in/o.txt", "order_sheet", quotation_ref), doc("/in/q.txt", "quotation")}).empty());
}

TEST(DocumentRelationDetector, PdfPenaltiesAreSummedThenSubtracted) {
    // Takes the result by value and returns the changed copy, so the doc() temporary can be passed
    // in directly.
    const auto with_quality = [](DeterminationResult d, const char* quality) {
        d.pdf_quality = quality;
        return d;
    };
    const auto master_ref = keys().references_master();
    // From the cases, caution costs 0.05 per file and poor 0.15 per file; down factors name each
    // file by its base name and follow the relation's sides, so c.pdf, the leading contract, comes
    // before m.pdf.
    expect_scores({
        // 0.6 - (0.05 + 0.05) is exactly 0.5; two subtractions in turn would fall just below it.
        {"two caution PDFs",
         with_quality(doc("/in/b.pdf", "basic_contract"), "caution"),
         with_quality(doc("/in/o.pdf", "purchase_order", master_ref), "caution"),
         {0.5, "low"},
         {{"references_master"}, {}},
         {{"種別組合せ master_individual_pair (+0.30)", "「基本契約に基づく」言及あり"},
          {"PDF抽出品質 caution (b.pdf)", "PDF抽出品質 caution (o.pdf)"}}},
        {"two poor PDFs lower the score by 0.3",
         with_quality(doc("/in/m.pdf", "memorandum", order_no("C-7")), "poor"),
         with_quality(doc("/in/c.pdf", "contract", order_no("C-7")), "poor"),
         {0.9 - 0.3, "medium"},
         {{"order_no"}, {}},
         {{"注文番号一致 (C-7)", "種別組合せ amendment_pair (+0.40)"},
          {"PDF抽出品質 poor (c.pdf)", "PDF抽出品質 poor (m.pdf)"}}},
        {"the confidence never goes below 0.0",
         with_quality(doc("/in/po.pdf", "purchase_order", order_no("PO-1")), "unextractable"),
         with_quality(doc("/in/oa.pdf", "order_acceptance", order_no("PO-2")), "poor"),
         {0.0, "candidate"},
         {{}, {"order_no"}},
         {{"種別組合せ order_acceptance_pair (+0.20)"},
          {"注文番号不一致 (PO-1 ⇔ PO-2)", "PDF抽出不能 (po.pdf)", "PDF抽出品質 poor (oa.pdf)"}}},
        {"good quality costs nothing",
         with_quality(doc("/in/po.pdf", "purchase_order", order_no("PO-1")), "good"),
         doc("/in/oa.txt", "order_acceptance", order_no("PO-1")),
         {0.7, "medium"},
         {{"order_no"}, {}},
         {{"注文番号一致 (PO-1)", "種別組合せ order_acceptance_pair (+0.20)"}, {}}},
    });
}

// Every key matches and the amounts agree, so the up factors exceed 1.0 and the confidence is
// clamped to it; the seven up factors are order number, subject, amount, parties, dates, the pair
// bonus and the master reference.
TEST(DocumentRelationDetector, ConfidenceIsClampedAtOne) {
    const auto all = keys()
                         .order_no("K-1")
                         .subject("物流センター保守")
                         .parties({"株式会社山田商事"})
                         .dates({"2024-06-01"})
                         .references_master();
    const auto rels = detect_relations(
        {doc("/in/o.txt", "purchase_order", all, 500000), doc("/in/b.txt", "basic_contract", all, 500000)});
    ASSERT_EQ(rels.size(), 1U);
    // The basic contract leads even though it is passed second.
    EXPECT_EQ(rels[0].left_file, "/in/b.txt");
    EXPECT_DOUBLE_EQ(rels[0].confidence, 1.0);
    EXPECT_EQ(rels[0].score_factors.up.size(), 7U);
}

// Relations come out in the order of the input pairs (a with b, a with c, b with c), while each
// pair may still flip its sides, as the purchase order c does against the order acceptance b.
TEST(DocumentRelationDetector, PairsInInputOrderAndKeylessSides) {
    const std::vector<DeterminationResult> docs{
        doc("/in/a.txt", "quotation", order_no("N-1")),
        doc("/in/b.txt", "order_acceptance", order_no("N-1")),
        doc("/in/c.txt", "purchase_order", order_no("N-1")),
    };
    const auto rels = detect_relations(docs);
    ASSERT_EQ(rels.size(), 3U);
    const std::vector<std::pair<std::string, std::string>> sides{
        {"/in/a.txt", "/in/b.txt"}, {"/in/a.txt", "/in/c.txt"}, {"/in/c.txt", "/in/b.txt"}};
    for (std::size_t i = 0; i < sides.size(); ++i) {
        EXPECT_EQ(rels[i].left_file, sides[i].first) << i;
        EXPECT_EQ(rels[i].right_file, sides[i].second) << i;
    }

    // A document without keys (a PDF without text) still pairs by kind; only its amount can match.
    DeterminationResult bare = doc("/in/oa.pdf", "order_acceptance", {}, 800000);
    // With its keys reset, the document has no CrossDocKeys at all, yet it still pairs by kind;
    // only the amount can match, and 0.5 - 0.2 shows that an amount match is worth 0.3.
    bare.cross_doc_keys.reset();
    const auto keyless = detect_relations({doc("/in/po.txt", "purchase_order", order_no("P"), 800000), bare});
    ASSERT_EQ(keyless.size(), 1U);
    EXPECT_DOUBLE_EQ(keyless[0].confidence, 0.5);
    EXPECT_EQ(key_names(keyless[0].matched_keys), std::vector<std::string>{"amount"});

    // No documents or a single document give no pairs and therefore no relations.
    EXPECT_TRUE(detect_relations({}).empty());
    EXPECT_TRUE(detect_relations({docs[0]}).empty());
}

}  // namespace
}  // namespace orvanta
