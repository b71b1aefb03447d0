/*
 * Tests the article 17 receipt path from text to messages. classify_receipt turns text and a rule
 * set into at most one scored candidate plus a ReceiptAnalysis. resolve uses that analysis, an
 * amount and ResolveFlags to pick the main article, a risk level and trigger keys. The
 * review-point blocks and receipt_non_taxable_note turn the same analysis, the chosen main
 * candidate and the flags into Japanese messages. Classifier tests build their rules from the
 * RULES section, sometimes with keys appended; the later tests skip the classifier and build
 * ReceiptAnalysis values by hand so each flag can be set alone.
 */
#include <gtest/gtest.h>

#include "app/articles/article_hooks.hpp"
#include "app/articles/receipt_classifier.hpp"
#include "app/decision/conflict_resolver.hpp"
#include "rule_set_builder.hpp"
#include "test_support.hpp"

namespace orvanta {
namespace {

using Strings = std::vector<std::string>;

// Body of the article17_receipt rule section, with one term list per kind of hit. Tests extend it
// by appending lines indented by two spaces, so the appended keys land inside article17_receipt
// rather than at the top level.
const char* const RULES = R"(
article17_receipt:
  title_terms: [上記正に領収いたしました, 右正に領収, 確かに受領いたしました]
  receipt_evidence_terms: [領収金額, 領収日, 但し書, 領収印, 領収書番号]
  sales_terms: [商品代, 工事代, 手数料として, 家賃として, 送料として]
  non_sales_terms: [敷金, 保証金]
  non_taxable_terms: [私物]
  card_terms: [クレジットカード決済]
  electronic_terms: [電子領収書]
)";

// Wraps the YAML text as the only section of a rule set, so each test can pass a modified copy of
// RULES.
RuleSet receipt_rules(const std::string& yaml = RULES) {
    return test::make_rules({{"article17_receipt", yaml}});
}

// Uses EXPECT rather than ASSERT, so a wrong candidate count is reported and the test goes on with
// the first candidate.
const ArticleCandidate& only_candidate(const Classification<ReceiptAnalysis>& c) {
    EXPECT_EQ(c.candidates.size(), 1u);
    return c.candidates.front();
}

// The expected scores follow one pattern: a title term adds 0.7, each evidence term adds 0.25, and
// a non-taxable term multiplies by 0.7. For example, title plus two evidence terms gives 1.2, and
// times 0.7 gives 0.84; title plus three evidence terms gives 1.45, which shows as 1.0. So the cap
// at 1.0 is applied after the factor. Levels show 0.35 as Medium and 0.25 as Low.
TEST(ReceiptClassifier, ScoreAndLevel) {
    const struct {
        const char* text;
        double score;
        ArticleLevel level;
    } cases[] = {
        {"上記正に領収いたしました", 0.7, ArticleLevel::High},
        {"上記正に領収いたしました 私物", 0.49, ArticleLevel::Medium},
        {"上記正に領収いたしました 領収金額", 0.95, ArticleLevel::High},
        {"上記正に領収いたしました 領収金額 領収日 領収印", 1.0, ArticleLevel::High},
        {"上記正に領収いたしました 領収金額 領収日 私物", 0.84, ArticleLevel::High},
        {"領収金額", 0.25, ArticleLevel::Low},
        {"領収金額 私物", 0.175, ArticleLevel::Low},
        {"領収金額 領収日", 0.5, ArticleLevel::Medium},
        {"領収金額 領収日 私物", 0.35, ArticleLevel::Medium},
    };
    const RuleSet rules = receipt_rules();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto found = classify_receipt(c.text, {}, rules);
        const ArticleCandidate& cand = only_candidate(found);
        EXPECT_DOUBLE_EQ(cand.score, c.score);
        EXPECT_EQ(cand.level, c.level);
        EXPECT_TRUE(found.analysis.detected);
    }
}

