/*
 * Builds the practical checklist for one determination result. It takes fixed Japanese check items
 * from constexpr tables and adds items made from the result's reduced-tax analysis, warnings and
 * review points. generate_checklist picks the tables that apply from the risk level, the main
 * article candidate, amendment hints, related documents and PDF quality, and feeds them to a
 * Builder in a fixed order. The Builder drops an item whose detail is empty or already listed, so
 * the first source of a detail keeps it, and finish() adds a summary counting items per severity.
 * A static_assert checks every table against the model's severity and category vocabularies at
 * compile time.
 */
#include "app/checklist/practical_checklist_generator.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/base/text_util.hpp"
#include "app/model/article_ids.hpp"

namespace orvanta {

namespace {

// One built-in item. Severity and category are the model's texts (CHECKLIST_SEVERITIES,
// CHECKLIST_CATEGORIES); the tables below are checked against them when this file compiles.
struct FixedItem {
    // Rows point into string literals, so FixedItem holds only views and the tables can stay
    // constexpr.
    std::string_view id;
    std::string_view title;
    std::string_view detail;
    // Must be one of CHECKLIST_SEVERITIES. The summary counts items by comparing this text with
    // the three constants below, so a row counts under whichever constant holds the same text.
    std::string_view severity;
    std::string_view category;
};

// Taken from the model's vocabulary by position, so the summary's 重要, 要確認 and 補足 counts follow its
// first, second and third entries.
constexpr std::string_view MUST_CHECK = CHECKLIST_SEVERITIES[0];
constexpr std::string_view SHOULD_CHECK = CHECKLIST_SEVERITIES[1];
constexpr std::string_view OPTIONAL_CHECK = CHECKLIST_SEVERITIES[2];

// Stored in each item's source field: table rows use SOURCE_RULE by default, and items made from
// warnings and review points use the other two.
constexpr std::string_view SOURCE_RULE = "rule";
constexpr std::string_view SOURCE_WARNING = "warning";
constexpr std::string_view SOURCE_REVIEW = "needs_review";

// Warning and review-point titles are cut to this many characters.
constexpr std::size_t TITLE_LIMIT = 30;

// Added first for every result, so their details win over any later row or warning with the same
// text.
constexpr std::array<FixedItem, 5> COMMON_ITEMS{{
    {"common_paper_form", "紙作成・交付の確認",
     "紙で作成・交付する文書か確認してください。電子契約のみ・メール送付のみ・PDF交付のみの場合、"
     "印紙税の課税対象外となる可能性があります。",
     "must_check", "execution_method"},
    {"common_electronic_only", "電子契約・メール送付のみではないかの確認",
     "電子契約のみ、メール送付のみ、PDF交付のみではないか確認してください。", "must_check", "electronic"},
    {"common_original_or_copy", "判定対象の文書形態の確認",
     "文書の原本、写し、控え、PDF、電子契約のいずれを判定対象にしているか確認してください。", "should_check",
     "general"},
    {"common_references", "別紙・引用文書の確認",
     "別紙、見積書、発注書、注文請書、原契約などを引用していないか確認してください。"
     "引用文書の内容により記載金額や課税要件が変動する場合があります。",
     "should_check", "related_documents"},
    {"common_tax_treatment", "記載金額の消費税区分の確認",
     "記載金額が税込、税抜、消費税区分記載のどれか確認してください。"
     "消費税が区分記載されていれば、税抜額を記載金額として扱う場合があります。",
     "must_check", "amount"},
}};

// Only for a result that could not be settled (CAUTION or UNKNOWN).
constexpr std::array<FixedItem, 1> CONSULT_ITEMS{{
    {"common_consult", "専門家への確認検討",
     "判定不能または CAUTION の場合は、税理士・弁護士・所轄税務署等への確認を検討してください。", "should_check",
     "general"},
}};

// Added when mentions_amendment finds a change analysis, or one of AMENDMENT_WARNING_WORDS in a
// warning.
constexpr std::array<FixedItem, 5> AMENDMENT_ITEMS{{
    {"amend_original_contract", "原契約の確認", "原契約を確認してください。", "must_check", "amendment"},
    {"amend_original_details", "原契約の契約日・契約金額・文書種類の確認",
     "原契約の契約日、契約金額、文書種類を確認してください。", "must_check", "amendment"},
    {"amend_after_amount", "変更後金額・増額・減額・変更内容の確認",
     "変更後金額、増額、減額、変更内容を確認してください。", "must_check", "amendment"},
    {"amend_reduced_tax", "変更契約書の軽減税率対象化",
     "変更契約書・補充契約書が軽減税率の対象になり得るか確認してください。", "should_check", "reduced_tax"},
    {"amend_amount_unknown", "原契約引用のみで記載金額不明な場合",
     "原契約を引用しているだけで記載金額が不明な場合、原契約・別紙・関連文書を確認してください。", "should_check",
     "amount"},
}};

// A warning with one of these words points to an amendment even without a change analysis.
constexpr std::array<std::string_view, 2> AMENDMENT_WARNING_WORDS{"変更覚書", "原契約"};

// Added when the result lists related documents or amount candidates found across documents.
constexpr std::array<FixedItem, 5> RELATED_DOCUMENT_ITEMS{{
    {"rel_combination", "関連文書の組み合わせ確認", "関連文書の組み合わせが正しいか確認してください。", "should_check",
     "related_documents"},
    {"rel_relation_kind", "見積書・発注書・注文請書・個別契約・原契約の関係",
     "見積書、発注書、注文請書、個別契約、原契約の関係を確認してください。", "should_check", "related_documents"},
    {"rel_amount_completion", "補完された金額の取扱い",
     "関連文書から補完された金額が、判定対象文書自体の記載金額として扱えるか確認してください。", "should_check",
     "amount"},
    {"rel_amount_mismatch", "金額不一致時の最新版確認",
     "金額不一致がある場合、最新版・最終合意文書を確認してください。", "should_check", "amount"},
    {"rel_stamp_target", "印紙貼付対象文書の特定",
     "複数ファイルのうち、実際に印紙を貼付すべき文書がどれか確認してください。", "must_check", "related_documents"},
}};

// Added when doubtful_pdf judges the PDF not extractable, or of poor or caution quality.
constexpr std::array<FixedItem, 4> PDF_ITEMS{{
    {"pdf_extractable", "テキスト抽出可能な PDF か確認", "テキスト抽出可能な PDF か確認してください。", "must_check",
     "pdf_quality"},
    {"pdf_scan_or_image", "スキャン PDF・画像 PDF ではないか",
     "スキャン PDF、画像 PDF、スマホ撮影 PDF ではないか確認してください。", "must_check", "pdf_quality"},
    {"pdf_no_ocr", "OCR 未対応のため別形式を確認",
     "OCR 未対応のため、抽出できない PDF は Word、Excel、txt 等の別形式で確認してください。", "should_check",
     "pdf_quality"},
    {"pdf_layout", "PDF レイアウト（表・段組み）の確認",
     "PDF の表や段組みにより、金額や条項の読み順が崩れていないか確認してください。", "should_check", "pdf_quality"},
}};

// The reduced-tax items whose detail depends on the analysis keep their id, title and severity
// here; the detail is made from the analysis.
constexpr FixedItem RT_NORMAL_VS_REDUCED{"rt_normal_vs_reduced", "通常税額と軽減後税額の確認",
                                         "通常税額と軽減後税額を確認してください。", "must_check", "reduced_tax"};
// Its table detail is empty because add_reduced_tax builds it from the analysis's validity period.
// Passed through add_all it would be dropped, since the Builder skips empty details.
constexpr FixedItem RT_PERIOD{"rt_period", "契約日が軽減措置の適用期間内か", "", "must_check", "reduced_tax"};
constexpr std::array<FixedItem, 2> RT_KIND_ITEMS{{
    {"rt_target_kind", "軽減対象文書該当性の確認",
     "不動産譲渡契約書または建設工事請負契約書に該当するか確認してください。", "should_check", "reduced_tax"},
    {"rt_threshold", "金額要件超過の確認",
     "記載金額が軽減措置の金額要件（不動産 10 万円超・建設工事 100 万円超）を超えているか確認してください。",
     "should_check", "reduced_tax"},
}};
// Added only when the reduced-tax analysis is marked as a candidate.
constexpr std::array<FixedItem, 1> RT_CANDIDATE_ITEMS{{
    {"rt_candidate_date", "契約日不明時の軽減候補扱い",
     "契約日が抽出できないため、軽減税率は候補表示に留めています。原本で契約日を確認してください。", "must_check",
     "reduced_tax"},
}};
constexpr std::array<FixedItem, 1> RT_AMENDMENT_ITEMS{{
    {"rt_amendment", "変更契約書・補充契約書の確認",
     "変更契約書・補充契約書の場合、原契約や変更内容を確認してください。", "should_check", "amendment"},
}};

// This group and the ones after it are chosen by article_group from the main candidate's article
// id; at most one group is added per result.
constexpr std::array<FixedItem, 5> ARTICLE_1_1_ITEMS{{
    {"a1_1_transfer_kind", "譲渡対象の種別確認",
     "譲渡対象が不動産、無体財産権、船舶、航空機、営業等に該当するか確認してください。", "should_check",
     "article_specific"},
    {"a1_1_movable_exclusion", "動産売買・物品売買との区別",
     "動産売買・物品売買のみではないか確認してください。動産売買は第1号文書ではありません。", "should_check",
     "article_specific"},
    {"a1_1_total_amount", "売買代金・譲渡代金の総額の確認",
     "売買代金・譲渡代金の総額が記載されているか確認してください。手付金のみの記載で総額不明な場合は要確認です。",
     "should_check", "amount"},
    {"a1_1_reduced_tax_target", "不動産譲渡軽減税率の対象確認",
     "不動産譲渡の場合、軽減税率（措置法第91条）の適用対象か確認してください。", "should_check", "reduced_tax"},
    {"a1_1_reduced_tax_period", "軽減措置の適用期間内かの確認",
     "不動産譲渡の場合、契約日が軽減措置の適用期間（平成26年4月1日〜令和9年3月31日）内か確認してください。",
     "should_check", "reduced_tax"},
}};

constexpr std::array<FixedItem, 4> ARTICLE_1_2_ITEMS{{
    {"a1_2_target_kind", "対象権利の確認", "対象が土地の賃借権、地上権、借地権の設定または譲渡か確認してください。",
     "should_check", "article_specific"},
    {"a1_2_building_lease_exclusion", "建物賃貸借契約書との区別",
     "建物賃貸借契約書ではないか確認してください。建物賃貸借は第1号の2には該当しません。", "should_check",
     "article_specific"},
    {"a1_2_amount_kind", "記載金額の種類の確認",
     "権利金、保証金、敷金、地代月額のどれが記載金額に関係するか確認してください。", "should_check", "amount"},
    {"a1_2_monthly_only", "月額地代のみ記載の場合の取扱い",
     "月額地代のみ記載されている場合、記載金額として扱えるか確認してください。", "should_check", "amount"},
}};

constexpr std::array<FixedItem, 4> ARTICLE_1_3_ITEMS{{
    {"a1_3_loan_kind", "消費貸借の対象の確認", "金銭その他の代替物の消費貸借に該当するか確認してください。",
     "should_check", "article_specific"},
    {"a1_3_amount_details", "元本・極度額・返済期限・利息の確認",
     "元本額、極度額、返済期限、利息の記載を確認してください。", "should_check", "amount"},
    {"a1_3_mixed_with_others", "準消費貸借・債務承認弁済との混在",
     "準消費貸借、債務承認弁済契約、保証契約との混在がないか確認してください。", "should_check", "article_specific"},
    {"a1_3_guarantee_clause", "連帯保証人欄と第13号文書の関係",
     "連帯保証人欄がある場合、第13号文書（債務の保証に関する契約書）との関係を確認してください。", "should_check",
     "guarantee"},
}};

constexpr std::array<FixedItem, 4> ARTICLE_1_4_ITEMS{{
    {"a1_4_transport_kind", "運送契約該当性の確認", "運送契約、貨物運送契約、輸送契約に該当するか確認してください。",
     "should_check", "article_specific"},
    {"a1_4_article7_competition", "第7号文書との競合確認",
     "継続的取引基本契約として第7号文書に該当しないか確認してください。", "should_check", "article_specific"},
    {"a1_4_total_or_unit", "運賃総額・単価の区別", "運賃総額か、単価のみかを確認してください。", "should_check",
     "amount"},
    {"a1_4_logistics_boundary", "物流業務委託・請負・準委任との境界",
     "物流業務委託、請負、準委任との境界を確認してください。", "should_check", "article_specific"},
}};

constexpr std::array<FixedItem, 6> ARTICLE_2_ITEMS{{
    {"a2_completion", "完成義務の確認", "成果物の完成義務があるか確認してください。", "should_check",
     "article_specific"},
    {"a2_inspection", "検収・納品・完成・引渡し条項", "検収、納品、完成、引渡しの条項を確認してください。",
     "should_check", "article_specific"},
    {"a2_mandate_boundary", "準委任・業務委託・保守契約との境界",
     "準委任・業務委託・保守契約との境界を確認してください。", "should_check", "article_specific"},
    {"a2_construction_reduced", "建設工事請負軽減税率の対象確認",
     "建設工事請負の場合、軽減税率（措置法第91条）の適用対象か確認してください。", "should_check", "reduced_tax"},
    {"a2_construction_reduced_period", "建設工事軽減の適用期間内かの確認",
     "建設工事請負の場合、契約日が軽減措置の適用期間（平成26年4月1日〜令和9年3月31日）内か確認してください。",
     "should_check", "reduced_tax"},
    {"a2_not_construction", "システム開発・制作委託・保守は建設工事ではない",
     "システム開発、制作委託、保守業務等は建設工事ではないため、軽減税率の対象外です。建設工事該当性をご確認ください。",
     "should_check", "reduced_tax"},
}};

constexpr std::array<FixedItem, 4> ARTICLE_7_ITEMS{{
    {"a7_basic_contract", "継続的取引の基本契約に該当するか", "継続的取引の基本契約に該当するか確認してください。",
     "should_check", "article_specific"},
    {"a7_duration_3month", "契約期間 3か月超・自動更新の確認",
     "契約期間が 3か月を超えるか、自動更新条項があるか確認してください。", "should_check", "article_specific"},
    {"a7_individual_relation", "個別契約・発注書・注文書・見積書との関係",
     "個別契約、発注書、注文書、見積書との関係を確認してください。", "should_check", "related_documents"},
    {"a7_competition", "第2号・第1号との競合確認", "第2号文書や第1号文書との競合がないか確認してください。",
     "should_check", "article_specific"},
}};

constexpr std::array<FixedItem, 5> ARTICLE_13_ITEMS{{
    {"a13_three_parties", "三者関係の確認", "主たる債務者、債権者、保証人の三者関係を確認してください。", "must_check",
     "guarantee"},
    {"a13_embedded", "主契約への併記の確認",
     "主たる債務契約書に保証条項が併記されているだけではないか確認してください。", "must_check", "guarantee"},
    {"a13_fixed_200", "保証限度額・極度額があっても税額 200 円",
     "保証限度額・極度額が記載されていても、第13号文書の税額は原則 200 円であることを確認してください。",
     "should_check", "guarantee"},
    {"a13_exclusions", "製品保証・身元保証・保証委託・損害担保との区別",
     "製品保証、品質保証、性能保証、身元保証、保証委託契約、損害担保契約ではないか確認してください。", "must_check",
     "guarantee"},
    {"a13_loan_or_lease_clause", "金銭消費貸借・賃貸借への併記",
     "金銭消費貸借契約書や賃貸借契約書に連帯保証人欄がある場合、第1号・第7号との関係を確認してください。",
     "should_check", "guarantee"},
}};

constexpr std::array<FixedItem, 7> ARTICLE_8_ITEMS{{
    {"a8_financial_institution", "金融機関が作成した証書か",
     "預金又は貯金業務を行う金融機関等（銀行・信用金庫・信用組合・ゆうちょ銀行等）が作成した証書か確認してください。",
     "must_check", "article_specific"},
    {"a8_consumption_deposit", "預金・貯金の消費寄託の成立証明",
     "預金者又は貯金者との間の消費寄託の成立を証明する預金証書又は貯金証書か確認してください。", "must_check",
     "article_specific"},
    {"a8_fixed_200", "第8号文書の税額は原則 200 円",
     "預入金額・預金額が記載されていても、第8号文書の税額は原則 200 円（金額の大小にかかわらず一律）として扱います。",
     "should_check", "amount"},
    {"a8_installment_savings", "積金証書の非課税",
     "積金証書（積立証書）の場合、印紙税法上の課税文書に該当しない可能性があります。", "should_check",
     "article_specific"},
    {"a8_passbook", "預貯金通帳（第18号）との区別",
     "預貯金通帳に該当する場合、第18号文書との関係を確認してください。「証書」か「通帳」かを実態でご確認ください。",
     "should_check", "article_specific"},
    {"a8_article14_overlap", "金銭寄託契約書（第14号）との区別",
     "金銭寄託契約書・預り金契約書・預託契約書の場合、第14号文書として課税される可能性があります。", "should_check",
     "article_specific"},
    {"a8_article17_overlap", "受取書（第17号）との区別",
     "領収書・受取書・預り証の場合、第17号文書として課税される可能性があります。", "should_check", "article_specific"},
}};

constexpr std::array<FixedItem, 6> ARTICLE_14_ITEMS{{
    {"a14_money_or_securities", "金銭又は有価証券の寄託該当性",
     "金銭又は有価証券の寄託契約に該当するか確認してください。", "must_check", "article_specific"},
    {"a14_not_goods", "物品・動産・商品の寄託との区別",
     "物品、商品、動産の寄託又は保管契約ではないか確認してください。倉庫保管契約は第14号文書に該当しません。",
     "must_check", "article_specific"},
    {"a14_savings_certificate", "預貯金証書（第8号文書）との関係",
     "預貯金証書に該当する場合、第8号文書との関係を確認してください。", "should_check", "article_specific"},
    {"a14_receipt_overlap", "受取書（第17号文書）との関係",
     "敷金、保証金、預り金の受取事実を証する文書の場合、第17号文書との関係を確認してください。", "should_check",
     "article_specific"},
    {"a14_fixed_200", "第14号文書の税額は原則 200 円",
     "寄託金額・預託金額が記載されていても、第14号文書の税額は原則 200 "
     "円（金額の大小にかかわらず一律）として扱います。",
     "should_check", "amount"},
    {"a14_consumption_or_mixed", "消費寄託 / 混合寄託の確認",
     "消費寄託（同種同量の金銭を返還する寄託）又は混合寄託に該当するか確認してください。", "should_check",
     "article_specific"},
}};

constexpr std::array<FixedItem, 7> ARTICLE_15_ASSIGNMENT_ITEMS{{
    {"a15_a_three_parties", "譲渡人・譲受人・債務者の関係確認",
     "債権譲渡の場合、譲渡人・譲受人・債務者の関係を確認してください。", "must_check", "article_specific"},
    {"a15_a_notice_or_consent", "通知書のみ・契約成立性の確認",
     "債権譲渡通知書のみで契約成立を証する文書ではない可能性がないか確認してください。", "should_check",
     "article_specific"},
    {"a15_a_performance", "債務の履行引受けとの区別",
     "債務の履行引受けにすぎない場合、第15号文書に該当しない可能性があります。", "should_check", "article_specific"},
    {"a15_a_securities", "有価証券・株式・手形・小切手の譲渡との区別",
     "有価証券・株式・手形・小切手の譲渡ではないか確認してください。第15号は指名債権の譲渡を対象とします。",
     "should_check", "article_specific"},
    {"a15_a_article7", "継続的債権譲渡と第7号文書の関係",
     "継続的な債権譲渡契約の場合、第7号文書（継続的取引基本契約）との関係を確認してください。", "should_check",
     "article_specific"},
    {"a15_a_related", "債務承認弁済・準消費貸借・保証との関係",
     "債務承認弁済契約、準消費貸借、保証契約との関係を確認してください。", "should_check", "article_specific"},
    {"a15_a_fixed_200", "第15号文書の税額は原則 200 円",
     "第15号文書の税額は、契約金額の大小にかかわらず 200 円（1 万円未満は非課税、記載金額なしは 200 円）です。",
     "should_check", "amount"},
}};

constexpr std::array<FixedItem, 6> ARTICLE_15_DEBT_ASSUMPTION_ITEMS{{
    {"a15_d_three_parties", "債権者・債務者・引受人の関係確認",
     "債務引受の場合、債権者・債務者・引受人の関係を確認してください。", "must_check", "article_specific"},
    {"a15_d_performance", "債務の履行引受けとの区別",
     "債務の履行引受けにすぎない場合、第15号文書に該当しない可能性があります。", "must_check", "article_specific"},
    {"a15_d_immunity_or_concurrent", "免責的 / 併存的 / 重畳的 の区別確認",
     "免責的債務引受 / 併存的（重畳的）債務引受 のいずれであるか確認してください。", "should_check",
     "article_specific"},
    {"a15_d_related", "債務承認弁済・準消費貸借・保証との関係",
     "債務承認弁済契約、準消費貸借、保証契約・代物弁済・更改との関係を確認してください。", "should_check",
     "article_specific"},
    {"a15_d_securities", "有価証券・株式・手形・小切手の譲渡との区別",
     "有価証券・株式・手形・小切手の譲渡ではないか確認してください。", "should_check", "article_specific"},
    {"a15_d_fixed_200", "第15号文書の税額は原則 200 円",
     "第15号文書の税額は、契約金額の大小にかかわらず 200 円（1 万円未満は非課税、記載金額なしは 200 円）です。",
     "should_check", "amount"},
}};

// Shared by both article 17 ids in ARTICLE_GROUPS, the sales and the non-sales receipt.
constexpr std::array<FixedItem, 7> ARTICLE_17_ITEMS{{
    {"a17_receipt_evidence", "受取事実を証明する文書か",
     "金銭または有価証券の受取事実を証明する文書か確認してください。", "must_check", "receipt"},
    {"a17_sales_or_non_sales", "売上代金 vs 売上代金以外",
     "売上代金に係る受取書（第17号の1）か、売上代金以外の受取書（第17号の2、敷金・保証金等）か確認してください。",
     "must_check", "receipt"},
    {"a17_under_50000", "5 万円未満非課税の確認",
     "受取金額が 5 万円未満か、5 万円以上かを確認してください。5 万円未満は非課税です。", "must_check", "receipt"},
    {"a17_tax_separated", "消費税区分記載と記載金額",
     "消費税額が区分記載されている場合、税抜額を記載金額として扱うか確認してください。", "must_check", "receipt"},
    {"a17_electronic", "電子領収書・Web 領収書の確認",
     "電子領収書、Web 領収書、メール送付のみではないか確認してください。紙原本の作成・交付の有無を確認してください。",
     "must_check", "receipt"},
    {"a17_credit_card", "クレジットカード利用時の信用取引明示",
     "クレジットカード利用の場合、信用取引である旨の記載があるか確認してください。", "must_check", "receipt"},
    {"a17_non_business", "営業に関しない受取書ではないか",
     "営業に関しない受取書（個人間取引・寄付・会費等）ではないか確認してください。営業に関しない場合は非課税です。",
     "must_check", "receipt"},
}};

// The main candidate's article id -> its group. Any other id (the mandate, articles 5 and 18)
// adds nothing.
struct ArticleGroup {
    std::string_view article_id;
    // A span over a constexpr table, so the group refers to static storage and copies nothing.
    std::span<const FixedItem> items;
};

// Searched front to back, and the first matching id wins. Ids not listed here give an empty span
// and no article items.
constexpr std::array<ArticleGroup, 13> ARTICLE_GROUPS{{
    {article_id::ARTICLE_1_1_TRANSFER, ARTICLE_1_1_ITEMS},
    {article_id::ARTICLE_1_2_LAND_LEASE, ARTICLE_1_2_ITEMS},
    {article_id::ARTICLE_1_3_LOAN, ARTICLE_1_3_ITEMS},
    {article_id::ARTICLE_1_4_TRANSPORT, ARTICLE_1_4_ITEMS},
    {article_id::ARTICLE_2, ARTICLE_2_ITEMS},
    {article_id::ARTICLE_8_DEPOSIT_CERTIFICATE, ARTICLE_8_ITEMS},
    {article_id::ARTICLE_7, ARTICLE_7_ITEMS},
    {article_id::ARTICLE_13_GUARANTEE, ARTICLE_13_ITEMS},
    {article_id::ARTICLE_14_DEPOSIT, ARTICLE_14_ITEMS},
    {article_id::ARTICLE_15_ASSIGNMENT, ARTICLE_15_ASSIGNMENT_ITEMS},
    {article_id::ARTICLE_15_DEBT_ASSUMPTION, ARTICLE_15_DEBT_ASSUMPTION_ITEMS},
    {article_id::ARTICLE_17_SALES_RECEIPT, ARTICLE_17_ITEMS},
    {article_id::ARTICLE_17_NON_SALES_RECEIPT, ARTICLE_17_ITEMS},
}};

// Linear search that can run in constant evaluation, for the static_assert below.
template <std::size_t N>
constexpr bool in_vocabulary(const std::array<std::string_view, N>& vocabulary, std::string_view text) {
    return std::find(vocabulary.begin(), vocabulary.end(), text) != vocabulary.end();
}

// Checks id, title, severity and category of each row. The detail is not checked, which lets
// RT_PERIOD's empty detail pass.
constexpr bool well_formed(std::span<const FixedItem> items) {
    return std::all_of(items.begin(), items.end(), [](const FixedItem& item) {
        return !item.id.empty() && !item.title.empty() && in_vocabulary(CHECKLIST_SEVERITIES, item.severity) &&
               in_vocabulary(CHECKLIST_CATEGORIES, item.category);
    });
}

constexpr bool all_well_formed() {
    // Eight tables plus RT_NORMAL_VS_REDUCED wrapped as a one-element span. RT_PERIOD and every
    // article group are checked next to it, so a new table is checked only once it joins one of
    // these lists.
    const std::array<std::span<const FixedItem>, 9> tables{
        COMMON_ITEMS,           CONSULT_ITEMS,      AMENDMENT_ITEMS,
        RELATED_DOCUMENT_ITEMS, PDF_ITEMS,          RT_KIND_ITEMS,
        RT_CANDIDATE_ITEMS,     RT_AMENDMENT_ITEMS, std::span<const FixedItem>(&RT_NORMAL_VS_REDUCED, 1)};
    return std::all_of(tables.begin(), tables.end(), well_formed) && well_formed({&RT_PERIOD, 1}) &&
           std::all_of(ARTICLE_GROUPS.begin(), ARTICLE_GROUPS.end(),
                       [](const ArticleGroup& group) { return well_formed(group.items); });
}
// Fails the build, not a run, when a row has an empty id or title, or uses a severity or category
// text outside the model's lists.
static_assert(all_well_formed(), "a checklist item lacks an id or title, or leaves the model's vocabularies");

// The items listed so far and their detail texts: a detail already listed is not listed again.
class Builder {
public:
    // Every item goes through here. The detail text is the only key for duplicates, so of two rows
    // with different ids but the same detail only the first stays.
    void add(std::string id, std::string title, std::string detail, std::string_view severity,
             std::string_view category, std::string_view source = SOURCE_RULE) {
        // An empty detail is refused before it reaches the set, so empty texts never block a later
        // item. insert's second member is false when the detail was already there.
        if (detail.empty() || !details_.insert(detail).second) return;
        items_.push_back(PracticalChecklistItem{std::move(id), std::move(title), std::move(detail),
                                                std::string(severity), std::string(category), std::string(source)});
    }

