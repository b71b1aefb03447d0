/*
 * Builds the result records that the report tests and the example-page writer render, so every
 * section of a report has something to show. full_result fills each field of one document's
 * determination; full_multi_result pairs that record with a sparse second document and adds two
 * relations, warnings and cross-document evidence. fixed_clock gives one unchanging time. Each
 * builder returns a new record by value; the only shared state is the clock's static.
 */
#pragma once

// Result records for the report tests: a fully populated single result and a multi-document
// set, plus a fixed clock.

#include "app/model/result_model.hpp"
#include "app/reports/report_format.hpp"

namespace orvanta::test {

inline LocalTime fixed_time() {
    return {2025, 4, 1, 9, 5, 7};
}
inline const ReportClock& fixed_clock() {
    // A function-local static, so the reference handed out stays valid for the whole run. The
    // clock is built from the plain function fixed_time, so every page stamped with it carries the
    // same time.
    static const ReportClock clock = fixed_time;
    return clock;
}

inline DeterminationResult full_result() {
    DeterminationResult r;
    r.file_path = "/data/案件A/01_業務委託契約書.pdf";
    r.file_type = "pdf";
    r.pdf_page_count = 3;
    r.pdf_extractable = true;
    r.pdf_quality = "caution";
    r.pdf_quality_note = "pages=3 chars=5400 short_line_ratio=0.12";
    r.document_title = "システム開発業務委託契約書";
    r.document_kind = "contract";
    r.delivery_mode = "紙で締結・交付";
    r.contract_formation = ContractFormation{
        0.8, ArticleLevel::High, {"締結する", "記名押印"}, {"見積"}, "契約の成立を示す文言があります"};
    r.tags = {
        Tag{"construction_work",
            0.5,
            {"開発", "納入"},
            {"…販売管理システムの開発に関し…", "…甲に納入する…"},
            "請負（仕事の完成）"},
        Tag{"electronic_contract", 0.25, {}, {}, ""},
    };
    // The three candidates have the High, Medium and Low levels, so a report draws each level
    // once. The last has empty reason and evidence lists.
    r.article_candidates = {
        ArticleCandidate{"article_2",
                         "第2号文書（請負に関する契約書）",
                         0.75,
                         ArticleLevel::High,
                         {"仕事の完成を約する文言", "成果物の納入と検収"},
                         {"第2条（成果物の完成及び納入）"}},
        ArticleCandidate{"article_7",
                         "第7号文書（継続的取引の基本となる契約書）",
                         0.3125,
                         ArticleLevel::Medium,
                         {"継続的な取引"},
                         {}},
        ArticleCandidate{"non_taxable_mandate", "委任契約（不課税）", 0.1, ArticleLevel::Low, {}, {}},
    };
    // Indexes into article_candidates: candidate 0 is the main one and 1 and 2 are the subs, so
    // each candidate lands in exactly one of the two places.
    r.main_candidate = 0;
    r.sub_candidates = {1, 2};
    // The amounts cover Known, NeedsReview and Unknown. The Unknown one has no value, an empty
    // text and a zero score, which exercises a report's empty case.
    r.amount_candidates = {
        AmountCandidate{"total", "税込金額", 8800000, "金8,800,000円", 0.9, AmountStatus::Known, ""},
        AmountCandidate{"tax_excluded", "税抜金額", 8000000, "8,000,000円", 0.6, AmountStatus::NeedsReview,
                        "消費税額から逆算"},
        AmountCandidate{"unknown", "金額不明", std::nullopt, "", 0.0, AmountStatus::Unknown, ""},
    };
    // Takes its values from the first candidate, the Known total of 8,800,000, so the headline
    // amount agrees with the list.
    r.primary_amount = r.amount_candidates[0];
    r.estimated_tax = 10000;
    r.estimated_tax_note = "記載金額 8,800,000 円（第2号文書）";
    r.risk_level = RiskLevel::HighRisk;
    r.warnings = {"消費税額が区分記載されています。"};
    // The first and third entries are the same text, so a report receives a duplicate evidence
    // line.
    r.evidence = {"第2条（成果物の完成及び納入）", "金8,800,000円", "第2条（成果物の完成及び納入）"};
    r.needs_review_points = {"別紙仕様書の内容を確認してください。"};
    r.related_documents = {"/data/案件A/02_注文請書.pdf"};
    r.relation_summaries = {"発注書・注文請書ペア：02_注文請書.pdf（信頼度 0.85）"};
    // One candidate fills every text field. The other is NeedsReview, with an empty basis, note
    // and evidence list but a non-empty list of issues, so both the full and the sparse layouts
    // are shown.
    r.cross_document_amount_candidates = {
        CrossDocumentAmountCandidate{"/data/案件A/01_業務委託契約書.pdf",
                                     "/data/案件A/02_注文請書.pdf",
                                     "order_acceptance_pair",
                                     8800000,
                                     AmountStatus::Known,
                                     "税込",
                                     0.85,
                                     "注文請書の記載金額",
                                     {"注文金額 8,800,000円"},
                                     {},
                                     "total"},
        CrossDocumentAmountCandidate{"/data/案件A/01_業務委託契約書.pdf",
                                     "/data/案件A/03_見積書.pdf",
                                     "quotation_order_pair",
                                     9000000,
                                     AmountStatus::NeedsReview,
                                     "",
                                     0.55,
                                     "",
                                     {},
                                     {"見積金額と注文金額が異なります"},
                                     "quotation_total"},
    };
    r.cross_document_primary_amount = r.cross_document_amount_candidates[0];
    r.cross_document_amount_note = "関連文書の金額を候補として表示しています。";
    // The first analysis knows both sides: 1,000,000 to 1,200,000 gives the difference of 200,000.
    // The second has only a difference of 50,000, with the flag set and a note.
    r.change_amount_analyses = {
        ChangeAmountAnalysis{
            1000000, 1200000, 200000, "increase", {"変更前 1,000,000円", "変更後 1,200,000円"}, false, ""},
        ChangeAmountAnalysis{std::nullopt, std::nullopt, 50000, "decrease", {}, true, "差額のみ記載"},
    };
    // Two must_check items and one should_check item, the same counts that the summary line
    // states.
    r.practical_checklist = PracticalChecklist{
        {
            PracticalChecklistItem{"exec_paper", "紙の原本の有無", "紙で締結する場合は原本に印紙を貼付します。",
                                   "must_check", "execution_method", "rule"},
            PracticalChecklistItem{"amount_tax", "消費税の区分記載", "税抜金額で判定できるか確認します。",
                                   "should_check", "amount", "rule"},
            PracticalChecklistItem{"related", "注文請書の確認", "注文請書の記載内容も確認します。", "must_check",
                                   "related_documents", "rule"},
        },
        "重要 2 件・要確認 1 件",
    };
    return r;
}

// Two documents with a pair relation, an amendment chain and cross-document evidence.
inline MultiDeterminationResult full_multi_result() {
    MultiDeterminationResult m;
    DeterminationResult a = full_result();
    // Only path, type, kind and risk are set, so the multi-document report shows a near-empty
    // document next to a full one.
    DeterminationResult b;
    b.file_path = "/data/案件A/02_注文請書.pdf";
    b.file_type = "pdf";
    b.document_kind = "order_acceptance";
    b.risk_level = RiskLevel::Caution;
    m.documents = {a, b};

    DocumentRelation pair;
    pair.relation_type = "order_acceptance_pair";
    pair.left_file = "/data/案件A/01_業務委託契約書.pdf";
    pair.right_file = "/data/案件A/02_注文請書.pdf";
    pair.left_kind = "contract";
    pair.right_kind = "order_acceptance";
    pair.confidence = 0.85;
    // The matched keys cover a text on both sides, lists of different lengths, and a single
    // boolean value.
    pair.matched_keys = {
        {"order_no",
         RuleValue::map({{"left", RuleValue::text("PO-2024-001")}, {"right", RuleValue::text("PO-2024-001")}})},
        {"parties",
         RuleValue::map({{"left", RuleValue::list({RuleValue::text("みなと商事"), RuleValue::text("ソフトテック")})},
                         {"right", RuleValue::list({RuleValue::text("みなと商事")})}})},
        {"references_original_contract", RuleValue::map({{"value", RuleValue::boolean(true)}})},
    };
    // The conflicting figures are the same amounts as the two cross-document candidates of
    // full_result: 8,800,000 and 9,000,000.
    pair.conflicting_points = {
        {"amount", RuleValue::map({{"left", RuleValue::integer(8800000)}, {"right", RuleValue::integer(9000000)}})},
    };
    pair.note = "注文番号が一致";
    pair.score_factors.up = {"注文番号一致", "当事者一致"};
    pair.score_factors.down = {"金額相違"};

    // The chain joins the same two files as the pair and leaves both kinds unset. Its right round
    // is a default RuleValue, so the report must show a round missing on one side.
    DocumentRelation chain;
    chain.relation_type = "amendment_chain";
    chain.left_file = "/data/案件A/01_業務委託契約書.pdf";
    chain.right_file = "/data/案件A/02_注文請書.pdf";
    chain.confidence = 0.55;
    chain.matched_keys = {
        {"chain_order", RuleValue::map({{"left_round", RuleValue::integer(1)}, {"right_round", RuleValue()}})},
    };
    m.relations = {pair, chain};
    m.relation_warnings = {"金額が一致しません。"};
    m.amount_resolution_summaries = {"01_業務委託契約書.pdf ← 02_注文請書.pdf：8,800,000 円"};
    // One entry records a matched key and the other a conflicting key. In the second entry the
    // right-hand value is a default RuleValue, which tests an empty value inside evidence.
    m.cross_document_evidence = {
        RuleValue::map({{"relation", RuleValue::text("order_acceptance_pair")},
                        {"left", RuleValue::map({{"file", RuleValue::text("/data/案件A/01_業務委託契約書.pdf")},
                                                 {"value", RuleValue::text("PO-2024-001")}})},
                        {"right", RuleValue::map({{"file", RuleValue::text("/data/案件A/02_注文請書.pdf")},
                                                  {"value", RuleValue::text("PO-2024-001")}})},
                        {"matched_key", RuleValue::text("order_no")}}),
        RuleValue::map({{"relation", RuleValue::text("order_acceptance_pair")},
                        {"left", RuleValue::map({{"file", RuleValue::text("/data/案件A/01_業務委託契約書.pdf")},
                                                 {"value", RuleValue::integer(8800000)}})},
                        {"right", RuleValue::map({{"file", RuleValue::text("/data/案件A/02_注文請書.pdf")},
                                                  {"value", RuleValue()}})},
                        {"conflicting_key", RuleValue::text("amount")}}),
    };
    return m;
}

}  // namespace orvanta::test
