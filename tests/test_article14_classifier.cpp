/*
 * Pins the behaviour of the article 14 deposit classifier and of the code that acts on its
 * analysis. classify_article14 is run over short texts against a compact rule set from rules_of,
 * and the tests check score, level, flags, matched terms, reasons, evidence and the deposit amount
 * extractor. Later tests hand-set Article14Analysis values and pass them to resolve, to fix the
 * branch's risk level, trigger keys and place in the resolver chain, and to
 * article14_review_points and assemble_result, to fix the order of the review points. The last
 * tests run determine over whole documents, the shipped rule directory, and texts whose title sits
 * below the first line or is spaced out.
 */
#include <gtest/gtest.h>

#include "app/analysis/normalizer.hpp"
#include "app/articles/article14_classifier.hpp"
#include "app/articles/article15_classifier.hpp"
#include "app/articles/article_hooks.hpp"
#include "app/articles/receipt_classifier.hpp"
#include "app/articles/specific_articles.hpp"
#include "app/decision/conflict_resolver.hpp"
#include "app/pipeline/engine.hpp"
#include "app/pipeline/result_assembly.hpp"
#include "rule_set_builder.hpp"
#include "test_support.hpp"

namespace orvanta {
namespace {

using Strings = std::vector<std::string>;

// Small lists whose terms neither contain one another nor the module's fixed words, so each case
// shows exactly what it hits.
constexpr std::string_view RULES = R"(
article14_deposit:
  title_terms: [金銭寄託契約書]
  deposit_terms: [寄託金, 寄託期間, 返還時期]
  money_terms: [現金]
  securities_terms: [株券]
  party_terms:
    depositor: [寄託者]
    depositary: [預り主]
  caution_terms: [保証金]
  exclusion_terms: [物品]
  goods_deposit_strong_terms: [倉荷証券]
  savings_certificate_strong_terms: [預金証書]
  receipt_overlap_strong_terms: [領収書]
)";

// Wraps one YAML text as the article14_deposit section of a RuleSet. NothingToClassify passes
// empty and partial YAML through it to reach its no-section and null-list cases.
RuleSet rules_of(std::string_view yaml) {
    return test::make_rules({{"article14_deposit", yaml}});
}

// Built on the first call and kept as a function-local static, so RULES is parsed once and every
// test that takes no rule set of its own shares this const instance.
const RuleSet& rules() {
    static const RuleSet r = rules_of(RULES);
    return r;
}

// Passes an empty second argument, so only the text and the rule set shape the result; r defaults
// to the shared rules().
Classification<Article14Analysis> classify(std::string_view text, const RuleSet& r = rules()) {
    return classify_article14(text, {}, r);
}

// Each row pins an exact score and level, so a changed weight or rounding fails here. Level is not
// a function of score alone: 0.08 is Medium for the receipt, warehouse and trust rows but Low for
// the goods row, and 0.42 reads Medium while 0.595 reads High. Money plus securities scores the
// same 0.233 as money alone, one party adds nothing, and two parties raise 0.233 to 0.333.
TEST(Article14Classifier, ScoreAndLevel) {
    const struct {
        std::string_view name;
        std::string_view text;
        double score;
        ArticleLevel level;
    } cases[] = {
        {"title alone", "金銭寄託契約書", 0.7, ArticleLevel::High},
        {"title, two parties, money", "金銭寄託契約書 寄託者 預り主 現金", 0.9, ArticleLevel::High},
        {"title and a warehouse", "金銭寄託契約書 倉庫保管", 0.42, ArticleLevel::Medium},
        {"title and trade guarantee money", "金銭寄託契約書 取引保証金", 0.595, ArticleLevel::High},
        {"title, three terms, a receipt word: 1.1 dampened", "金銭寄託契約書 寄託金 寄託期間 返還時期 敷金", 0.66,
         ArticleLevel::High},
        {"trade guarantee with a trust word: 0.6 only", "金銭寄託契約書 取引保証金 信託", 0.42, ArticleLevel::Medium},
        {"one term and money", "寄託金 現金", 0.233, ArticleLevel::Low},
        {"money and securities add once", "寄託金 現金 株券", 0.233, ArticleLevel::Low},
        {"one term, two parties, money", "寄託金 寄託者 預り主 現金", 0.333, ArticleLevel::Medium},
        {"one party is no structure", "寄託金 寄託者 現金", 0.233, ArticleLevel::Low},
        {"a receipt word lifts", "寄託金 敷金", 0.08, ArticleLevel::Medium},
        {"a warehouse lifts", "寄託金 倉庫寄託", 0.08, ArticleLevel::Medium},
        {"a trust word lifts", "寄託金 質権設定", 0.08, ArticleLevel::Medium},
        {"trade guarantee money lifts", "寄託金 取引保証金", 0.113, ArticleLevel::Medium},
        {"goods lift nothing", "寄託金 物品の寄託", 0.08, ArticleLevel::Low},
        {"three terms, two parties, money", "寄託金 寄託期間 返還時期 寄託者 預り主 現金", 0.6, ArticleLevel::High},
    };
    // Every row must yield exactly one candidate, and the analysis must repeat its score and
    // level. ASSERT_EQ returns from the test at the first row with no candidate, so front() is
    // never called on an empty vector.
    for (const auto& c : cases) {
        const auto found = classify(c.text);
        ASSERT_EQ(found.candidates.size(), 1U) << c.name;
        const ArticleCandidate& cand = found.candidates.front();
        EXPECT_EQ(cand.article_id, "article_14_deposit") << c.name;
        EXPECT_DOUBLE_EQ(cand.score, c.score) << c.name;
        EXPECT_EQ(cand.level, c.level) << c.name;
        EXPECT_TRUE(found.analysis.is_candidate) << c.name;
        EXPECT_DOUBLE_EQ(found.analysis.score, c.score) << c.name;
        EXPECT_EQ(found.analysis.level, c.level) << c.name;
    }
}

// Inputs that must yield no candidate at all: an empty text under the full rules, and a text with
// the title and a deposit term under rules whose section is absent, empty, or has a null title
// list. In each case the analysis keeps its defaults.
TEST(Article14Classifier, NothingToClassify) {
    const struct {
        std::string_view name;
        std::string_view text;
        std::string_view rules;
    } cases[] = {
        {"empty text", "", RULES},
        {"no section", "金銭寄託契約書 寄託金", ""},
        {"empty section", "金銭寄託契約書 寄託金", "article14_deposit: {}\n"},
        {"null lists", "金銭寄託契約書 寄託金", "article14_deposit:\n  title_terms:\n  deposit_terms: []\n"},
    };
    for (const auto& c : cases) {
        // The rule set is rebuilt for each row, unlike rules(), because every row needs a
        // different section.
        const auto found = classify(c.text, rules_of(c.rules));
        EXPECT_TRUE(found.candidates.empty()) << c.name;
        const Article14Analysis& a = found.analysis;
        EXPECT_FALSE(a.is_candidate) << c.name;
        EXPECT_EQ(a.level, ArticleLevel::Low) << c.name;
        // A plain EXPECT_EQ rather than EXPECT_DOUBLE_EQ: the score must be exactly zero, not
        // merely close to it.
        EXPECT_EQ(a.score, 0.0) << c.name;
        EXPECT_TRUE(a.article_id.empty() && a.matched_title_terms.empty() && a.matched_party_terms.empty()) << c.name;
    }
}

// Turns the ten boolean flags into short labels in a fixed order, so a single vector comparison
// checks that exactly the expected flags are set and every other one is clear.
Strings flags_of(const Article14Analysis& a) {
    Strings out;
    if (a.is_money_deposit) out.emplace_back("money");
    if (a.is_securities_deposit) out.emplace_back("securities");
    if (a.is_consumption_deposit) out.emplace_back("consumption");
    if (a.is_mixed_deposit) out.emplace_back("mixed");
    if (a.is_goods_deposit_candidate) out.emplace_back("goods");
    if (a.is_savings_certificate_candidate) out.emplace_back("savings");
    if (a.is_receipt_overlap_candidate) out.emplace_back("receipt");
    if (a.is_warehouse_deposit_candidate) out.emplace_back("warehouse");
    if (a.is_trust_or_security_candidate) out.emplace_back("trust");
    if (a.is_transaction_deposit_candidate) out.emplace_back("transaction");
    return out;
}

// Look-alikes without a deposit title, in the order the exits are tried.
TEST(Article14Classifier, KeptOut) {
    // Each row gives the flags and exclusion matches the classifier must record even though it
    // declines. Where two exits could fire, the row shows which one wins: goods together with a
    // certificate record only goods, and a certificate together with a contract-for-work title
    // records only the certificate. In the contract-for-work row, the title itself is appended to
    // the exclusions after the rule list's term.
    const struct {
        std::string_view name;
        std::string_view text;
        Strings flags;
        Strings exclusions;
    } cases[] = {
        {"goods of the rule list, even with deposit terms",
         "寄託金 寄託期間 返還時期 倉荷証券 物品",
         {"goods"},
         {"物品"}},
        {"goods before a certificate", "寄託金 倉荷証券 預金証書", {"goods"}, {}},
        {"a deposit certificate", "寄託金 預金証書 物品", {"savings"}, {"物品"}},
        {"a certificate before a contract for work", "業務委託契約書 寄託金 預金証書", {"savings"}, {}},
        {"a contract for work without deposit wording", "業務委託契約書 寄託金 物品", {}, {"物品", "業務委託契約書"}},
        {"no title and no deposit term", "寄託者 預り主 現金 敷金", {}, {}},
        {"a receipt title, even with deposit terms", "領収書 寄託金 寄託期間 返還時期 敷金", {"receipt"}, {}},
    };
    // matched_deposit_terms must be empty on every exit, even in rows whose text holds all three
    // deposit terms, so a declined document records no deposit matches.
    for (const auto& c : cases) {
        const auto found = classify(c.text);
        EXPECT_TRUE(found.candidates.empty()) << c.name;
        EXPECT_FALSE(found.analysis.is_candidate) << c.name;
        EXPECT_EQ(flags_of(found.analysis), c.flags) << c.name;
        EXPECT_EQ(found.analysis.matched_exclusion_terms, c.exclusions) << c.name;
        EXPECT_TRUE(found.analysis.matched_deposit_terms.empty()) << c.name;
    }
}

// Each text carries the deposit title and one extra phrase, must stay a candidate, and must set
// only the listed flag. 預り証 sets the receipt flag, but 領収書 in the body sets nothing, although as a
// title line it shuts the document out (see KeptOut). The last row shows a contract-for-work title
// that stays a candidate.
TEST(Article14Classifier, Flags) {
    const std::pair<std::string_view, Strings> cases[] = {
        {"金銭寄託契約書", {}},
        {"金銭寄託契約書 現金", {"money"}},
        {"金銭寄託契約書 株券", {"securities"}},
        {"金銭寄託契約書 同種同量の金銭を返還", {"consumption"}},
        {"金銭寄託契約書 消費寄託", {"consumption"}},
        {"金銭寄託契約書 混合寄託", {"mixed"}},
        {"金銭寄託契約書 動産の寄託", {"goods"}},
        {"金銭寄託契約書 倉荷証券", {"goods"}},
        {"金銭寄託契約書 預金証書", {"savings"}},
        {"金銭寄託契約書 預り証", {"receipt"}},
        {"金銭寄託契約書 領収書", {}},
        {"金銭寄託契約書 倉庫寄託", {"warehouse"}},
        {"金銭寄託契約書 譲渡担保", {"trust"}},
        {"金銭寄託契約書 取引保証金", {"transaction"}},
        // Kept in the running by deposit wording of its own.
        {"業務委託契約書 金銭を寄託 寄託金", {}},
    };
    // ASSERT_TRUE ends the test at the first text that is dropped, because the flags of an
    // excluded document would not be comparable.
    for (const auto& [text, flags] : cases) {
        const auto found = classify(text);
        ASSERT_TRUE(found.analysis.is_candidate) << text;
        EXPECT_EQ(flags_of(found.analysis), flags) << text;
    }
}

// Calls extract_contract_deposit_amount directly on raw text. The rows pin the accepted shape: a
// label, then an optional colon (half- or full-width), blanks or line breaks and the prefix 金,
// then digits that may be full-width or carry commas, then 円. Any other word between the label and
// the figure, a unit before 円, a run with no digit, or a missing label gives nullopt. When two
// labelled figures appear, the first is returned.
TEST(Article14Classifier, DepositAmount) {
    const std::pair<std::string_view, std::optional<std::int64_t>> cases[] = {
        {"保証金:金500000円", 500000},
        {"寄託金額：金 20,000,000 円", 20000000},
        {"預託金\n５０００\n円", 5000},
        {"差入保証金 1,000円", 1000},
        {"有価証券評価額:3,000,000円", 3000000},
        {"預り金 100円 寄託金額 200円", 100},  // the first one
        {"寄託金額 500万円", std::nullopt},    // the digits must be followed by 円
        {"預り金は金1000円", std::nullopt},    // nothing but a colon between label and figure
        {"保証金:,円", std::nullopt},          // no digit in the run
        {"利息 金1000円", std::nullopt},       // no label
    };
    for (const auto& [text, amount] : cases) EXPECT_EQ(extract_contract_deposit_amount(text), amount) << text;
}

// A single text hits every list of a richer rule set, to fix the full order of the reasons and
// what the analysis records. The deposit title keeps the document a candidate despite its goods,
// warehouse, certificate and receipt wording, which shows up only as reasons. The reasons run
// title, deposit wording, the two-party structure, the kinds and look-alikes, and the amount hint
// last. The evidence keeps only the first two title terms, the first three deposit terms and the
// amount.
TEST(Article14Classifier, ReasonsEvidenceAndRecord) {
    const RuleSet r = rules_of(R"(
article14_deposit:
  title_terms: [金銭寄託契約書, 有価証券寄託契約書, 保護預り証]
  deposit_terms: [寄託金, 寄託期間, 返還時期, 金銭を寄託, 有価証券を寄託, 寄託を受けた, 同種同量]
  money_terms: [現金]
  securities_terms: [株券]
  party_terms:
    depositor: [寄託者, 預け主]
    depositary: [預り主]
  caution_terms: [保証金, 供託]
  exclusion_terms: [物品]
  goods_deposit_strong_terms: [倉荷証券]
  savings_certificate_strong_terms: [預金証書]
)");
    // A deposit contract whose clauses touch every look-alike.
    const std::string text =
        "金銭寄託契約書 別添 有価証券寄託契約書 保護預り証\n寄託者 預け主 預り主 現金 株券\n"
        "寄託金 寄託期間 返還時期 金銭を寄託 有価証券を寄託 寄託を受けた 同種同量\n"
        "消費寄託 混合寄託 倉荷証券 預金証書 敷金 倉庫保管 信託 取引保証金 物品 保証金 供託\n"
        "寄託金額:金1,234,567円";
    const auto found = classify(text, r);
    ASSERT_EQ(found.candidates.size(), 1U);
    const ArticleCandidate& c = found.candidates.front();
    EXPECT_EQ(c.article_name, "第14号文書：金銭又は有価証券の寄託に関する契約書");
    // The deposit-wording reason names six of the seven deposit terms that are recorded in the
    // analysis.
    EXPECT_EQ(c.reasons, (Strings{
                             "表題：金銭寄託契約書, 有価証券寄託契約書, 保護預り証",
                             "寄託文言：寄託金, 寄託期間, 返還時期, 金銭を寄託, 有価証券を寄託, 寄託を受けた",
                             "寄託者・受寄者の二者構造あり",
                             "金銭寄託の可能性",
                             "有価証券寄託の可能性",
                             "消費寄託の可能性",
                             "混合寄託の可能性",
                             "物品・動産・商品の寄託（第14号該当しない可能性）",
                             "倉庫寄託・倉庫保管（第14号該当しない可能性）",
                             "預貯金証書（第8号文書との関係要確認）",
                             "受取書（第17号文書との関係要確認）",
                             "信託・担保提供・質権設定・譲渡担保の可能性",
                             "取引保証金提供契約書の可能性",
                             "寄託金額ヒント：1,234,567 円（税額には影響しません）",
                         }));
    const Strings evidence{"[表題] 金銭寄託契約書", "[表題] 有価証券寄託契約書",
                           "[寄託文言] 寄託金",     "[寄託文言] 寄託期間",
                           "[寄託文言] 返還時期",   "[寄託金額ヒント] 1,234,567 円（税額には影響しません）"};
    EXPECT_EQ(c.evidence, evidence);

    const Article14Analysis& a = found.analysis;
    EXPECT_EQ(a.evidence, evidence);
    // Seven deposit terms are recorded, while the reasons list six and the evidence three, so the
    // recorded list is not trimmed the way the texts are.
    EXPECT_EQ(a.matched_deposit_terms.size(), 7U);
    // Party matches are kept per role, depositor before depositary, with the terms in the order of
    // their rule list.
    const std::vector<std::pair<std::string, Strings>> parties{{"depositor", {"寄託者", "預け主"}},
                                                               {"depositary", {"預り主"}}};
    EXPECT_EQ(a.matched_party_terms, parties);
    EXPECT_EQ(a.matched_caution_terms, (Strings{"保証金", "供託"}));
    EXPECT_EQ(a.matched_exclusion_terms, Strings{"物品"});
    EXPECT_EQ(a.deposit_amount, 1234567);
    // Even for a text this rich, the analysis itself carries no warnings and no review points.
    EXPECT_TRUE(a.warnings.empty() && a.needs_review_points.empty());

    // Without a party term both roles are listed, empty.
    const auto alone = classify("金銭寄託契約書");
    const std::vector<std::pair<std::string, Strings>> none{{"depositor", {}}, {"depositary", {}}};
    EXPECT_EQ(alone.analysis.matched_party_terms, none);
    // With the title alone, the reason list holds only the title line; every other reason needs
    // its own match.
    EXPECT_EQ(alone.candidates.front().reasons, Strings{"表題：金銭寄託契約書"});
}

// thresholds, article_id and name in the section replace the module's own values. A name key
// written without a value gives an empty article_name, not the default one.
TEST(Article14Classifier, SingleValuesFromTheRules) {
    const RuleSet r = rules_of(R"(
article14_deposit:
  title_terms: [金銭寄託契約書]
  thresholds: {high: 0.8}
  article_id: article_14_custom
  name:
)");
    const auto found = classify("金銭寄託契約書", r);
    ASSERT_EQ(found.candidates.size(), 1U);
    EXPECT_EQ(found.candidates.front().article_id, "article_14_custom");
    EXPECT_EQ(found.candidates.front().article_name, "");
    EXPECT_EQ(found.candidates.front().level, ArticleLevel::Medium);  // 0.7 is below the high of 0.8
}

// --- the branch and the resolver's article 14 step --------------------------------------------

using test::cand;

// Each row passes resolve a hand-set analysis beside an article_2 High candidate and an article 14
// Medium candidate. With no flag set, the branch gives HighRisk and no key. Each look-alike flag
// gives Caution and one key; when several are set, the first in the order goods, warehouse,
// certificate, receipt, trust, trade guarantee wins. Goods and warehouse share one key. The
// electronic-only flag then turns the risk to Safe and appends its own key after the branch's key.
TEST(Article14Branch, RiskLevelAndKeys) {
    const struct {
        std::string_view name;
        void (*set)(Article14Analysis&);
        RiskLevel risk;
        Strings keys;
        // Defaults to no flags; only the last row sets one.
        ResolveFlags flags = {};
    } cases[] = {
        {"a deposit of money", [](Article14Analysis&) {}, RiskLevel::HighRisk, {}},
        {"goods before everything else",
         [](Article14Analysis& a) {
             a.is_goods_deposit_candidate = a.is_savings_certificate_candidate = a.is_receipt_overlap_candidate = true;
         },
         RiskLevel::Caution,
         {"article14_goods_or_warehouse"}},
        {"a warehouse",
         [](Article14Analysis& a) { a.is_warehouse_deposit_candidate = true; },
         RiskLevel::Caution,
         {"article14_goods_or_warehouse"}},
        {"a certificate before a receipt",
         [](Article14Analysis& a) { a.is_savings_certificate_candidate = a.is_receipt_overlap_candidate = true; },
         RiskLevel::Caution,
         {"article14_savings_certificate"}},
        {"a receipt before a trust",
         [](Article14Analysis& a) { a.is_receipt_overlap_candidate = a.is_trust_or_security_candidate = true; },
         RiskLevel::Caution,
         {"article14_receipt_overlap"}},
        {"a trust before trade guarantee money",
         [](Article14Analysis& a) { a.is_trust_or_security_candidate = a.is_transaction_deposit_candidate = true; },
         RiskLevel::Caution,
         {"article14_trust_or_security"}},
        {"trade guarantee money",
         [](Article14Analysis& a) { a.is_transaction_deposit_candidate = true; },
         RiskLevel::Caution,
         {"article14_transaction_deposit"}},
        {"money and consumption wording raise nothing",
         [](Article14Analysis& a) { a.is_money_deposit = a.is_consumption_deposit = a.is_mixed_deposit = true; },
         RiskLevel::HighRisk,
         {}},
        {"then the cross-cutting adjustment",
         [](Article14Analysis& a) { a.is_receipt_overlap_candidate = true; },
         RiskLevel::Safe,
         {"article14_receipt_overlap", "electronic_contract_only"},
         {.has_electronic_only = true}},
    };
    // article_2 is High and article 14 only Medium, yet article 14 is expected as main in every
    // row, with article_2 as its only sub. The article 14 step therefore takes precedence over
    // article_2.
    const std::vector<ArticleCandidate> cs{cand("article_2", ArticleLevel::High),
                                           cand("article_14_deposit", ArticleLevel::Medium)};
    for (const auto& c : cases) {
        SpecificAnalyses analyses;
        // Each row starts from a value-initialised analysis and sets only its own flags, so
        // nothing carries over between rows.
        analyses.article14 = Article14Analysis{};
        c.set(*analyses.article14);
        // No primary amount is passed; the outcome of these rows is decided by the analysis and
        // the flags alone.
        const Resolution r = resolve(cs, std::nullopt, c.flags, analyses);
        EXPECT_EQ(r.main, std::optional<std::size_t>{1}) << c.name;
        EXPECT_EQ(r.subs, std::vector<std::size_t>{0}) << c.name;
        EXPECT_EQ(r.risk_level, c.risk) << c.name;
        EXPECT_EQ(r.trigger_keys, c.keys) << c.name;
    }
    // Without an analysis every flag reads as false.
    const Resolution bare = resolve(cs, std::nullopt);
    EXPECT_EQ(bare.main, std::optional<std::size_t>{1});
    EXPECT_EQ(bare.risk_level, RiskLevel::HighRisk);
}

// Fixes where the article 14 step sits among the resolver's steps. It beats High loan and
// guarantee candidates, yields to a Medium deposit-certificate candidate, and is skipped when its
// own candidate is Low. It yields to a Medium non-sales receipt candidate only when the
// receipt-title flag is set.
TEST(Article14Branch, PlaceInTheChain) {
    const auto a14 = cand("article_14_deposit", ArticleLevel::Medium);
    const struct {
        std::string_view name;
        std::vector<ArticleCandidate> candidates;
        ResolveFlags flags;
        std::string main;
    } cases[] = {
        {"before a guarantee and a loan",
         {cand("article_1_3_loan", ArticleLevel::High), cand("article_13_guarantee", ArticleLevel::High), a14},
         {},
         "article_14_deposit"},
        {"after a deposit certificate",
         {a14, cand("article_8_deposit_certificate", ArticleLevel::Medium)},
         {},
         "article_8_deposit_certificate"},
        {"a LOW candidate does not open the step",
         {cand("article_14_deposit", ArticleLevel::Low, 0.2), cand("article_7", ArticleLevel::High, 0.9)},
         {},
         "article_7"},
        {"a receipt title with a MEDIUM receipt candidate takes the document",
         {a14, cand("article_17_non_sales_receipt", ArticleLevel::Medium)},
         {.has_receipt_title = true},
         "article_17_non_sales_receipt"},
        {"a receipt title alone does not",
         {a14, cand("article_17_non_sales_receipt", ArticleLevel::Low)},
         {.has_receipt_title = true},
         "article_14_deposit"},
    };
    for (const auto& c : cases) {
        // No analyses are passed, so only candidate levels and flags steer the choice of main.
        const Resolution r = resolve(c.candidates, std::nullopt, c.flags);
        ASSERT_TRUE(r.main) << c.name;
        EXPECT_EQ(c.candidates[*r.main].article_id, c.main) << c.name;
    }
}

// --- review points -----------------------------------------------------------------------------

Strings block_points(const std::optional<Article14Analysis>& a, const RuleSet& r = rules()) {
    SpecificAnalyses analyses;
    analyses.article14 = a;
    const Strings keys;
    const ResolveFlags flags;
    Strings points;
    article14_review_points({analyses, r, nullptr, keys, flags}, points);
    return points;
}

// Builds an analysis already marked as a candidate, because the block adds nothing for a
// non-candidate; a captureless lambda then sets the flags.
Article14Analysis candidate_with(void (*set)(Article14Analysis&)) {
    Article14Analysis a;
    a.is_candidate = true;
    set(a);
    return a;
}

// With every look-alike flag set and an amount present, the block emits seven points in a fixed
// order: the general deposit check first and the fixed-tax note last. The fixed-tax note appears
// only when deposit_amount is set.
TEST(Article14ReviewPoints, BlockInOrder) {
    const Article14Analysis all = candidate_with([](Article14Analysis& a) {
        a.is_warehouse_deposit_candidate = a.is_savings_certificate_candidate = a.is_receipt_overlap_candidate = true;
        a.is_trust_or_security_candidate = a.is_transaction_deposit_candidate = true;
        a.deposit_amount = 500000;
    });
    // Trade guarantee money comes before trust here, the other way round in the branch.
    EXPECT_EQ(block_points(all),
              (Strings{
                  "金銭又は有価証券の寄託契約に該当するか確認してください。",
                  "物品、商品、動産の寄託又は保管契約ではないか確認してください。",
                  "預貯金証書に該当する場合、第8号文書との関係を確認してください。",
                  "敷金・保証金・預り金の受取事実を証する文書の場合、第17号文書との関係を確認してください。",
                  "取引保証金提供契約書の場合、金銭の寄託契約として扱えるか確認してください。",
                  "信託・担保提供・質権設定・譲渡担保ではないか確認してください。",
                  "金額の大小にかかわらず、第14号文書の税額は原則 200 円として扱います。",
              }));

    // The goods flag alone yields the general check plus the same goods-or-storage point that the
    // warehouse flag produced above.
    const Article14Analysis goods = candidate_with([](Article14Analysis& a) { a.is_goods_deposit_candidate = true; });
    EXPECT_EQ(block_points(goods).size(), 2U);
    // With no flag and no amount, only the general check remains.
    const Article14Analysis plain = candidate_with([](Article14Analysis&) {});
    EXPECT_EQ(block_points(plain), Strings{"金銭又は有価証券の寄託契約に該当するか確認してください。"});

    // Clearing is_candidate silences the whole block even with every flag set, and an absent
    // analysis adds nothing.
    Article14Analysis not_candidate = all;
    not_candidate.is_candidate = false;
    EXPECT_TRUE(block_points(not_candidate).empty());
    EXPECT_TRUE(block_points(std::nullopt).empty());
}

// money_or_securities gets its text from the section. The amount of 1000 would otherwise add the
// fixed-tax point, and the blank fixed_tax_200 key removes it.
TEST(Article14ReviewPoints, TextsFromTheRules) {
    const RuleSet r = rules_of(R"(
article14_deposit:
  review_points:
    money_or_securities: 寄託か確認
    fixed_tax_200:
)");
    const Article14Analysis a = candidate_with([](Article14Analysis& x) { x.deposit_amount = 1000; });
    // A key written without a text turns its point off.
    EXPECT_EQ(block_points(a, r), Strings{"寄託か確認"});
}

// Where the article 14 points stand among the other blocks of a result.
TEST(Article14ReviewPoints, PlaceInTheResult) {
    // The pipeline state has an article 14 main, an article 15 assignment analysis, an article 14
    // candidate analysis and a detected receipt. The points come out article 15 first, then
    // article 14, then the receipt block, one point each.
    PipelineValues v;
    v.candidates = {cand("article_14_deposit", ArticleLevel::High)};
    // main indexes candidates, so 0 names the only candidate.
    v.resolution.main = 0;
    v.analyses.article15 = Article15Analysis{};
    v.analyses.article15->is_candidate = true;
    v.analyses.article15->subtype = Article15Subtype::Assignment;
    v.analyses.article14 = candidate_with([](Article14Analysis&) {});
    v.analyses.receipt = ReceiptAnalysis{};
    v.analyses.receipt->detected = true;
    const auto r = assemble_result(v, rules());
    EXPECT_EQ(r.needs_review_points, (Strings{
                                         "債権譲渡の場合、譲渡人・譲受人・債務者の関係を確認してください。",
                                         "金銭又は有価証券の寄託契約に該当するか確認してください。",
                                         "売上代金か売上代金以外（敷金・保証金・借入金等）かを確認してください。",
                                     }));
}

// Through the whole pipeline: a LOW candidate opens no branch but adds its review points.
TEST(Article14Classifier, InThePipeline) {
    // The first text has goods wording but no title. Article 14 stays Low, no branch is taken and
    // the risk stays Unknown, yet the general point and the goods point are added. In the second
    // text 敷金 lifts the candidate to Medium, so article 14 becomes main and the branch reports
    // Caution.
    ReadResult read;
    read.file_type = "txt";
    read.text = "覚書\n物品の寄託 寄託金 金20,000円";
    const DeterminationResult low = determine(read, rules());
    EXPECT_EQ(low.risk_level, RiskLevel::Unknown);
    EXPECT_EQ(low.needs_review_points, (Strings{"金銭又は有価証券の寄託契約に該当するか確認してください。",
                                                "物品、商品、動産の寄託又は保管契約ではないか確認してください。"}));

    read.text = "覚書\n敷金 寄託金";
    const DeterminationResult lifted = determine(read, rules());
    ASSERT_NE(lifted.main(), nullptr);
    EXPECT_EQ(lifted.main()->article_id, "article_14_deposit");
    EXPECT_EQ(lifted.risk_level, RiskLevel::Caution);
}

// The shipped term lists: deposits of money and securities are claimed; leases with a security
// deposit, contracts for work with money held for the client, deposits of goods and receipts are not.
TEST(Article14Classifier, ShippedRules) {
    // Loads the real rule directory; each row states only whether the analysis must be a
    // candidate.
    const RuleSet shipped = load_rules(test::shipped_rules_dir());
    const struct {
        std::string_view text;
        bool candidate;  // and then at least MEDIUM, so that it takes the document
    } cases[] = {
        {"金銭寄託契約書\n甲は乙に金銭を寄託し、乙はこれを保管する。", true},
        {"預託金契約書\n甲は、乙に対し、金500万円を預託する。", true},
        {"有価証券寄託契約書\n甲は、乙に対し、別紙記載の株券を寄託する。", true},
        {"保護預り契約書\nお客様（寄託者）は、当社（受寄者）に有価証券の保護預りを委託する。", true},
        {"有価証券預り証\n下記の有価証券を保護預りとしてお預かりいたしました。", true},
        {"預り証\n下記の金銭を寄託金としてお預かりしました。金銭の寄託を受けた証として本証を交付します。", true},
        {"覚書\n甲は、乙に金銭を寄託する。乙は、寄託金を消費することができ、消費寄託として同種同量の金銭を返還す"
         "る。\n寄託者 甲\n受寄者 乙",
         true},
        {"業務委託契約書\n乙は、業務の遂行にあたり甲から受け取った預り金を分別して管理する。乙は甲に保証金として金10"
         "0万円を差し入れる。",
         false},
        {"不動産管理委託契約書\n乙は、賃借人から受領した敷金及び賃料を預り金として管理し、翌月末までに甲に引き渡す。",
         false},
        {"建物賃貸借契約書\n乙は、敷金として金1,080,000円を甲に預け入れる。保証金は契約終了時に返還する。", false},
        {"土地賃貸借契約書\n乙は、保証金として金5,000,000円を甲に預託する。", false},
        {"倉庫寄託契約書\n寄託者は、受寄者に商品を寄託し、受寄者はこれを倉庫に保管する。寄託物の入庫及び出庫。", false},
        {"敷金預り証\n敷金として上記金額を正にお預かりいたしました。", false},
        {"敷金領収証\n敷金として上記正に領収いたしました。金銭の寄託ではない。", false},
    };
    for (const auto& c : cases) {
        // Texts go through normalize before classification here, unlike the tests that use the
        // small rule set.
        const auto found = classify_article14(normalize(c.text), {}, shipped);
        EXPECT_EQ(found.analysis.is_candidate, c.candidate) << c.text;
        // Only rows expected as candidates that produced a candidate are level-checked; such a
        // candidate must be at least Medium.
        if (c.candidate && !found.candidates.empty()) {
            EXPECT_NE(found.candidates.front().level, ArticleLevel::Low) << c.text;
        }
    }
}

// A deposit contract named below the title line is cited, not the document's title; a title typed
// with blanks between its characters is one.
TEST(Article14Classifier, OnlyTheTitleLineHoldsTitleTerms) {
    // The title term sits on the second line, so it is not recorded as a title.
    const auto cited = classify("お知らせ\n金銭寄託契約書に基づく寄託金の返還について");
    EXPECT_TRUE(cited.analysis.matched_title_terms.empty());
    // Blanks between the characters are ignored, and the title is recorded in its listed spelling.
    const auto spaced = classify("金 銭 寄 託 契 約 書\n寄託金");
    ASSERT_EQ(spaced.candidates.size(), 1U);
    EXPECT_EQ(spaced.analysis.matched_title_terms, Strings{"金銭寄託契約書"});
}

}  // namespace
}  // namespace orvanta