    // A table row with a detail chosen by the caller; its source is always SOURCE_RULE.
    void add(const FixedItem& item, std::string detail) {
        add(std::string(item.id), std::string(item.title), std::move(detail), item.severity, item.category);
    }

    // Adds rows in table order, each with its own detail; an empty span adds nothing.
    void add_all(std::span<const FixedItem> items) {
        for (const FixedItem& item : items) add(item, std::string(item.detail));
    }

    // Callable only on an rvalue, as generate_checklist does with std::move(b). The summary is
    // counted before items_ is moved out, since count reads items_.
    PracticalChecklist finish() && {
        PracticalChecklist out;
        // With 5 must_check items, 3 should_check items and no optional ones, the summary reads
        // 確認事項：重要 5 / 要確認 3 / 補足 0.
        out.summary = "確認事項：重要 " + count(MUST_CHECK) + " / 要確認 " + count(SHOULD_CHECK) + " / 補足 " +
                      count(OPTIONAL_CHECK);
        out.items = std::move(items_);
        return out;
    }

private:
    // Counts items whose severity text equals the given one. For example, count(MUST_CHECK) over
    // the common items alone gives 3: paper form, electronic only and tax treatment.
    std::string count(std::string_view severity) const {
        const auto n = std::count_if(items_.begin(), items_.end(),
                                     [&](const PracticalChecklistItem& item) { return item.severity == severity; });
        return std::to_string(n);
    }

