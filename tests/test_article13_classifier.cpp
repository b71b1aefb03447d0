/*
 * Tests the debt-guarantee (article 13) path from start to finish. It covers the scores and flags
 * that classify_article13 gives short Japanese texts, and the amounts extract_guarantee_amount
 * reads. It also covers the resolver's article 13 handling and the article 13 review points, up to
 * where they land in assemble_result. Each case builds its RuleSet from a small YAML section
 * through rules_of, so every expectation hinges on which listed terms a text contains. The
 * resolver cases pair hand-made candidates with an Article13Analysis shaped by one-line setters
 * and compare outcomes by article id, so the order of sub candidates is part of each expectation.
 */
#include <gtest/gtest.h>

#include "app/articles/article13_classifier.hpp"
#include "app/articles/article_hooks.hpp"
#include "app/articles/specific_articles.hpp"
#include "app/decision/conflict_resolver.hpp"
#include "app/pipeline/result_assembly.hpp"
#include "rule_set_builder.hpp"
#include "test_support.hpp"

namespace orvanta {
namespace {

using Strings = std::vector<std::string>;

// Small lists whose terms do not contain one another, so each case shows exactly what it hits.
constexpr std::string_view RULES = R"(
article13_guarantee:
  title_terms: [保証契約書]
  guarantee_terms: [保証債務, 催告の抗弁, 検索の抗弁]
  party_terms:
    creditor: [債権者]
    principal_debtor: [主たる債務者]
    guarantor: [保証人]
  caution_terms: [根保証]
  non_taxable_or_exclusion_terms: [身元保証]
  product_warranty_strong_terms: [製品保証書]
  employment_guarantee_strong_terms: [身元保証]
)";

// The YAML becomes the only section of the rule set. An empty string therefore gives a rule set
// with no article13_guarantee section at all, which the "no section" case relies on.
RuleSet rules_of(std::string_view yaml) {
    return test::make_rules({{"article13_guarantee", yaml}});
}

// When the caller omits the rules, the default argument builds a fresh RuleSet from RULES on every
// call.
Classification<Article13Analysis> classify(std::string_view text, const RuleSet& rules = rules_of(RULES)) {
    return classify_article13(text, {}, rules);
}

// The expected scores fit this pattern: a title is worth 0.7, guarantee terms are worth 0.4 times
// their count over three, and a full set of three parties adds 0.15. The total is capped at 1.0,
// and any look-alike flag then multiplies it by 0.7. For example, a title, three terms, three
// parties and a commission give min(1.25, 1.0) × 0.7 = 0.7. High starts at 0.55. 保証委託 and 損害を担保
// raise flags although RULES lists neither, and each such flag lifts a Low score to Medium except
// the employment one.
TEST(Article13Classifier, ScoreAndLevel) {
    const struct {
        std::string_view name;
        std::string_view text;
        double score;
        ArticleLevel level;
    } cases[] = {
        {"title alone", "保証契約書", 0.7, ArticleLevel::High},
        {"title and a flag", "保証契約書\n保証委託", 0.49, ArticleLevel::Medium},
        {"title, three terms, a flag: 1.1 dampened", "保証契約書\n保証債務 催告の抗弁 検索の抗弁 保証委託", 0.77,
         ArticleLevel::High},
        {"the three-party cap comes before the dampening",
         "保証契約書\n保証債務 催告の抗弁 検索の抗弁 保証委託 債権者 主たる債務者 保証人", 0.7, ArticleLevel::High},
        {"one term", "保証債務", 0.133, ArticleLevel::Low},
        {"two terms", "保証債務 催告の抗弁", 0.267, ArticleLevel::Low},
        {"two terms and three parties", "保証債務 催告の抗弁 債権者 主たる債務者 保証人", 0.417, ArticleLevel::Medium},
        {"three terms", "保証債務 催告の抗弁 検索の抗弁", 0.4, ArticleLevel::Medium},
        {"three terms and three parties: exactly the high threshold",
         "保証債務 催告の抗弁 検索の抗弁 債権者 主たる債務者 保証人", 0.55, ArticleLevel::High},
        {"a commission is lifted to MEDIUM", "保証債務 保証委託", 0.093, ArticleLevel::Medium},
        {"an indemnity is lifted to MEDIUM", "保証債務 損害を担保", 0.093, ArticleLevel::Medium},
        {"an embedded clause is lifted to MEDIUM", "売買契約書\n保証債務 連帯保証人", 0.093, ArticleLevel::Medium},
        {"an employment guarantee is not lifted", "保証債務 身元保証", 0.093, ArticleLevel::Low},
        {"a title with the employment flag", "保証契約書 身元保証", 0.49, ArticleLevel::Medium},
    };
    // Each case must give exactly one candidate, and its score and level must agree with those in
    // the analysis record.
    for (const auto& c : cases) {
        const auto found = classify(c.text);
        ASSERT_EQ(found.candidates.size(), 1U) << c.name;
        const ArticleCandidate& cand = found.candidates.front();
        EXPECT_EQ(cand.article_id, "article_13_guarantee") << c.name;
        // EXPECT_DOUBLE_EQ tolerates only a few ulps, so a figure such as 0.133 only passes if the
        // classifier itself returns the score rounded to that value.
        EXPECT_DOUBLE_EQ(cand.score, c.score) << c.name;
        EXPECT_EQ(cand.level, c.level) << c.name;
        EXPECT_TRUE(found.analysis.is_candidate) << c.name;
        EXPECT_DOUBLE_EQ(found.analysis.score, c.score) << c.name;
        EXPECT_EQ(found.analysis.level, c.level) << c.name;
    }
}

// Every case here leaves the analysis at its defaults: Low, zero score, no id, no matches and no
// flags. This holds even for the last case, whose text holds 保証委託 and all three parties.
TEST(Article13Classifier, NoCandidate) {
    const struct {
        std::string_view name;
        std::string_view text;
        std::string_view rules;
    } cases[] = {
        {"empty text", "", RULES},
        {"no section", "保証契約書 保証債務", ""},
        {"empty section", "保証契約書 保証債務", "article13_guarantee: {}\n"},
        {"null lists", "保証契約書 保証債務", "article13_guarantee:\n  title_terms:\n  guarantee_terms: []\n"},
        {"neither a title nor a guarantee term", "債権者 主たる債務者 保証人 保証委託", RULES},
    };
    for (const auto& c : cases) {
        // The rules vary per case. In "null lists", title_terms is a key with no value, set beside
        // an empty guarantee list.
        const auto found = classify(c.text, rules_of(c.rules));
        EXPECT_TRUE(found.candidates.empty()) << c.name;
        const Article13Analysis& a = found.analysis;
        EXPECT_FALSE(a.is_candidate) << c.name;
        EXPECT_EQ(a.level, ArticleLevel::Low) << c.name;
        EXPECT_EQ(a.score, 0.0) << c.name;
        EXPECT_TRUE(a.article_id.empty() && a.matched_title_terms.empty() && a.evidence.empty()) << c.name;
        EXPECT_FALSE(a.is_guarantee_commission || a.is_product_warranty_like) << c.name;
    }
}

// Without a guarantee title, a product-warranty strong term suppresses the candidate even though
// three guarantee terms are present. Those guarantee terms are then not recorded. The strong term
// lands among the exclusion matches although RULES lists it only under
// product_warranty_strong_terms.
TEST(Article13Classifier, ProductWarrantyWithoutTitleIsNoCandidate) {
    const auto warranty = classify("製品保証書\n保証債務 催告の抗弁 検索の抗弁 根保証");
    EXPECT_TRUE(warranty.candidates.empty());
    EXPECT_TRUE(warranty.analysis.is_product_warranty_like);
    EXPECT_FALSE(warranty.analysis.is_candidate);
    EXPECT_EQ(warranty.analysis.matched_exclusion_terms, Strings{"製品保証書"});
    EXPECT_TRUE(warranty.analysis.matched_guarantee_terms.empty());

    // With a guarantee title the document stays a candidate, flagged.
    const auto titled = classify("保証契約書\n製品保証書");
    ASSERT_EQ(titled.candidates.size(), 1U);
    EXPECT_EQ(titled.candidates.front().level, ArticleLevel::Medium);
    EXPECT_TRUE(titled.analysis.is_product_warranty_like);
}

// One text hits every list, checking the wording and order of the reasons, the evidence lines and
// the recorded matches. Titles and guarantee terms come out in rule order, not text order. 根保証契約書
// is absent from the text. The reasons line stops at six guarantee terms, while
// matched_guarantee_terms keeps all seven.
TEST(Article13Classifier, ReasonsEvidenceAndRecord) {
    const RuleSet rules = rules_of(R"(
article13_guarantee:
  title_terms: [保証契約書, 保証差入書, 根保証契約書]
  guarantee_terms: [連帯保証人, 保証債務, 催告の抗弁, 検索の抗弁, 分別の利益, 元本確定期日, 債務の保証]
  party_terms:
    creditor: [債権者, 貸主]
    principal_debtor: [主たる債務者]
    guarantor: [保証人]
  caution_terms: [根保証, 極度額]
  non_taxable_or_exclusion_terms: [身元保証, 保証委託]
  product_warranty_strong_terms: [製品保証書]
  employment_guarantee_strong_terms: [身元保証]
)");
    // A sale contract whose clauses touch every look-alike, and whose title line names a guarantee
    // contract and a guarantee deed beside it.
    const std::string text =
        "売買契約書（根保証の保証差入書及び保証契約書を添付）\n債権者 貸主 主たる債務者 連帯保証人\n"
        "保証債務 催告の抗弁 検索の抗弁 分別の利益 元本確定期日 債務の保証\n"
        "製品保証書 身元保証 保証委託 補償契約\n極度額:金5,000,000円";
    const auto found = classify(text, rules);
    ASSERT_EQ(found.candidates.size(), 1U);
    const ArticleCandidate& c = found.candidates.front();
    EXPECT_EQ(c.article_name, "第13号文書：債務の保証に関する契約書");
    EXPECT_EQ(c.reasons, (Strings{
                             "表題：保証契約書, 保証差入書",
                             "保証文言：連帯保証人, 保証債務, 催告の抗弁, 検索の抗弁, 分別の利益, 元本確定期日",
                             "債権者・主たる債務者・保証人の三者構造あり",
                             "製品保証・性能保証寄り（第13号該当しない可能性）",
                             "身元保証寄り（身元保証ニ関スル法律により非課税の可能性）",
                             "保証委託契約の可能性（第13号とは別扱いの可能性）",
                             "損害担保契約・補償契約の可能性",
                             "主契約への保証条項併記の可能性",
                         }));
    // The evidence holds both title lines, only the first three guarantee terms in rule order, and
    // the limit, formatted with commas and a note that it does not change the tax.
    const Strings evidence{"[表題] 保証契約書",     "[表題] 保証差入書",
                           "[保証文言] 連帯保証人", "[保証文言] 保証債務",
                           "[保証文言] 催告の抗弁", "[保証限度額・極度額] 5,000,000 円（税額には影響しません）"};
    EXPECT_EQ(c.evidence, evidence);

    const Article13Analysis& a = found.analysis;
    EXPECT_EQ(a.evidence, evidence);
    EXPECT_EQ(a.matched_guarantee_terms.size(), 7U);
    // 保証人 matches inside 連帯保証人, because the text has no standalone 保証人.
    EXPECT_EQ(a.matched_party_terms.creditor, (Strings{"債権者", "貸主"}));
    EXPECT_EQ(a.matched_party_terms.principal_debtor, Strings{"主たる債務者"});
    EXPECT_EQ(a.matched_party_terms.guarantor, Strings{"保証人"});
    EXPECT_EQ(a.matched_caution_terms, (Strings{"根保証", "極度額"}));
    EXPECT_EQ(a.matched_exclusion_terms, (Strings{"身元保証", "保証委託"}));
    // 極度額:金5,000,000円 is read after its commas are dropped.
    EXPECT_EQ(a.guarantee_limit_amount, 5000000);
    EXPECT_TRUE(a.has_three_party_structure && a.is_product_warranty_like && a.is_employment_guarantee_like &&
                a.is_guarantee_commission && a.is_indemnity_contract && a.is_embedded_clause_candidate);
    // The title line holds guarantee title terms but opens as a sale contract (売買契約書), so the
    // document is not a guarantee contract of its own. Instead, its embedded-clause flag is set.
    EXPECT_FALSE(a.is_titled_guarantee_contract);
    // The classifier leaves warnings and needs_review_points empty; the review-point functions
    // tested further down add the texts later.
    EXPECT_TRUE(a.warnings.empty() && a.needs_review_points.empty());
}

// A guarantee clause written into the main contract against a guarantee contract of its own that
// names the contract of its debt.
TEST(Article13Classifier, EmbeddedClauseOrGuaranteeContractOfItsOwn) {
    // Judging by these cases, embedded needs a main-contract title on the first non-blank line
    // plus a joint-guarantee phrase. Titled needs the guarantee title term on that line; 連帯保証契約書
    // contains it. A title that also names a loan counts as neither.
    const struct {
        std::string_view name;
        std::string_view text;
        bool titled;
        bool embedded;
    } cases[] = {
        {"loan contract with a joint guarantor", "金銭消費貸借契約書\n連帯保証人は借主と連帯して保証債務を負う。",
         false, true},
        {"building lease with a joint guarantor", "建物賃貸借契約書\n連帯保証人は、賃借人と連帯して保証する。", false,
         true},
        {"master contract with a joint guarantee", "取引基本契約書\n連帯保証人は乙の債務を連帯して保証する。", false,
         true},
        {"lease deed naming a guarantee contract further down",
         "建物賃貸借契約書\n連帯保証人は別途保証契約書を差し入れ、賃借人と連帯して保証する。", false, true},
        {"guarantee contract naming its loan contract",
         "連帯保証契約書\n令和6年4月1日付金銭消費貸借契約書に基づく債務を連帯保証人として保証する。", true, false},
        {"loan and guarantee under one title", "金銭消費貸借及び連帯保証契約書\n連帯保証人は保証債務を負う。", false,
         false},
        {"the title is the first non-blank line", "\n  保証契約書\n売買契約書に基づく債務を連帯して保証する。", true,
         false},
        {"a joint-guarantee phrase without a main-contract title", "保証債務\n連帯保証人", false, false},
        {"a main-contract title without a joint-guarantee phrase", "売買契約書\n保証債務", false, false},
    };
    // Only 保証契約書 is a title term, so the 金銭消費貸借契約書 cited inside the guarantee contract's body has
    // no bearing on its title.
    const RuleSet rules =
        rules_of("article13_guarantee:\n  title_terms: [保証契約書]\n  guarantee_terms: [保証債務, 連帯して保証]\n");
    for (const auto& c : cases) {
        const auto found = classify(c.text, rules);
        // Each text holds the title or a guarantee term, so every case still yields one candidate
        // and only the two flags vary.
        ASSERT_EQ(found.candidates.size(), 1U) << c.name;
        EXPECT_EQ(found.analysis.is_titled_guarantee_contract, c.titled) << c.name;
        EXPECT_EQ(found.analysis.is_embedded_clause_candidate, c.embedded) << c.name;
    }
}

// The figure is read from full-width digits and commas as well as ASCII ones. Blanks or line
// breaks may separate the label, 金, the digits and 円. 主たる債務の元本 counts as a label too, not just the
// limit labels.
TEST(Article13Classifier, GuaranteeLimit) {
    const struct {
        std::string_view text;
        std::optional<std::int64_t> amount;
    } cases[] = {
        {"極度額:金5000000円", 5000000},
        {"極度額：金５，０００，０００円", 5000000},
        {"保証限度額 金 1,000,000 円", 1000000},
        {"保証債務額\n3000000\n円", 3000000},
        {"主たる債務の元本 金20,000,000円", 20000000},
        {"極度額:金500万円", std::nullopt},      // the digits must be followed by 円
        {"極度額は金5000000円", std::nullopt},   // nothing but a colon between label and figure
        {"極度額:,円", std::nullopt},            // no digit in the run
        {"保証料 金30000円", std::nullopt},      // no label
        {"極度額:100円 保証限度額:200円", 100},  // the first one
    };
    // extract_guarantee_amount is called on its own here, so these rules hold apart from any
    // classification.
    for (const auto& c : cases) EXPECT_EQ(extract_guarantee_amount(c.text), c.amount) << c.text;
}

// Single scalar keys replace the defaults: article_id and name come straight from the rules. A
// name key with no value gives an empty article name, not the default one.
TEST(Article13Classifier, SingleValuesFromTheRules) {
    const RuleSet rules = rules_of(R"(
article13_guarantee:
  title_terms: [保証契約書]
  thresholds: {high: 0.8}
  article_id: article_13_custom
  name:
)");
    // The title alone scores 0.7, as in the first table.
    const auto found = classify("保証契約書", rules);
    ASSERT_EQ(found.candidates.size(), 1U);
    EXPECT_EQ(found.candidates.front().article_id, "article_13_custom");
    EXPECT_EQ(found.candidates.front().article_name, "");
    EXPECT_EQ(found.candidates.front().level, ArticleLevel::Medium);  // 0.7 is below the high of 0.8
}

// --- the branch and the resolver's article 13 step --------------------------------------------

using test::cand;

// The setter is a plain function pointer, so only the captureless lambdas below convert to it.
// Every analysis starts as a candidate with all flags off before the setter runs.
Article13Analysis analysis_with(void (*set)(Article13Analysis&)) {
    Article13Analysis a;
    a.is_candidate = true;
    set(a);
    return a;
}

// Only the article 13 slot is filled; every other specific analysis stays at its default.
SpecificAnalyses with_article13(Article13Analysis a) {
    SpecificAnalyses analyses;
    analyses.article13 = std::move(a);
    return analyses;
}

// Ids stand in for the indices a Resolution holds, so that a failing case prints readable article
// names.
struct Outcome {
    std::string main;
    Strings subs;
    RiskLevel risk;
    Strings keys;
};

// r.main is an index into cs, and no main reads as an empty id. Subs are mapped in resolution
// order, so the comparison also checks their order.
Outcome outcome_of(const std::vector<ArticleCandidate>& cs, const Resolution& r) {
    Outcome o{r.main ? cs[*r.main].article_id : "", {}, r.risk_level, r.trigger_keys};
    for (std::size_t i : r.subs) o.subs.push_back(cs[i].article_id);
    return o;
}

void expect_outcome(const Outcome& got, const Outcome& want, std::string_view name) {
    EXPECT_EQ(got.main, want.main) << name;
    EXPECT_EQ(got.subs, want.subs) << name;
    EXPECT_EQ(got.risk, want.risk) << name;
    EXPECT_EQ(got.keys, want.keys) << name;
}

// There is one setter per flag; cases that need two flags build them inline.
const auto NO_FLAG = [](Article13Analysis&) {};
const auto COMMISSION = [](Article13Analysis& a) { a.is_guarantee_commission = true; };
const auto INDEMNITY = [](Article13Analysis& a) { a.is_indemnity_contract = true; };
const auto EMBEDDED = [](Article13Analysis& a) { a.is_embedded_clause_candidate = true; };
const auto EMPLOYMENT = [](Article13Analysis& a) { a.is_employment_guarantee_like = true; };
const auto PRODUCT = [](Article13Analysis& a) { a.is_product_warranty_like = true; };
const auto TITLED = [](Article13Analysis& a) { a.is_titled_guarantee_contract = true; };

// Article 13 stays the main candidate in every case, even though has_loan_title is always set.
// Only risk and keys change. A commission outranks an indemnity. Any Medium or High article 1 kind
// or article 7 competes, while Low ones do not. A missing analysis counts as no flag. With TITLED,
// the loan candidate only competes and does not take over through the loan-title path.
TEST(Article13Branch, RiskLevelAndKeys) {
    const auto a13 = cand("article_13_guarantee", ArticleLevel::High, 0.7);
    const auto a7m = cand("article_7", ArticleLevel::Medium);
    const auto loan = cand("article_1_3_loan", ArticleLevel::High);
    const auto transport = cand("article_1_4_transport", ArticleLevel::Medium);
    const struct {
        std::string_view name;
        std::vector<ArticleCandidate> candidates;
        std::optional<Article13Analysis> analysis;
        RiskLevel risk;
        Strings keys;
    } cases[] = {
        {"a guarantee contract alone", {a13}, analysis_with(NO_FLAG), RiskLevel::HighRisk, {}},
        {"no analysis reads as no flag", {a13}, std::nullopt, RiskLevel::HighRisk, {}},
        {"guarantee commission",
         {a13, a7m},
         analysis_with(COMMISSION),
         RiskLevel::Caution,
         {"article13_guarantee_commission"}},
        {"indemnity", {a13}, analysis_with(INDEMNITY), RiskLevel::Caution, {"article13_indemnity_contract"}},
        {"commission before indemnity",
         {a13},
         analysis_with([](Article13Analysis& a) { a.is_guarantee_commission = a.is_indemnity_contract = true; }),
         RiskLevel::Caution,
         {"article13_guarantee_commission"}},
        {"competing with article 7",
         {a13, a7m},
         analysis_with(NO_FLAG),
         RiskLevel::Caution,
         {"article13_competing_with_article7"}},
        {"competing with article 1 (any kind) and article 7",
         {transport, a13, a7m},
         analysis_with(NO_FLAG),
         RiskLevel::Caution,
         {"article13_competing_with_article1", "article13_competing_with_article7"}},
        {"a LOW article 1 or 7 does not compete",
         {cand("article_1_1_transfer", ArticleLevel::Low), a13, cand("article_7", ArticleLevel::Low)},
         analysis_with(NO_FLAG),
         RiskLevel::HighRisk,
         {}},
        {"a guarantee contract titled as one, with a loan title flag, is no loan",
         {a13, loan},
         analysis_with(TITLED),
         RiskLevel::Caution,
         {"article13_competing_with_article1"}},
    };
    // The analysis is optional here, so each case fills a fresh SpecificAnalyses instead of using
    // with_article13.
    for (const auto& c : cases) {
        SpecificAnalyses analyses;
        analyses.article13 = c.analysis;
        // No amount is passed, and every flag except has_loan_title stays at its default.
        const Resolution r = resolve(c.candidates, std::nullopt, {.has_loan_title = true}, analyses);
        ASSERT_TRUE(r.main) << c.name;
        EXPECT_EQ(c.candidates[*r.main].article_id, "article_13_guarantee") << c.name;
        EXPECT_EQ(r.risk_level, c.risk) << c.name;
        EXPECT_EQ(r.trigger_keys, c.keys) << c.name;
    }
}

// The body's own rows for the guarantees that the resolver sets aside before calling it.
TEST(Article13Branch, BodyRowsForTheSetAsideGuarantees) {
    // The branch is called directly, because resolve sets these guarantees aside before the branch
    // runs. The first two cases each set two flags to show precedence: product warranty over
    // employment, then employment over commission.
    const std::vector<ArticleCandidate> cs{cand("article_13_guarantee", ArticleLevel::High)};
    const struct {
        void (*set)(Article13Analysis&);
        RiskLevel risk;
        std::string_view key;
    } cases[] = {
        {[](Article13Analysis& a) { a.is_product_warranty_like = a.is_employment_guarantee_like = true; },
         RiskLevel::Safe, "article13_product_warranty"},
        {[](Article13Analysis& a) { a.is_employment_guarantee_like = a.is_guarantee_commission = true; },
         RiskLevel::Safe, "article13_employment_guarantee"},
        {[](Article13Analysis& a) { a.is_embedded_clause_candidate = true; }, RiskLevel::Caution,
         "article13_embedded_clause"},
    };
    for (const auto& c : cases) {
        const SpecificAnalyses analyses = with_article13(analysis_with(c.set));
        const ResolveFlags flags;
        Resolution r;
        // The Resolution starts at its defaults, so risk and keys come only from the branch.
        article13_branch(ResolveContext(cs, false, flags, analyses), r);
        EXPECT_EQ(r.risk_level, c.risk) << c.key;
        EXPECT_EQ(r.trigger_keys, Strings{std::string(c.key)}) << c.key;
    }
}

// A guarantee that is no article 13 document of its own leaves the document to the rest of the
// chain; the guarantee candidate follows the other sub candidates.
TEST(Article13Branch, SetAsideGuaranteesLeaveTheMainContractToDecide) {
    // These are Low, Medium and High variants of the same articles, so that each case picks which
    // one the rest of the chain sees.
    const auto a2l = cand("article_2", ArticleLevel::Low, 0.0);
    const auto a2h = cand("article_2", ArticleLevel::High, 0.8);
    const auto a2m = cand("article_2", ArticleLevel::Medium, 0.4);
    const auto a7l = cand("article_7", ArticleLevel::Low, 0.0);
    const auto a7h = cand("article_7", ArticleLevel::High, 1.0);
    const auto ml = cand("non_taxable_mandate", ArticleLevel::Low, 0.0);
    const auto mh = cand("non_taxable_mandate", ArticleLevel::High, 0.8);
    const auto a13 = cand("article_13_guarantee", ArticleLevel::Medium, 0.385);
    const auto loan = cand("article_1_3_loan", ArticleLevel::Medium, 0.4);
    // In the usual pattern, the rest of the chain picks the main candidate and
    // article_13_guarantee moves to the end of subs. The article 13 key then follows the chain's
    // own keys, such as all_candidates_low or electronic_contract_only. The loan-title path
    // replaces the key entirely. A guarantee contract titled as one takes the main role with no
    // keys and leaves subs in input order.
    const struct {
        std::string_view name;
        std::vector<ArticleCandidate> candidates;
        Article13Analysis analysis;
        bool known_amount;
        ResolveFlags flags;
        Outcome want;
    } cases[] = {
        {"joint guarantee in a master contract: article 7 decides",
         {a2l, a7h, ml, a13},
         analysis_with(EMBEDDED),
         false,
         {},
         {"article_7",
          {"article_2", "non_taxable_mandate", "article_13_guarantee"},
          RiskLevel::HighRisk,
          {"article13_embedded_clause"}}},
        {"joint guarantor in a building lease: nothing else found, a check",
         {a2l, a7l, ml, a13},
         analysis_with(EMBEDDED),
         false,
         {},
         {"article_2",
          {"article_7", "non_taxable_mandate", "article_13_guarantee"},
          RiskLevel::Caution,
          {"all_candidates_low", "article13_embedded_clause"}}},
        {"employment guarantee: nothing else found, not taxable",
         {a2l, a7l, ml, a13},
         analysis_with(EMPLOYMENT),
         false,
         {},
         {"article_2",
          {"article_7", "non_taxable_mandate", "article_13_guarantee"},
          RiskLevel::Safe,
          {"all_candidates_low", "article13_employment_guarantee"}}},
        {"employment guarantee inside a contract for work with a known amount",
         {a2h, a7l, ml, a13},
         analysis_with(EMPLOYMENT),
         true,
         {},
         {"article_2",
          {"article_7", "non_taxable_mandate", "article_13_guarantee"},
          RiskLevel::HighRisk,
          {"article13_employment_guarantee"}}},
        {"product warranty under a guarantee title, in a mandate",
         {a2l, a7l, mh, a13},
         analysis_with(PRODUCT),
         false,
         {},
         {"non_taxable_mandate",
          {"article_2", "article_7", "article_13_guarantee"},
          RiskLevel::Safe,
          {"article13_product_warranty"}}},
        {"the rest keeps its cross-cutting adjustment",
         {a2l, a7h, ml, a13},
         analysis_with(EMBEDDED),
         false,
         {.has_electronic_only = true},
         {"article_7",
          {"article_2", "non_taxable_mandate", "article_13_guarantee"},
          RiskLevel::Safe,
          {"electronic_contract_only", "article13_embedded_clause"}}},
        {"the loan title pre-branch comes first",
         {a2l, a7l, ml, a13, loan},
         analysis_with(EMBEDDED),
         false,
         {.has_loan_title = true},
         {"article_1_3_loan",
          {"article_2", "article_7", "non_taxable_mandate", "article_13_guarantee"},
          RiskLevel::Caution,
          {"article13_vs_article1_loan_title"}}},
        {"a guarantee contract titled as one skips the contract-for-work pre-branch",
         {a2m, a7l, ml, a13},
         analysis_with(TITLED),
         false,
         {.has_contract_for_work_title = true},
         {"article_13_guarantee", {"article_2", "article_7", "non_taxable_mandate"}, RiskLevel::HighRisk, {}}},
        {"a clause in a contract for work keeps the pre-branch",
         {a2m, a7l, ml, a13},
         analysis_with(EMBEDDED),
         false,
         {.has_contract_for_work_title = true},
         {"article_2",
          {"article_7", "non_taxable_mandate", "article_13_guarantee"},
          RiskLevel::Caution,
          {"article13_vs_article2_ukeoi_title"}}},
    };
    // A known amount of 1,000,000 is passed only to cases that set known_amount. With a High
    // article 2, this keeps the employment-guarantee case at HighRisk.
    AmountCandidate amount;
    amount.value = 1000000;
    amount.amount_status = AmountStatus::Known;
    for (const auto& c : cases) {
        const Resolution r =
            resolve(c.candidates, c.known_amount ? std::optional<AmountCandidate>(amount) : std::nullopt, c.flags,
                    with_article13(c.analysis));
        expect_outcome(outcome_of(c.candidates, r), c.want, c.name);
    }
}

// --- review points -----------------------------------------------------------------------------

Strings block_points(const Article13Analysis& a, const RuleSet& rules = rules_of(RULES)) {
    // The context gets null and empty values except for the analyses and rules, so only those two
    // feed the article 13 block.
    const SpecificAnalyses analyses = with_article13(a);
    const Strings keys;
    const ResolveFlags flags;
    Strings points;
    article13_review_points({analyses, rules, nullptr, keys, flags}, points);
    return points;
}

// The points come out in a fixed order whatever order the flags were set in. The three-party check
// appears once any flag is set, even with has_three_party_structure false. The limit point appears
// when an amount is recorded.
TEST(Article13ReviewPoints, BlockInOrder) {
    Article13Analysis all = analysis_with([](Article13Analysis& a) {
        a.is_embedded_clause_candidate = a.is_indemnity_contract = true;
        a.is_product_warranty_like = a.is_employment_guarantee_like = true;
        a.guarantee_limit_amount = 5000000;
    });
    EXPECT_EQ(block_points(all),
              (Strings{
                  "主たる債務者、債権者、保証人の三者関係を確認してください。",
                  "主たる債務の契約書に保証条項が併記されているだけではないか確認してください。",
                  "保証委託契約・損害担保契約・補償契約に該当しないか確認してください。",
                  "品質保証・性能保証・製品保証等は第13号文書ではありません。",
                  "雇用上の身元保証は身元保証ニ関スル法律の適用対象であり、第13号文書には該当しません"
                  "。",
                  "保証限度額・極度額が記載されていても、第13号文書の印紙税額は原則 200 円です。",
              }));

    // A three-party guarantee contract without a limit has nothing to add, whatever its level.
    Article13Analysis plain = analysis_with([](Article13Analysis& a) { a.has_three_party_structure = true; });
    EXPECT_TRUE(block_points(plain).empty());
    // A LOW candidate is a candidate too; an analysis without a candidate adds nothing.
    Article13Analysis low = analysis_with(COMMISSION);
    // A commission alone gives two points: the three-party check and the commission point.
    EXPECT_EQ(block_points(low).size(), 2U);
    low.is_candidate = false;
    EXPECT_TRUE(block_points(low).empty());
}

// Texts under review_points replace the default texts key by key. The embedded flag, which would
// give the three-party check and the embedded point, shows one of each here.
TEST(Article13ReviewPoints, TextsFromTheRules) {
    const RuleSet rules = rules_of(R"(
article13_guarantee:
  review_points:
    three_party_check: 三者を確認
    embedded_in_main_contract:
)");
    const Article13Analysis a = analysis_with(EMBEDDED);
    // A key written without a text turns its point off.
    EXPECT_EQ(block_points(a, rules), Strings{"三者を確認"});
}

// Title points follow only the trigger keys; the analysis is left empty. Their order is fixed: the
// contract-for-work point comes before the loan point even though the keys list the loan first. A
// non-title article 13 key adds nothing.
TEST(Article13ReviewPoints, TitlePointsFollowTheKeys) {
    const SpecificAnalyses analyses;
    const RuleSet rules = rules_of(RULES);
    const ResolveFlags flags;
    const struct {
        Strings keys;
        std::size_t points;
    } cases[] = {
        {{}, 0},
        {{"article13_vs_article1_loan_title", "article13_vs_article2_ukeoi_title"}, 2},
        {{"article13_embedded_clause"}, 0},
    };
    for (const auto& c : cases) {
        Strings points;
        article13_title_review_points({analyses, rules, nullptr, c.keys, flags}, points);
        ASSERT_EQ(points.size(), c.points);
        // Only the case with both title keys checks the texts; the other cases check the count
        // alone.
        if (c.points == 2) {
            EXPECT_EQ(points[0], "保証条項を含む請負契約書であり、第2号文書と第13号文書の関係を確認してください。");
            EXPECT_EQ(points[1],
                      "連帯保証人条項を含む金銭消費貸借契約書であり、第1号の3文書と第13号文書の関係を確認してください"
                      "。");
        }
    }
}

// Where the article 13 points stand among the others of a result.
TEST(Article13ReviewPoints, PlaceInTheResult) {
    // In the assembled result, the electronic-contract point comes first, then the title point
    // from the trigger keys, then the analysis block. The Excel-mismatch point comes last. The
    // electronic and Excel flags are set only to show the points around the article 13 ones.
    PipelineValues v;
    v.candidates = {cand("article_2", ArticleLevel::High), cand("article_13_guarantee", ArticleLevel::Medium)};
    v.resolution.main = 0;
    v.resolution.subs = {1};
    v.resolution.trigger_keys = {"article13_vs_article2_ukeoi_title"};
    v.analyses = with_article13(analysis_with(EMBEDDED));
    v.flags.has_electronic_only = true;
    v.excel_mismatch = true;
    const auto r = assemble_result(v, rules_of(RULES));
    EXPECT_EQ(r.needs_review_points,
              (Strings{
                  "実運用で紙原本の作成・交付が一切発生しないか",
                  "保証条項を含む請負契約書であり、第2号文書と第13号文書の関係を確認してください。",
                  "主たる債務者、債権者、保証人の三者関係を確認してください。",
                  "主たる債務の契約書に保証条項が併記されているだけではないか確認してください。",
                  "Excel 推奨額と本文抽出額が食い違うため、いずれが正しい記載金額か原本確認が必要です。",
              }));
}

// A guarantee contract named below the title line is cited, not the document's title; a title
// typed with blanks between its characters is one.
TEST(Article13Classifier, OnlyTheTitleLineHoldsTitleTerms) {
    // Title terms count only on the first line, matched after blanks between characters are
    // dropped. In the first text, 保証契約書 appears only in the body and no guarantee term appears, so
    // there is no candidate. In the second, the spaced title is the only hit, and it is enough for
    // a candidate.
    const RuleSet rules =
        rules_of("article13_guarantee:\n  title_terms: [保証契約書]\n  guarantee_terms: [保証債務]\n");
    EXPECT_TRUE(classify("建物賃貸借契約書\n連帯保証人は別途保証契約書を差し入れる。", rules).candidates.empty());
    const auto spaced = classify("保 証 契 約 書\n保証人は主たる債務者の債務を保証する。", rules);
    ASSERT_EQ(spaced.candidates.size(), 1U);
    EXPECT_EQ(spaced.analysis.matched_title_terms, Strings{"保証契約書"});
}

}  // namespace
}  // namespace orvanta
