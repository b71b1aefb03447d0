/*
 * Tests the deposit-certificate classifier, the conflict resolver's branch for it, its block of
 * review points and the full pipeline. Most tests are tables of cases run in a loop, and each
 * failure carries the case's name or text. Most classifier tests share one small rule set, built
 * once from RULES. Others build their own section or load the shipped rule directory.
 * classify_article8 produces scores, levels, look-alike flags and matched terms; resolve turns
 * them into a main article, a risk level and trigger keys; article8_review_points turns them into
 * review texts; determine runs raw text through all of this and adds tax and warnings.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/analysis/normalizer.hpp"
#include "app/articles/article8_classifier.hpp"
#include "app/articles/article_hooks.hpp"
#include "app/articles/specific_articles.hpp"
#include "app/decision/conflict_resolver.hpp"
#include "app/pipeline/engine.hpp"
#include "rule_set_builder.hpp"
#include "test_support.hpp"

namespace orvanta {
namespace {

using Strings = std::vector<std::string>;
using test::cand;

// Small lists whose terms do not contain one another, so each case shows exactly what it hits.
constexpr std::string_view RULES = R"(
article8_deposit_certificate:
  title_terms: [定期預金証書]
  certificate_terms: [預入日, 預入金額, 満期時の取扱]
  institution_terms: [銀行]
  caution_terms: [外貨預金]
  exclusion_terms: [普通預金]
  installment_savings_strong_terms: [定期積金]
  passbook_strong_terms: [預金通帳]
  balance_certificate_strong_terms: [残高証明書]
  article14_overlap_terms: [寄託者]
  article17_overlap_terms: [領収書]
  other_securities_terms: [株券]
)";

// Wraps the YAML as the only section of a test rule set. Passing an empty string or an empty
// mapping lets later tests check a missing or empty section.
RuleSet rules_of(std::string_view yaml) {
    return test::make_rules({{"article8_deposit_certificate", yaml}});
}

const RuleSet& rules() {
    // The function-local static builds the shared rule set on first use, and every later call
    // returns that same object, so no test may change it.
    static const RuleSet r = rules_of(RULES);
    return r;
}

// Passes the text without normalising it, so these cases see raw blanks and newlines; only
// ShippedRules calls normalize first. The empty braces are passed to the classifier's second
// argument as they are.
Classification<Article8Analysis> classify(std::string_view text, const RuleSet& r = rules()) {
    return classify_article8(text, {}, r);
}

// Collects the look-alike flags in a fixed order, so expected lists must follow that order.
// is_financial_institution_like and is_candidate are left out.
Strings flags_of(const Article8Analysis& a) {
    Strings out;
    if (a.is_installment_savings_candidate) out.emplace_back("installment");
    if (a.is_passbook_candidate) out.emplace_back("passbook");
    if (a.is_balance_certificate_candidate) out.emplace_back("balance");
    if (a.is_article14_overlap_candidate) out.emplace_back("article14");
    if (a.is_article17_overlap_candidate) out.emplace_back("article17");
    if (a.is_other_securities_candidate) out.emplace_back("securities");
    return out;
}

TEST(Article8Classifier, ScoreAndLevel) {
    const struct {
        std::string_view name;
        std::string_view text;
        double score;
        ArticleLevel level;
    } cases[] = {
        {"title", "定期預金証書", 0.7, ArticleLevel::High},
        {"title and institution", "定期預金証書 銀行", 0.8, ArticleLevel::High},
        {"title and a look-alike", "定期預金証書 預金通帳", 0.42, ArticleLevel::Medium},
        {"title, institution and a look-alike", "定期預金証書 銀行 預金通帳", 0.48, ArticleLevel::Medium},
        {"title, three terms, a look-alike: 1.1 dampened", "定期預金証書 預入日 預入金額 満期時の取扱 株券", 0.66,
         ArticleLevel::High},
        {"the institution cap comes before the dampening", "定期預金証書 預入日 預入金額 満期時の取扱 銀行 寄託者", 0.6,
         ArticleLevel::High},
        {"title, three terms and institution: capped", "定期預金証書 預入日 預入金額 満期時の取扱 銀行", 1.0,
         ArticleLevel::High},
        {"one term and institution", "預入日 銀行", 0.233, ArticleLevel::Low},
        {"two terms and institution", "預入日 預入金額 銀行", 0.367, ArticleLevel::Medium},
        {"three terms", "預入日 預入金額 満期時の取扱", 0.4, ArticleLevel::Medium},
        {"a title after blank lines", "\n\n定期預金証書\n下記のとおり", 0.7, ArticleLevel::High},
    };
    // Each case expects exactly one candidate, and the analysis must repeat the candidate's score
    // and level, so the two copies are checked against each other.
    for (const auto& c : cases) {
        const auto found = classify(c.text);
        ASSERT_EQ(found.candidates.size(), 1U) << c.name;
        const ArticleCandidate& candidate = found.candidates.front();
        EXPECT_EQ(candidate.article_id, "article_8_deposit_certificate") << c.name;
        EXPECT_EQ(candidate.article_name, "第8号文書：預貯金証書") << c.name;
        EXPECT_DOUBLE_EQ(candidate.score, c.score) << c.name;
        EXPECT_EQ(candidate.level, c.level) << c.name;
        EXPECT_TRUE(found.analysis.is_candidate) << c.name;
        EXPECT_DOUBLE_EQ(found.analysis.score, c.score) << c.name;
        EXPECT_EQ(found.analysis.level, c.level) << c.name;
    }
}

// Without a certificate title, the look-alikes, a contract for work and documents without
// certificate wording are kept out, the first exit that applies saying why.
TEST(Article8Classifier, ExitsWithoutATitle) {
    // Each case is built to hit several exits at once, so the single expected flag shows which
    // exit is checked first. The order shown is installment savings, then passbook, then balance
    // certificate, then other securities, then a contract for work; article 14 wording comes
    // before article 17 wording.
    const struct {
        std::string_view name;
        std::string_view text;
        Strings flags;
        Strings exclusions;
    } cases[] = {
        {"installment savings before a passbook",
         "定期積金 預金通帳 残高証明書 株券 預入日 普通預金",
         {"installment"},
         {"普通預金"}},
        {"a passbook before a balance certificate", "預金通帳 残高証明書 株券 預入日", {"passbook"}, {}},
        {"a balance certificate before other securities", "残高証明書 株券 普通預金", {"balance"}, {"普通預金"}},
        {"other securities before a contract for work", "業務委託契約書 株券 預入日", {"securities"}, {}},
        {"a contract for work naming the account its fee is paid into",
         "業務委託契約書\n振込先 銀行 普通預金 預入日\n別紙 製作委託契約書",
         {},
         {"普通預金", "業務委託契約書", "製作委託契約書"}},
        {"no certificate wording", "銀行 普通預金 寄託者 領収書", {}, {}},
        {"money deposit wording before receipt wording", "預入日 寄託者 領収書", {"article14"}, {}},
        {"receipt wording", "預入日 領収書 普通預金", {"article17"}, {}},
    };
    // Exclusion terms are still reported when the classifier exits. In the contract case, the
    // contract titles found in the text are added to them even though RULES lists no such terms.
    // Certificate terms and evidence stay empty even where the text contains 預入日.
    for (const auto& c : cases) {
        const auto found = classify(c.text);
        EXPECT_TRUE(found.candidates.empty()) << c.name;
        const Article8Analysis& a = found.analysis;
        EXPECT_FALSE(a.is_candidate) << c.name;
        EXPECT_EQ(flags_of(a), c.flags) << c.name;
        EXPECT_EQ(a.matched_exclusion_terms, c.exclusions) << c.name;
        EXPECT_TRUE(a.matched_certificate_terms.empty() && a.evidence.empty()) << c.name;
    }
}

// A contract for work is kept out only without deposit-taking wording and without a title.
TEST(Article8Classifier, ContractForWorkThatTakesADeposit) {
    // Scores use the same weights: one certificate term gives 0.133, two terms with an institution
    // give 0.367, and a title alone gives 0.7. In none of these cases are the contract titles
    // reported as exclusions.
    const struct {
        std::string_view text;
        double score;
    } cases[] = {
        {"業務委託契約書\n預金者 預入日", 0.133},
        {"請負契約書\n定期預金 預入日 預入金額 銀行", 0.367},
        {"定期預金証書\n請負契約書", 0.7},
    };
    for (const auto& c : cases) {
        const auto found = classify(c.text);
        ASSERT_EQ(found.candidates.size(), 1U) << c.text;
        EXPECT_DOUBLE_EQ(found.candidates.front().score, c.score) << c.text;
        EXPECT_TRUE(found.analysis.matched_exclusion_terms.empty()) << c.text;
    }
}

// With a title every look-alike only flags the document.
TEST(Article8Classifier, FlagsWithATitle) {
    // With a title, the document stays a candidate whatever look-alikes appear, and several flags
    // can be set together. The last case shows that a contract title and an exclusion term after
    // the title set no flag. is_financial_institution_like is checked on its own because flags_of
    // leaves it out.
    const struct {
        std::string_view text;
        Strings flags;
        bool institution;
    } cases[] = {
        {"定期預金証書", {}, false},
        {"定期預金証書 銀行", {}, true},
        {"定期預金証書 定期積金", {"installment"}, false},
        {"定期預金証書 預金通帳 寄託者", {"passbook", "article14"}, false},
        {"定期預金証書 残高証明書", {"balance"}, false},
        {"定期預金証書 領収書", {"article17"}, false},
        {"定期預金証書 株券 銀行", {"securities"}, true},
        {"定期預金証書\n業務委託契約書 普通預金", {}, false},
    };
    for (const auto& c : cases) {
        const auto found = classify(c.text);
        ASSERT_TRUE(found.analysis.is_candidate) << c.text;
        EXPECT_EQ(flags_of(found.analysis), c.flags) << c.text;
        EXPECT_EQ(found.analysis.is_financial_institution_like, c.institution) << c.text;
    }
}

// The cases cover the accepted labels, an optional colon of either width, an optional 金, blanks or
// newlines around the figure, commas, full-width digits, and the 円 that must follow. If the first
// labelled match holds no usable figure, the result is empty even when a later label holds a good
// one. When two labels are both usable, the earlier one wins.
TEST(Article8Classifier, DepositAmount) {
    const struct {
        std::string_view text;
        std::optional<std::int64_t> amount;
    } cases[] = {
        {"預入金額:金1000000円", 1000000},
        {"預入額：金 1,000,000 円", 1000000},
        {"預金額 ５，０００円", std::nullopt},  // the normalised text has no full-width comma
        {"預金額 ５０００円", 5000},
        {"貯金額\n300000\n円", 300000},
        {"元金 金2,500,000円", 2500000},
        {"額面金額:100000000円", 100000000},
        {"証書金額 50,000円", 50000},
        {"預入金額 300万円", std::nullopt},          // the digits must be followed by 円
        {"預入金額は金1000000円", std::nullopt},     // nothing but a colon between label and figure
        {"預入金額:,円", std::nullopt},              // no digit in the run
        {"金1,000,000円", std::nullopt},             // no label
        {"預入金額:,円 元金 5000円", std::nullopt},  // the first match decides
        {"元金 100円 預入金額 200円", 100},
    };
    // extract_certificate_deposit_amount is called directly on the raw text, without running the
    // classifier.
    for (const auto& c : cases) EXPECT_EQ(extract_certificate_deposit_amount(c.text), c.amount) << c.text;
}

// A fuller rule set shows that reasons and evidence shorten their lists while the analysis keeps
// every match.
TEST(Article8Classifier, ReasonsEvidenceAndRecord) {
    const RuleSet r = rules_of(R"(
article8_deposit_certificate:
  title_terms: [定期預金証書, 譲渡性預金証書, 預金証書]
  certificate_terms: [預入日, 預入金額, 預入期間, 満期時の取扱, 元金継続, 中途解約利率, 税引後利息]
  institution_terms: [信用金庫, 信用組合, 労働金庫, 銀行]
  caution_terms: [外貨預金, 質権設定]
  exclusion_terms: [普通預金, 受取書]
  installment_savings_strong_terms: [定期積金]
  passbook_strong_terms: [預金通帳]
  balance_certificate_strong_terms: [残高証明書]
  article14_overlap_terms: [寄託者]
  article17_overlap_terms: [受取書]
  other_securities_terms: [株券]
)");
    // The text hits every list in this rule set, and 預金証書 also matches inside both longer titles.
    const std::string text =
        "定期預金証書 譲渡性預金証書\n預入日 預入金額:金1,000,000円 預入期間 満期時の取扱 元金継続 中途解約利率 "
        "税引後利息\n信用金庫 信用組合 労働金庫 銀行\n外貨預金 普通預金\n定期積金 預金通帳 残高証明書 寄託者 受取書 "
        "株券";
    const auto found = classify(text, r);
    ASSERT_EQ(found.candidates.size(), 1U);
    const ArticleCandidate& c = found.candidates.front();
    // The expected reasons list every title match but only the first six certificate terms and
    // first three institutions, so 税引後利息 and 銀行 drop out. They add one line per look-alike flag in
    // flags_of order, leave out caution and exclusion terms, and end with the amount written with
    // thousands separators.
    EXPECT_EQ(c.reasons, (Strings{
                             "表題:定期預金証書, 譲渡性預金証書, 預金証書",
                             "証書文言:預入日, 預入金額, 預入期間, 満期時の取扱, 元金継続, 中途解約利率",
                             "金融機関:信用金庫, 信用組合, 労働金庫",
                             "積金証書の可能性(課税文書に該当しない可能性)",
                             "預貯金通帳の可能性(第18号文書との関係要確認)",
                             "残高証明書の可能性(第8号該当しない可能性)",
                             "金銭寄託契約書(第14号文書との関係要確認)",
                             "領収書系(第17号文書との関係要確認)",
                             "出資証券・株券等の他号文書の可能性",
                             "預入金額ヒント:1,000,000 円(税額には影響しません)",
                         }));
    // Evidence is shorter still: two titles, three certificate terms, the first two institutions
    // on one line, no look-alike lines, and the same amount hint.
    const Strings evidence{
        "[表題] 定期預金証書",
        "[表題] 譲渡性預金証書",
        "[証書文言] 預入日",
        "[証書文言] 預入金額",
        "[証書文言] 預入期間",
        "[金融機関] 信用金庫, 信用組合",
        "[預入金額ヒント] 1,000,000 円(税額には影響しません)",
    };
    EXPECT_EQ(c.evidence, evidence);

    // The analysis keeps every match: all seven terms, all four institutions, only the caution
    // term that appears in the text, and both exclusion terms in rule order. The classifier adds
    // no warnings or review points of its own.
    const Article8Analysis& a = found.analysis;
    EXPECT_EQ(a.evidence, evidence);
    EXPECT_EQ(a.matched_certificate_terms.size(), 7U);
    EXPECT_EQ(a.matched_institution_terms.size(), 4U);
    EXPECT_EQ(a.matched_caution_terms, Strings{"外貨預金"});
    EXPECT_EQ(a.matched_exclusion_terms, (Strings{"普通預金", "受取書"}));
    EXPECT_EQ(a.deposit_amount, 1000000);
    EXPECT_EQ(flags_of(a).size(), 6U);
    EXPECT_TRUE(a.warnings.empty() && a.needs_review_points.empty());

    // Without a stated amount, institution or certificate wording, only the title speaks.
    const auto bare = classify("定期預金証書", r);
    // The bare title still matches 預金証書 inside 定期預金証書, so both titles appear, with no lines for
    // terms, institutions or amount.
    EXPECT_EQ(bare.candidates.front().reasons, (Strings{"表題:定期預金証書, 預金証書"}));
    EXPECT_EQ(bare.candidates.front().evidence, (Strings{"[表題] 定期預金証書", "[表題] 預金証書"}));
}

// Empty text, a missing section, an empty section and a title list left null all leave the
// analysis at its defaults: not a candidate, Low, score 0, no id, no title matches and no amount.
TEST(Article8Classifier, NothingToClassify) {
    const struct {
        std::string_view name;
        std::string_view text;
        std::string_view rules;
    } cases[] = {
        {"empty text", "", RULES},
        {"no section", "定期預金証書 預入日", ""},
        {"empty section", "定期預金証書 預入日", "article8_deposit_certificate: {}\n"},
        {"null lists", "定期預金証書 預入日",
         "article8_deposit_certificate:\n  title_terms:\n  certificate_terms: []\n"},
    };
    for (const auto& c : cases) {
        // rules_of builds a new rule set for each case, so the shared set from rules() is left
        // alone.
        const auto found = classify(c.text, rules_of(c.rules));
        EXPECT_TRUE(found.candidates.empty()) << c.name;
        const Article8Analysis& a = found.analysis;
        EXPECT_FALSE(a.is_candidate) << c.name;
        EXPECT_EQ(a.level, ArticleLevel::Low) << c.name;
        EXPECT_EQ(a.score, 0.0) << c.name;
        EXPECT_TRUE(a.article_id.empty() && a.matched_title_terms.empty() && !a.deposit_amount) << c.name;
    }
}

// Thresholds, article_id and name are read from the section. A name key with no value gives an
// empty article name, while RULES, which has no name key, gives the default name.
TEST(Article8Classifier, SingleValuesFromTheRules) {
    const RuleSet r = rules_of(R"(
article8_deposit_certificate:
  title_terms: [定期預金証書]
  passbook_strong_terms: [預金通帳]
  thresholds: {high: 0.9, medium: 0.5}
  article_id: article_8_custom
  name:
)");
    const struct {
        std::string_view text;
        ArticleLevel level;
    } cases[] = {
        {"定期預金証書", ArticleLevel::Medium},           // 0.7 is below the high of 0.9
        {"定期預金証書 預金通帳", ArticleLevel::Medium},  // 0.42 is LOW, lifted by the title
    };
    // 0.42 is the dampened title score worked out in ScoreAndLevel. The case comment records that
    // the title lifts it above the level the custom thresholds would give.
    for (const auto& c : cases) {
        const auto found = classify(c.text, r);
        ASSERT_EQ(found.candidates.size(), 1U) << c.text;
        EXPECT_EQ(found.candidates.front().article_id, "article_8_custom") << c.text;
        EXPECT_EQ(found.candidates.front().article_name, "") << c.text;
        EXPECT_EQ(found.candidates.front().level, c.level) << c.text;
    }
}

// --- the branch --------------------------------------------------------------------------------

Article8Analysis flagged(void (*set)(Article8Analysis&)) {
    // Starts from a default analysis marked as a candidate. The captureless lambda, converted to
    // the function pointer, then sets the flags under test.
    Article8Analysis a;
    a.is_candidate = true;
    set(a);
    return a;
}

// In every case the resolver picks the certificate as main; only the risk level and trigger keys
// change. Installment savings gives Safe and beats every other flag. Passbook, balance
// certificate, article 14, article 17 and other securities each give Caution with their own key,
// and the earlier one in that order wins. No flag, or no analysis at all, leaves HighRisk with no
// key.
TEST(Article8Branch, RiskLevelAndKeys) {
    const struct {
        std::string_view name;
        std::optional<Article8Analysis> analysis;
        RiskLevel risk;
        Strings keys;
        ResolveFlags flags = {};
    } cases[] = {
        {"a certificate", flagged([](Article8Analysis&) {}), RiskLevel::HighRisk, {}},
        {"no analysis reads as no flag", std::nullopt, RiskLevel::HighRisk, {}},
        {"installment savings before everything",
         flagged([](Article8Analysis& a) {
             a.is_installment_savings_candidate = a.is_passbook_candidate = a.is_other_securities_candidate = true;
         }),
         RiskLevel::Safe,
         {"article8_installment_savings"}},
        {"a passbook before money deposit wording",
         flagged([](Article8Analysis& a) { a.is_passbook_candidate = a.is_article14_overlap_candidate = true; }),
         RiskLevel::Caution,
         {"article8_passbook"}},
        {"a balance certificate before money deposit wording",
         flagged(
             [](Article8Analysis& a) { a.is_balance_certificate_candidate = a.is_article14_overlap_candidate = true; }),
         RiskLevel::Caution,
         {"article8_balance_certificate"}},
        {"money deposit wording before receipt wording",
         flagged(
             [](Article8Analysis& a) { a.is_article14_overlap_candidate = a.is_article17_overlap_candidate = true; }),
         RiskLevel::Caution,
         {"article8_article14_overlap"}},
        {"receipt wording before other securities",
         flagged(
             [](Article8Analysis& a) { a.is_article17_overlap_candidate = a.is_other_securities_candidate = true; }),
         RiskLevel::Caution,
         {"article8_article17_overlap"}},
        {"other securities",
         flagged([](Article8Analysis& a) { a.is_other_securities_candidate = true; }),
         RiskLevel::Caution,
         {"article8_other_securities"}},
        {"an institution alone is no flag",
         flagged([](Article8Analysis& a) { a.is_financial_institution_like = true; }),
         RiskLevel::HighRisk,
         {}},
        {"then the cross-cutting adjustment",
         flagged([](Article8Analysis&) {}),
         RiskLevel::Safe,
         {"electronic_contract_only"},
         {.has_electronic_only = true}},
    };
    // The certificate sits at index 1 between two LOW candidates with zero scores, so main is
    // expected to be 1 and the other two stay as subs in their original order.
    const std::vector<ArticleCandidate> cs{cand("article_2", ArticleLevel::Low, 0.0),
                                           cand("article_8_deposit_certificate", ArticleLevel::High, 0.8),
                                           cand("article_7", ArticleLevel::Low, 0.0)};
    AmountCandidate amount;
    amount.value = 3000000;
    amount.amount_status = AmountStatus::Known;
    for (const auto& c : cases) {
        SpecificAnalyses analyses;
        analyses.article8 = c.analysis;
        // The electronic-only case shows that this flag still turns HighRisk into Safe, with its
        // own key, after the article 8 branch has run.
        const Resolution r = resolve(cs, amount, c.flags, analyses);
        EXPECT_EQ(r.main, std::optional<std::size_t>{1}) << c.name;
        EXPECT_EQ(r.subs, (std::vector<std::size_t>{0, 2})) << c.name;
        EXPECT_EQ(r.risk_level, c.risk) << c.name;
        EXPECT_EQ(r.trigger_keys, c.keys) << c.name;
    }
}

// Checks which candidate becomes main when others compete with the branch. A MEDIUM certificate
// opens the branch, but a LOW one does not, and another candidate wins. A MEDIUM receipt candidate
// goes first only when the receipt-title flag is set. A MEDIUM passbook candidate goes first
// without any flag.
TEST(Article8Branch, Gates) {
    // Every certificate candidate scores 0.4, so only its level differs between cases; the rival
    // in the LOW case scores 0.5.
    const auto a8 = [](ArticleLevel level) { return cand("article_8_deposit_certificate", level, 0.4); };
    const auto receipt = cand("article_17_non_sales_receipt", ArticleLevel::Medium);
    const struct {
        std::string_view name;
        std::vector<ArticleCandidate> candidates;
        ResolveFlags flags;
        std::string main;
    } cases[] = {
        {"MEDIUM opens the branch", {a8(ArticleLevel::Medium)}, {}, "article_8_deposit_certificate"},
        {"LOW does not", {a8(ArticleLevel::Low), cand("article_2", ArticleLevel::Low, 0.5)}, {}, "article_2"},
        {"a receipt title with a MEDIUM receipt candidate goes first",
         {a8(ArticleLevel::High), receipt},
         {.has_receipt_title = true},
         "article_17_non_sales_receipt"},
        {"a receipt candidate without a receipt title does not",
         {a8(ArticleLevel::High), receipt},
         {},
         "article_8_deposit_certificate"},
        {"a passbook is tried first",
         {a8(ArticleLevel::High), cand("article_18_passbook", ArticleLevel::Medium)},
         {},
         "article_18_passbook"},
    };
    for (const auto& c : cases) {
        SpecificAnalyses analyses;
        analyses.article8 = flagged([](Article8Analysis&) {});
        // No amount is passed and the analysis carries no look-alike flags, so only the candidates
        // and the flags decide the main article.
        const Resolution r = resolve(c.candidates, std::nullopt, c.flags, analyses);
        ASSERT_TRUE(r.main) << c.name;
        EXPECT_EQ(c.candidates[*r.main].article_id, c.main) << c.name;
    }
}

// --- review points -----------------------------------------------------------------------------

Strings block_points(const std::optional<Article8Analysis>& a, const RuleSet& r = rules()) {
    // Runs the review-point block alone with the given analysis and rules, a null third member and
    // empty trigger keys and flags, and returns what the block appends.
    SpecificAnalyses analyses;
    analyses.article8 = a;
    const Strings keys;
    const ResolveFlags flags;
    Strings points;
    article8_review_points({analyses, r, nullptr, keys, flags}, points);
    return points;
}

constexpr std::string_view INSTITUTION_POINT =
    "銀行その他の金融機関等、預金又は貯金業務を行う者が作成した証書か確認してください。";
constexpr std::string_view CONSUMPTION_DEPOSIT_POINT =
    "預金者又は貯金者との間の消費寄託の成立を証明する証書か確認してください。";

// The expected order is the two checks every certificate gets, then the passbook, article 14 and
// article 17 points, then installment savings and balance certificate, then the fixed-tax note,
// which appears because deposit_amount is set. Other securities adds no point.
TEST(Article8ReviewPoints, BlockInOrder) {
    const Article8Analysis all = flagged([](Article8Analysis& a) {
        a.is_installment_savings_candidate = a.is_passbook_candidate = a.is_balance_certificate_candidate = true;
        a.is_article14_overlap_candidate = a.is_article17_overlap_candidate = true;
        a.is_other_securities_candidate = true;  // no point of its own
        a.deposit_amount = 1000000;
    });
    EXPECT_EQ(block_points(all),
              (Strings{
                  std::string(INSTITUTION_POINT),
                  std::string(CONSUMPTION_DEPOSIT_POINT),
                  "預貯金通帳に該当する場合、第18号文書との関係を確認してください。",
                  "金銭寄託契約書又は預り金契約書の場合、第14号文書との関係を確認してください。",
                  "領収書、受取書、預り証の場合、第17号文書との関係を確認してください。",
                  "積金証書は印紙税法上の課税文書に該当しない可能性があります。",
                  "残高証明書は第8号文書とは異なる可能性があります。",
                  "預入金額・預金額が記載されていても、第8号文書の印紙税額は原則 200 円として扱います。",
              }));

    // The two checks of every certificate, whatever its level; nothing without a candidate.
    const auto low = classify("預入日 銀行");
    // This text scores 0.233 and stays LOW, yet it still gets both standard checks, so they do not
    // depend on the level.
    ASSERT_EQ(low.candidates.front().level, ArticleLevel::Low);
    EXPECT_EQ(block_points(low.analysis),
              (Strings{std::string(INSTITUTION_POINT), std::string(CONSUMPTION_DEPOSIT_POINT)}));
    // Clearing is_candidate on an analysis with every flag set removes every point; having no
    // analysis at all does the same.
    Article8Analysis not_candidate = all;
    not_candidate.is_candidate = false;
    EXPECT_TRUE(block_points(not_candidate).empty());
    EXPECT_TRUE(block_points(std::nullopt).empty());
}

// The texts come from review_points in the section. financial_institution replaces the institution
// check, consumption_deposit with no value drops that check, and the amount note keeps its default
// text.
TEST(Article8ReviewPoints, TextsFromTheRules) {
    const RuleSet r = rules_of(R"(
article8_deposit_certificate:
  review_points:
    financial_institution: 作成者を確認
    consumption_deposit:
)");
    // Only deposit_amount is set, so the expected points are the replaced institution text and the
    // amount note.
    const Article8Analysis a = flagged([](Article8Analysis& x) { x.deposit_amount = 5000; });
    // A key written without a text turns its point off; an absent key keeps the default.
    EXPECT_EQ(block_points(a, r),
              (Strings{"作成者を確認",
                       "預入金額・預金額が記載されていても、第8号文書の印紙税額は原則 200 円として扱います。"}));
}

// --- through the pipeline ------------------------------------------------------------------------

TEST(Article8Classifier, InThePipeline) {
    // The tax schedule and warning rules are the shipped ones, while the article 8 section is the
    // small RULES set.
    const RuleSet r = test::make_rules_with_shipped_tax(
        {{"article8_deposit_certificate", RULES}, {"warning_rules", test::shipped_rule_text("13_warning_rules.yaml")}});
    const struct {
        std::string_view text;
        RiskLevel risk;
        std::size_t warnings;
        std::size_t review_points;
        std::int64_t tax;
    } cases[] = {
        // The stated deposit does not change the fixed tax.
        {"定期預金証書\n銀行 預入日 預入金額:金1,000,000円", RiskLevel::HighRisk, 0, 3, 200},
        {"定期預金証書\n銀行 預金通帳 預入金額:金1,000,000円", RiskLevel::Caution, 1, 4, 200},
        // An installment-savings certificate is no deposit certificate: outside the schedule, no tax.
        {"定期預金証書\n定期積金 預入金額:金1,000,000円", RiskLevel::Safe, 1, 4, 0},
    };
    // The certificate stays main in each case, while risk, warnings, review points and tax follow
    // the look-alike flags. A passbook gives Caution with one extra warning and point. Installment
    // savings gives Safe and a tax of 0, even though the same amount is stated.
    for (const auto& c : cases) {
        ReadResult read;
        read.file_type = "txt";
        read.text = std::string(c.text);
        // determine works from the ReadResult, here plain text marked as a txt file.
        const DeterminationResult result = determine(read, r);
        ASSERT_NE(result.main(), nullptr) << c.text;
        EXPECT_EQ(result.main()->article_id, "article_8_deposit_certificate") << c.text;
        EXPECT_EQ(result.risk_level, c.risk) << c.text;
        EXPECT_EQ(result.estimated_tax, c.tax) << c.text;
        EXPECT_EQ(result.warnings.size(), c.warnings) << c.text;
        ASSERT_EQ(result.needs_review_points.size(), c.review_points) << c.text;
        // The amount note comes last in every case, after the points the flags add. The ASSERT on
        // the count above ensures back() is never called on an empty list.
        EXPECT_EQ(result.needs_review_points.back(),
                  "預入金額・預金額が記載されていても、第8号文書の印紙税額は原則 200 円として扱います。")
            << c.text;
    }
}

// The shipped term lists: certificates as banks title them are claimed, their look-alikes are not.
TEST(Article8Classifier, ShippedRules) {
    // Rules are loaded from the shipped rule directory, so these cases test the term lists as
    // shipped rather than the small test lists.
    const RuleSet shipped = load_rules(test::shipped_rules_dir());
    const struct {
        std::string_view text;
        bool candidate;
        Strings flags = {};
    } cases[] = {
        {"定期預金証書\n株式会社みなと銀行 本店営業部\n預入日 令和7年4月1日 満期日 令和8年4月1日\n預入金額 "
         "金5,000,000円",
         true},
        {"譲渡性預金証書\n株式会社みなと銀行\n預入金額 金100,000,000円 満期日 令和7年9月30日", true},
        {"定期預金預り証\nおなまえ 山田太郎 様\n上記の金額を定期預金としてお預かりしました。\nひかり信用金庫", true},
        {"定額貯金証書\n株式会社ゆうちょ銀行\n預入金額 300,000円", true},
        {"定期貯金証書\nみどり農業協同組合\n預入日 令和7年5月1日 預入期間 1年", true},
        {"預金残高証明書\n株式会社みなと銀行\n定期預金 預入日 令和6年4月1日 残高 5,000,000円", false, {"balance"}},
        {"定期積金証書\nひかり信用金庫\n給付契約金 1,200,000円 月掛金 100,000円 預入日", false, {"installment"}},
        {"普通預金通帳\n株式会社みなと銀行\nお預り金額 お支払金額 差引残高 預入日", false, {"passbook"}},
        {"金銭寄託契約書\n寄託者は受寄者に金1,000,000円を寄託する。預入日 令和7年4月1日", false, {"article14"}},
        {"保証金預り証\n株式会社青葉不動産 様\n預入日 令和7年4月1日 金300,000円を確かにお預かりしました。",
         false,
         {"article17"}},
        {"受取書\n預入金額 金50,000円 を受け取りました。", false, {"article17"}},
        {"業務委託契約書\n委託料は乙の指定する銀行口座（振込先口座：みなと銀行 普通預金 1234567）に振り込んで支払う。",
         false},
    };
    for (const auto& c : cases) {
        // Unlike classify, this call normalises the text first, so the shipped lists are matched
        // against normalised text. Every accepted certificate must also reach High.
        const auto found = classify_article8(normalize(c.text), {}, shipped);
        EXPECT_EQ(found.analysis.is_candidate, c.candidate) << c.text;
        EXPECT_EQ(flags_of(found.analysis), c.flags) << c.text;
        if (c.candidate) {
            ASSERT_EQ(found.candidates.size(), 1U) << c.text;
            EXPECT_EQ(found.candidates.front().level, ArticleLevel::High) << c.text;
        }
    }
}

// A certificate named below the title line is cited, not the document's title; a title typed with
// blanks between its characters is one.
TEST(Article8Classifier, OnlyTheTitleLineHoldsTitleTerms) {
    // A title term that appears only after the first non-blank line is not taken as a title, so
    // there is no candidate. Leading blank lines alone do not push a title out, as the last
    // ScoreAndLevel case shows.
    EXPECT_TRUE(classify("お取引のご案内\n\n下記の定期預金証書を発行します").candidates.empty());
    // Even without normalising, blanks between the characters of the title line still match the
    // title term, and the match is reported as the listed term without the blanks.
    const auto spaced = classify("定 期 預 金 証 書\n預入日");
    ASSERT_EQ(spaced.candidates.size(), 1U);
    EXPECT_EQ(spaced.analysis.matched_title_terms, Strings{"定期預金証書"});
}

}  // namespace
}  // namespace orvanta