    std::vector<PracticalChecklistItem> items_;
    // Details already listed, across all tables, the reduced-tax items, the warnings and the
    // review points.
    std::unordered_set<std::string> details_;
};

// A result with no main candidate gives an empty span, so add_all adds nothing.
std::span<const FixedItem> article_group(const DeterminationResult& r) {
    const ArticleCandidate* main = r.main();
    if (main == nullptr) return {};
    for (const ArticleGroup& group : ARTICLE_GROUPS) {
        if (group.article_id == main->article_id) return group.items;
    }
    return {};
}

bool mentions_amendment(const DeterminationResult& r) {
    // Any change amount analysis is enough. Otherwise each warning is searched for the amendment
    // words with contains_any.
    if (!r.change_amount_analyses.empty()) return true;
    return std::any_of(r.warnings.begin(), r.warnings.end(),
                       [](const std::string& w) { return contains_any(w, AMENDMENT_WARNING_WORDS); });
}

bool doubtful_pdf(const DeterminationResult& r) {
    // An unset pdf_extractable is no doubt by itself; the quality text then decides, and only the
    // exact texts poor and caution count.
    if (r.pdf_extractable.has_value() && !*r.pdf_extractable) return true;
    return r.pdf_quality == "poor" || r.pdf_quality == "caution";
}

void add_reduced_tax(Builder& b, const ReducedTaxAnalysis& rt) {
    // Both taxes must be present for the detail with numbers. For example, normal 20000 and
    // reduced 10000 give 通常税額 20,000 円、軽減後税額 10,000 円を確認してください。 With either one missing, the
    // table's fixed detail is used.
    if (rt.normal_tax && rt.reduced_tax) {
        b.add(RT_NORMAL_VS_REDUCED, "通常税額 " + format_yen(*rt.normal_tax) + " 円、軽減後税額 " +
                                        format_yen(*rt.reduced_tax) + " 円を確認してください。");
    } else {
        b.add(RT_NORMAL_VS_REDUCED, std::string(RT_NORMAL_VS_REDUCED.detail));
    }
    // The period is copied from the analysis's valid_from and valid_until exactly as given.
    b.add(RT_PERIOD,
          "契約日が軽減措置の適用期間（" + rt.valid_from + "〜" + rt.valid_until + "）内か確認してください。");
    b.add_all(RT_KIND_ITEMS);
    if (rt.is_candidate) b.add_all(RT_CANDIDATE_ITEMS);
    // Added for every reduced-tax analysis, whether or not mentions_amendment holds.
    b.add_all(RT_AMENDMENT_ITEMS);
}

// The warning itself when short enough, else its first characters and an ellipsis.
std::string short_title(const std::string& text) {
    // Lengths count code points. A 45-character Japanese warning becomes its first 30 characters
    // plus an ellipsis, 31 in all, while a 30-character one stays whole.
    if (cp_length(text) <= TITLE_LIMIT) return text;
    return std::string(cp_prefix(text, TITLE_LIMIT)) + "…";
}

// One item per non-empty text; the id keeps the text's position in its list.
void add_texts(Builder& b, const std::vector<std::string>& texts, std::string_view id_prefix, std::string_view severity,
               std::string_view source) {
    // The index also counts skipped empty texts, so warnings {"a", "", "c"} give ids warn_0 and
    // warn_2. A text equal to an earlier detail is dropped by the Builder and leaves its index
    // unused.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (texts[i].empty()) continue;
        // The full text stays as the detail and is the key for duplicates. The title is only its
        // shortened form, and the category is always general.
        b.add(std::string(id_prefix) + std::to_string(i), short_title(texts[i]), texts[i], severity, "general", source);
    }
}

}  // namespace