TEST(ReceiptClassifier, ATitleHitIsAtLeastMedium) {
    // Raises both thresholds above the title-only score of 0.7. The title then still forces
    // Medium, while 0.5 from evidence alone drops to Low.
    const RuleSet rules = receipt_rules(std::string(RULES) + "  thresholds: {high: 0.99, medium: 0.9}\n");
    EXPECT_EQ(only_candidate(classify_receipt("上記正に領収いたしました", {}, rules)).level, ArticleLevel::Medium);
    EXPECT_EQ(only_candidate(classify_receipt("上記正に領収いたしました 領収金額", {}, rules)).level,
              ArticleLevel::Medium);
    EXPECT_EQ(only_candidate(classify_receipt("領収金額 領収日", {}, rules)).level, ArticleLevel::Low);
}

// Non-sales terms alone give NonSales. Any sales term gives Sales, and a sales term with a
// non-sales term also sets mixed_sales_non_sales. With neither kind of term the subtype is
// Unknown, yet the candidate keeps the sales-receipt id and name.
TEST(ReceiptClassifier, SubtypeAndIdentity) {
    const struct {
        const char* text;
        ReceiptSubtype subtype;
        const char* article_id;
        const char* name;
        bool mixed;
    } cases[] = {
        {"敷金", ReceiptSubtype::NonSales, "article_17_non_sales_receipt", "第17号の2文書（売上代金以外の受取書）",
         false},
        {"商品代", ReceiptSubtype::Sales, "article_17_sales_receipt", "第17号の1文書（売上代金に係る受取書）", false},
        {"家賃として 保証金", ReceiptSubtype::Sales, "article_17_sales_receipt",
         "第17号の1文書（売上代金に係る受取書）", true},
        {"", ReceiptSubtype::Unknown, "article_17_sales_receipt", "第17号の1文書（売上代金に係る受取書）", false},
    };
    const RuleSet rules = receipt_rules();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The title prefix makes every case a detected receipt, so the empty case differs from the
        // others only in having no subtype term.
        const auto found = classify_receipt(std::string("上記正に領収いたしました\n") + c.text, {}, rules);
        const ArticleCandidate& cand = only_candidate(found);
        EXPECT_EQ(found.analysis.subtype, c.subtype);
        EXPECT_EQ(cand.article_id, c.article_id);
        EXPECT_EQ(cand.article_name, c.name);
        EXPECT_EQ(found.analysis.mixed_sales_non_sales, c.mixed);
    }
}

// The subtypes block is keyed by sales_proceeds_receipt and non_sales_receipt. A key that is
// present overrides the default, even with an empty value. A key that is left out keeps the
// default, as article_id does for the non-sales entry.
TEST(ReceiptClassifier, IdsAndNamesFromTheRules) {
    const RuleSet rules = receipt_rules(std::string(RULES) + R"(
  subtypes:
    sales_proceeds_receipt: {article_id: receipt_sales, name: }
    non_sales_receipt: {name: その他の受取書}
)");
    const auto sales = only_candidate(classify_receipt("上記正に領収いたしました 商品代", {}, rules));
    EXPECT_EQ(sales.article_id, "receipt_sales");
    EXPECT_EQ(sales.article_name, "");  // written without a value: not the default
    const auto other = only_candidate(classify_receipt("上記正に領収いたしました 敷金", {}, rules));
    EXPECT_EQ(other.article_id, "article_17_non_sales_receipt");
    EXPECT_EQ(other.article_name, "その他の受取書");
}

TEST(ReceiptClassifier, NoCandidate) {
    const RuleSet rules = receipt_rules();
    // A rule set without the article17_receipt section yields no candidate even for a title hit.
    EXPECT_TRUE(classify_receipt("上記正に領収いたしました", {}, test::make_rules({})).candidates.empty());
    const auto empty = classify_receipt("", {}, rules);
    EXPECT_TRUE(empty.candidates.empty());
    EXPECT_FALSE(empty.analysis.detected);

    // Sales, card and non-business wording alone make no receipt, but the analysis keeps what it saw.
    const auto contract = classify_receipt("工事代 保証金 クレジットカード決済 私物 電子領収書", {}, rules);
    EXPECT_TRUE(contract.candidates.empty());
    EXPECT_FALSE(contract.analysis.detected);
    EXPECT_EQ(contract.analysis.sales_hits, Strings{"工事代"});
    EXPECT_EQ(contract.analysis.non_sales_hits, Strings{"保証金"});
    EXPECT_TRUE(contract.analysis.mixed_sales_non_sales);
    EXPECT_TRUE(contract.analysis.is_card);
    EXPECT_TRUE(contract.analysis.non_business);
    EXPECT_TRUE(contract.analysis.is_electronic);
}

// The text holds every term of RULES once. Reasons come in a fixed order: title, evidence, sales,
// non-sales, non-business, card, electronic, mixed. Each term group in the reasons lists at most
// four hits, and all three titles fit within that.
TEST(ReceiptClassifier, ReasonsAndEvidence) {
    const std::string text =
        "上記正に領収いたしました 右正に領収 確かに受領いたしました 領収金額 領収日 但し書 領収印 領収書番号 "
        "商品代 工事代 手数料として 家賃として 送料として 敷金 私物 クレジットカード決済 電子領収書";
    const auto found = classify_receipt(text, {}, receipt_rules());
    const ArticleCandidate& cand = only_candidate(found);
    EXPECT_EQ(cand.reasons, (Strings{
                                "表題：上記正に領収いたしました, 右正に領収, 確かに受領いたしました",
                                "受領証拠：領収金額, 領収日, 但し書, 領収印",
                                "売上代金関連：商品代, 工事代, 手数料として, 家賃として",
                                "売上代金以外：敷金",
                                "営業に関しない受取書の可能性（個人間・寄付等）",
                                "クレジットカード関連の記載あり",
                                "電子領収書・PDF 発行等の記載あり",
                                "売上代金と売上代金以外が混在",
                            }));
    // Evidence lists title hits first and then evidence hits, five entries in all. So 領収印 and
    // 領収書番号 are dropped here even though evidence_hits below keeps all five.
    EXPECT_EQ(cand.evidence, (Strings{"[表題] 上記正に領収いたしました", "[表題] 右正に領収", "[受領証拠] 領収金額",
                                      "[受領証拠] 領収日", "[受領証拠] 但し書"}));
    EXPECT_EQ(found.analysis.evidence_hits.size(), 5u);
}

// --- the branch, reached through the resolver ------------------------------------------------

using test::cand;

// A Known amount by default; passing NeedsReview makes the resolver treat the amount as unknown.
std::optional<AmountCandidate> amount(std::int64_t yen, AmountStatus status = AmountStatus::Known) {
    AmountCandidate a;
    a.value = yen;
    a.amount_status = status;
    return a;
}

// A detected analysis whose flags are all false, so each branch case can switch on exactly one
// flag.
ReceiptAnalysis analysis(ReceiptSubtype subtype = ReceiptSubtype::Sales) {
    ReceiptAnalysis a;
    a.detected = true;
    a.subtype = subtype;
    return a;
}

struct BranchCase {
    const char* name;
    std::optional<ReceiptAnalysis> analysis;
    std::optional<AmountCandidate> amount;
    ResolveFlags flags;
    RiskLevel risk;
    Strings keys;
};

// Takes the analysis by value and sets one bool member through a pointer to member. The source
// analysis is left unchanged, which lets cases share the sales base.
ReceiptAnalysis with(ReceiptAnalysis a, bool ReceiptAnalysis::*flag) {
    a.*flag = true;
    return a;
}