PracticalChecklist generate_checklist(const DeterminationResult& result) {
    Builder b;
    // The order of these calls is the order of the items, and it decides which of two equal
    // details is kept: the earlier one.
    b.add_all(COMMON_ITEMS);
    // Only CAUTION and UNKNOWN results get the consult item; HIGH_RISK and SAFE do not.
    if (result.risk_level == RiskLevel::Caution || result.risk_level == RiskLevel::Unknown) b.add_all(CONSULT_ITEMS);
    b.add_all(article_group(result));
    if (mentions_amendment(result)) b.add_all(AMENDMENT_ITEMS);
    if (!result.related_documents.empty() || !result.cross_document_amount_candidates.empty()) {
        b.add_all(RELATED_DOCUMENT_ITEMS);
    }
    if (doubtful_pdf(result)) b.add_all(PDF_ITEMS);
    // reduced_tax_analysis is dereferenced only when it is set.
    if (result.reduced_tax_analysis) add_reduced_tax(b, *result.reduced_tax_analysis);
    // Warnings count as must_check and review points as should_check. Both come last, so a warning
    // that repeats a table detail adds nothing.
    add_texts(b, result.warnings, "warn_", MUST_CHECK, SOURCE_WARNING);
    add_texts(b, result.needs_review_points, "rev_", SHOULD_CHECK, SOURCE_REVIEW);
    return std::move(b).finish();
}

}  // namespace orvanta