// Shows that non_business gives Safe before any amount check, with only its own key. The 50,000
// yen line is inclusive: 49,999 is Safe and 50,000 is HighRisk. Electronic-only and unknown
// amounts give Caution. An Unknown subtype lowers HighRisk to Caution but leaves Safe as is and
// appends its key. A missing analysis counts as Unknown, and a change agreement holds Caution.
TEST(ReceiptBranch, RiskLevelAndKeys) {
    const auto sales = analysis();
    const auto non_business = with(sales, &ReceiptAnalysis::non_business);
    const auto electronic = with(sales, &ReceiptAnalysis::is_electronic);
    const auto card = with(sales, &ReceiptAnalysis::is_card);
    const auto mixed = with(sales, &ReceiptAnalysis::mixed_sales_non_sales);
    const auto unknown = analysis(ReceiptSubtype::Unknown);
    const ResolveFlags electronic_only{.has_electronic_only = true};

    const BranchCase cases[] = {
        {"outside business, even under 50,000 yen",
         non_business,
         amount(30000),
         {},
         RiskLevel::Safe,
         {"article17_non_business_receipt"}},
        {"one yen under 50,000", sales, amount(49999), {}, RiskLevel::Safe, {"article17_under_50000"}},
        {"exactly 50,000", sales, amount(50000), {}, RiskLevel::HighRisk, {}},
        {"electronic and executed electronically only",
         electronic,
         amount(100000),
         electronic_only,
         RiskLevel::Safe,
         {"article17_electronic_only", "electronic_contract_only"}},
        {"electronic receipt, paper possible",
         electronic,
         amount(100000),
         {},
         RiskLevel::Caution,
         {"article17_electronic_receipt"}},
        {"card payment", card, amount(100000), {}, RiskLevel::Caution, {"article17_card_payment"}},
        {"no amount", sales, std::nullopt, {}, RiskLevel::Caution, {"article17_unknown_amount"}},
        {"an amount to review is not known",
         sales,
         amount(10000, AmountStatus::NeedsReview),
         {},
         RiskLevel::Caution,
         {"article17_unknown_amount"}},
        {"unknown subtype lowers HIGH_RISK",
         unknown,
         amount(50000),
         {},
         RiskLevel::Caution,
         {"article17_sales_or_non_sales_unknown"}},
        {"unknown subtype keeps SAFE",
         unknown,
         amount(1000),
         {},
         RiskLevel::Safe,
         {"article17_under_50000", "article17_sales_or_non_sales_unknown"}},
        {"no analysis counts as unknown",
         std::nullopt,
         amount(100000),
         {},
         RiskLevel::Caution,
         {"article17_sales_or_non_sales_unknown"}},
        {"mixed sales and other money",
         mixed,
         amount(100000),
         {},
         RiskLevel::HighRisk,
         {"article17_mixed_sales_non_sales"}},
        {"an amendment holds CAUTION",
         sales,
         amount(100000),
         {.change_agreement_detected = true},
         RiskLevel::Caution,
         {"change_agreement_detected"}},
    };
    // article_2 has the higher level and score, yet every case expects the Medium receipt at index
    // 1 as main, with article_2 as the only sub.
    const std::vector<ArticleCandidate> cs{cand("article_2", ArticleLevel::High, 0.9),
                                           cand("article_17_sales_receipt", ArticleLevel::Medium)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpecificAnalyses analyses;
        analyses.receipt = c.analysis;
        const Resolution r = resolve(cs, c.amount, c.flags, analyses);
        EXPECT_EQ(r.main, std::optional<std::size_t>(1));
        EXPECT_EQ(r.subs, std::vector<std::size_t>{0});
        EXPECT_EQ(r.risk_level, c.risk);
        EXPECT_EQ(r.trigger_keys, c.keys);
    }
}

// With has_receipt_title, a receipt of at least Medium level is chosen over article 1 and article
// 15. It is not chosen over article 13 or article 5, and a Low receipt gains no priority.
TEST(ReceiptBranch, ReceiptTitlePriority) {
    const struct {
        const char* name;
        std::vector<ArticleCandidate> candidates;
        bool receipt_title;
        std::string main;
    } cases[] = {
        {"a receipt title skips article 1",
         {cand("article_1_3_loan", ArticleLevel::High), cand("article_17_sales_receipt", ArticleLevel::Medium)},
         true,
         "article_17_sales_receipt"},
        {"and article 15",
         {cand("article_15_assignment", ArticleLevel::High), cand("article_17_non_sales_receipt", ArticleLevel::High)},
         true,
         "article_17_non_sales_receipt"},
        {"without the title article 1 comes first",
         {cand("article_1_3_loan", ArticleLevel::High), cand("article_17_sales_receipt", ArticleLevel::High)},
         false,
         "article_1_3_loan"},
        {"a LOW receipt takes no priority",
         {cand("article_1_3_loan", ArticleLevel::Medium), cand("article_17_sales_receipt", ArticleLevel::Low)},
         true,
         "article_1_3_loan"},
        {"article 13 still comes first",
         {cand("article_13_guarantee", ArticleLevel::Medium), cand("article_17_sales_receipt", ArticleLevel::High)},
         true,
         "article_13_guarantee"},
        {"and article 5",
         {cand("article_5_merger", ArticleLevel::Medium), cand("article_17_sales_receipt", ArticleLevel::High)},
         true,
         "article_5_merger"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpecificAnalyses analyses;
        analyses.receipt = analysis();
        // The amount of 100,000 yen and a plain Sales analysis are fixed, so only the candidates
        // and the title flag decide main.
        const Resolution r = resolve(c.candidates, amount(100000), {.has_receipt_title = c.receipt_title}, analyses);
        ASSERT_TRUE(r.main);
        EXPECT_EQ(c.candidates[*r.main].article_id, c.main);
    }
}

// --- review points ---------------------------------------------------------------------------

struct Review {
    // Inputs for one review block. The optional members are handed to the block as pointers, or as
    // nullptr when empty.
    SpecificAnalyses analyses;
    std::optional<ArticleCandidate> main;
    std::vector<std::string> keys;
    ResolveFlags flags;
    std::optional<ReceiptAmount> receipt_amount;

    // Builds a ReviewContext that points into this Review and runs the block into a fresh list.
    // The context is used only within this call.
    Strings points(const RuleSet& rules, ReviewBlock block) const {
        const ReviewContext context{analyses, rules, main ? &*main : nullptr,
                                    keys,     flags, receipt_amount ? &*receipt_amount : nullptr};
        Strings out;
        block(context, out);
        return out;
    }
};

// An Unknown analysis with every flag set and a separately stated consumption tax produces all six
// default points. Their order is subtype, non-business, electronic, card, tax-excluded amount,
// mixed.
TEST(ReceiptReviewPoints, BlockInOrder) {
    ReceiptAnalysis a = analysis(ReceiptSubtype::Unknown);
    a.non_business = a.is_electronic = a.is_card = a.mixed_sales_non_sales = true;
    Review all;
    all.analyses.receipt = a;
    all.receipt_amount.emplace();
    all.receipt_amount->tax_excluded = 1000;
    all.receipt_amount->consumption_tax = 100;
    const Strings defaults{
        "売上代金か売上代金以外（敷金・保証金・借入金等）かを確認してください。",
        "発行者が営業に関する者か（営業に関しない受取書は非課税）を確認してください。",
        "電子領収書・PDF 発行のみの場合、紙原本の作成・交付があるかを確認してください。",
        "クレジットカード利用の場合、信用取引である旨の記載があるかを確認してください。",
        "消費税額が区分記載されている場合、記載金額は税抜額となります。",
        "売上代金と売上代金以外が混在する場合、合計額での 5 万円判定に注意してください。",
    };
    EXPECT_EQ(all.points(receipt_rules(), receipt_review_points), defaults);

    // The card_credit_term key under review_points replaces only the card point's text; its place
    // in the list stays the same.
    const RuleSet custom = receipt_rules(std::string(RULES) + "  review_points: {card_credit_term: カードを確認}\n");
    Strings with_custom = defaults;
    with_custom[3] = "カードを確認";
    EXPECT_EQ(all.points(custom, receipt_review_points), with_custom);

    // A tax-excluded amount without a consumption tax states nothing separately.
    Review plain;
    plain.analyses.receipt = analysis();
    plain.receipt_amount.emplace();
    plain.receipt_amount->tax_excluded = 1000;
    EXPECT_TRUE(plain.points(receipt_rules(), receipt_review_points).empty());

    // Only a detected receipt has a block.
    Review undetected;
    undetected.analyses.receipt = a;
    undetected.analyses.receipt->detected = false;
    EXPECT_TRUE(undetected.points(receipt_rules(), receipt_review_points).empty());
    // A default Review has no receipt analysis at all, which also gives no points.
    EXPECT_TRUE(Review{}.points(receipt_rules(), receipt_review_points).empty());
}

// The point appears only when the receipt title flag is set and a main candidate exists whose id
// is not a receipt article.
TEST(ReceiptReviewPoints, ReceiptTitleWithAnotherMainArticle) {
    const std::string point =
        "領収書・受取書のタイトルが付されている一方、主候補は他号文書となっています。"
        "実態が領収事実の証憑か、それとも他号の契約・証書か、受領事実を確認してください。";
    const struct {
        const char* name;
        bool title;
        std::optional<ArticleCandidate> main;
        Strings want;
    } cases[] = {
        {"another article", true, cand("article_5_merger", ArticleLevel::High), {point}},
        {"the receipt itself", true, cand("article_17_non_sales_receipt", ArticleLevel::High), {}},
        {"no main candidate", true, std::nullopt, {}},
        {"no receipt title", false, cand("article_2", ArticleLevel::High), {}},
    };
    for (const auto& c : cases) {
        Review r;
        r.flags.has_receipt_title = c.title;
        r.main = c.main;
        EXPECT_EQ(r.points(receipt_rules(), receipt_title_review_point), c.want) << c.name;
    }
}

// --- the ways out of the tax that the amount does not show ----------------------------------

TEST(ReceiptNonTaxableNote, OutsideBusinessAndCardPayments) {
    // The note needs a non_business or is_card flag and a main receipt of above Low level. A
    // change agreement or an electronic-only flag suppresses it.
    const auto receipt = cand("article_17_sales_receipt", ArticleLevel::High);
    const struct {
        const char* name;
        bool ReceiptAnalysis::*flag;
        ArticleCandidate main;
        ResolveFlags flags;
        bool note;
    } cases[] = {
        {"outside business", &ReceiptAnalysis::non_business, receipt, {}, true},
        {"card payment", &ReceiptAnalysis::is_card, receipt, {}, true},
        {"neither", &ReceiptAnalysis::is_electronic, receipt, {}, false},
        {"another main article", &ReceiptAnalysis::is_card, cand("article_2", ArticleLevel::High), {}, false},
        {"a LOW receipt chosen only by score",
         &ReceiptAnalysis::is_card,
         cand("article_17_sales_receipt", ArticleLevel::Low),
         {},
         false},
        {"an amendment", &ReceiptAnalysis::non_business, receipt, {.change_agreement_detected = true}, false},
        {"electronic only: no tax is computed",
         &ReceiptAnalysis::is_card,
         receipt,
         {.has_electronic_only = true},
         false},
    };
    for (const auto& c : cases) {
        SpecificAnalyses analyses;
        analyses.receipt = with(analysis(), c.flag);
        EXPECT_EQ(receipt_non_taxable_note(analyses, &c.main, c.flags).has_value(), c.note) << c.name;
    }
    SpecificAnalyses both;
    both.receipt = with(with(analysis(), &ReceiptAnalysis::non_business), &ReceiptAnalysis::is_card);
    // With both flags set, the note gives the non-business text, so that flag is checked first.
    EXPECT_EQ(receipt_non_taxable_note(both, &receipt, {}),
              "営業に関しない受取書のため、受取金額にかかわらず非課税です（第17号 非課税物件）。"
              "作成者が営業者でないことを確認してください。");
    // The note is absent without a receipt analysis, and also when there is no main candidate.
    EXPECT_FALSE(receipt_non_taxable_note(SpecificAnalyses{}, &receipt, {}));
    EXPECT_FALSE(receipt_non_taxable_note(both, nullptr, {}));
}

}  // namespace
}  // namespace orvanta
