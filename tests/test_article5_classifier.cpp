/*
 * Tests the article 5 merger classifier, its branch in resolve(), its review points and its path
 * through the pipeline. classify_article5 reads an article5_merger rule section against the text.
 * The title line decides whether there is a merger title or a look-alike that ends classification,
 * and the rest of the text adds body terms, a statute reference and damping flags. The resulting
 * Article5Analysis feeds resolve(), which sets the risk and one overlap key.
 * article5_review_points() turns it into fixed texts that the rules can replace. The final test
 * runs the shipped term lists on normalized text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/analysis/normalizer.hpp"
#include "app/articles/article5_classifier.hpp"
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
article5_merger:
  title_terms: [合併契約書]
  body_terms: [存続会社, 消滅会社, 合併比率]
  caution_terms: [簡易合併]
  exclusion_terms: [議事録]
  business_transfer_strong_terms: [事業譲渡]
  share_transfer_strong_terms: [株式交換]
  business_alliance_strong_terms: [業務提携]
  meeting_minutes_strong_terms: [議事録]
  resolution_strong_terms: [決議書]
  agreement_only_strong_terms: [基本合意書]
  article1_overlap_terms: [譲渡価額]
  article7_overlap_terms: [個別契約に共通]
  article15_overlap_terms: [債権譲渡]
)";

// Wraps one YAML text as the article5_merger section, so each test can build rules with exactly
// the keys it needs.
RuleSet rules_of(std::string_view yaml) {
    return test::make_rules({{"article5_merger", yaml}});
}

// The default rules are built once and shared by every call through this function.
const RuleSet& rules() {
    static const RuleSet r = rules_of(RULES);
    return r;
}

// The second argument is empty, so only the text and the rules decide each result.
Classification<Article5Analysis> classify(std::string_view text, const RuleSet& r = rules()) {
    return classify_article5(text, {}, r);
}

TEST(Article5Classifier, ScoreAndLevel) {
    const struct {
        std::string_view name;
        std::string_view text;
        double score;
        ArticleLevel level;
    } cases[] = {
        {"title alone", "合併契約書", 0.7, ArticleLevel::High},
        {"title and a statute", "合併契約書\n会社法第749条", 0.8, ArticleLevel::High},
        {"title and a look-alike", "合併契約書\n業務提携", 0.42, ArticleLevel::Medium},
        {"title, statute, look-alike", "合併契約書\n会社法第753条 業務提携", 0.48, ArticleLevel::Medium},
        {"title, one body term, look-alike", "合併契約書\n存続会社 業務提携", 0.5, ArticleLevel::Medium},
        {"title, two body terms, look-alike", "合併契約書\n存続会社 消滅会社 業務提携", 0.58, ArticleLevel::High},
        {"title, three body terms, look-alike: 1.1 dampened", "合併契約書\n存続会社 消滅会社 合併比率 業務提携", 0.66,
         ArticleLevel::High},
        {"the statute cap comes before the dampening", "合併契約書\n存続会社 消滅会社 合併比率 業務提携 会社法第757条",
         0.6, ArticleLevel::High},
        {"several flags dampen once", "合併契約書\n事業譲渡 株式交換 議事録 債権譲渡", 0.42, ArticleLevel::Medium},
        {"debt assumption wording dampens", "合併契約書\n免責的債務引受", 0.42, ArticleLevel::Medium},
        {"body only: capped and LOW", "覚書\n存続会社 消滅会社 合併比率 保険業法第159条", 0.25, ArticleLevel::Low},
        {"body only, one term", "覚書\n存続会社", 0.133, ArticleLevel::Low},
    };
    for (const auto& c : cases) {
        const auto found = classify(c.text);
        // ASSERT stops the row if there is not exactly one candidate, because the lines below read
        // front().
        ASSERT_EQ(found.candidates.size(), 1U) << c.name;
        const ArticleCandidate& cand = found.candidates.front();
        EXPECT_EQ(cand.article_id, "article_5_merger") << c.name;
        EXPECT_DOUBLE_EQ(cand.score, c.score) << c.name;
        EXPECT_EQ(cand.level, c.level) << c.name;
        EXPECT_TRUE(found.analysis.is_candidate) << c.name;
        EXPECT_DOUBLE_EQ(found.analysis.score, c.score) << c.name;
        EXPECT_EQ(found.analysis.level, c.level) << c.name;
    }
}

// A missing, null, empty or null-listed section gives no candidate, just like text with no title
// and no body term. A merger title below the title line also counts for nothing.
TEST(Article5Classifier, NoCandidate) {
    const struct {
        std::string_view name;
        std::string_view text;
        std::string_view rules;
    } cases[] = {
        {"empty text", "", RULES},
        {"no section", "合併契約書\n存続会社", ""},
        {"null section", "合併契約書\n存続会社", "article5_merger:\n"},
        {"empty section", "合併契約書\n存続会社", "article5_merger: {}\n"},
        {"null lists", "合併契約書\n存続会社", "article5_merger:\n  title_terms:\n  body_terms: []\n"},
        {"neither a title nor a body term", "業務委託契約書\n会社法第749条 事業譲渡 免責的債務引受", RULES},
        {"a merger title below the title line is no title", "覚書\n別途締結した合併契約書に基づく", RULES},
    };
    for (const auto& c : cases) {
        // A fresh rule set is built for each row, and an empty YAML text means no article5_merger
        // section at all.
        const auto found = classify(c.text, rules_of(c.rules));
        EXPECT_TRUE(found.candidates.empty()) << c.name;
        const Article5Analysis& a = found.analysis;
        EXPECT_FALSE(a.is_candidate) << c.name;
        EXPECT_EQ(a.level, ArticleLevel::Low) << c.name;
        EXPECT_EQ(a.score, 0.0) << c.name;
        // With no candidate, the analysis stays at its defaults: no id, no matches, no evidence
        // and no flags, even where the text held statute or look-alike words.
        EXPECT_TRUE(a.article_id.empty() && a.matched_title_terms.empty() && a.evidence.empty()) << c.name;
        EXPECT_FALSE(a.is_business_transfer_candidate || a.has_debt_assumption_language || a.has_company_law_reference)
            << c.name;
    }
}

// Turns the twelve bool fields into names in a fixed order, so a test can compare which flags are
// set with one vector comparison.
Strings flags_of(const Article5Analysis& a) {
    Strings out;
    const std::pair<bool, const char*> flags[] = {
        {a.has_company_law_reference, "statute"},          {a.is_business_transfer_candidate, "business_transfer"},
        {a.is_share_transfer_candidate, "share_transfer"}, {a.is_business_alliance_candidate, "alliance"},
        {a.is_meeting_minutes_candidate, "minutes"},       {a.is_resolution_candidate, "resolution"},
        {a.is_agreement_only_candidate, "agreement_only"}, {a.is_body_hit_only_candidate, "body_only"},
        {a.is_article1_overlap_candidate, "article1"},     {a.is_article7_overlap_candidate, "article7"},
        {a.is_article15_overlap_candidate, "article15"},   {a.has_debt_assumption_language, "debt"},
    };
    // Structured bindings over the pairs. The names are added in the order the array lists them.
    for (const auto& [set, name] : flags) {
        if (set) out.emplace_back(name);
    }
    return out;
}

// A title line that names a look-alike and no merger document ends the call; the exits are tried
// in a fixed order and only the first one that holds is recorded.
TEST(Article5Classifier, TitleLineExits) {
    // The exits are tried in order: business transfer, share exchange, alliance, minutes,
    // resolution, basic agreement. A resolution exit also sets the minutes flag. A
    // business-transfer exit also sets the article 1 flag. 議事録 appears twice because it is both an
    // exclusion term and a minutes term. Body words found before an exit, such as 議事録 in the first
    // row, are recorded in matched_exclusion_terms.
    const struct {
        std::string_view name;
        std::string_view text;
        Strings exclusions;
        Strings flags;
    } cases[] = {
        {"business transfer",
         "事業譲渡契約書\n存続会社 消滅会社 合併比率 議事録",
         {"議事録", "事業譲渡"},
         {"business_transfer", "article1"}},
        {"share exchange", "株式交換契約書\n存続会社", {"株式交換"}, {"share_transfer"}},
        {"alliance", "業務提携契約書\n合併比率", {"業務提携"}, {"alliance"}},
        {"minutes naming the merger contract further down",
         "取締役会議事録\n合併契約書承認の件 存続会社",
         {"議事録", "議事録"},
         {"minutes"}},
        {"resolution", "臨時株主総会決議書\n合併契約書 存続会社", {"決議書"}, {"minutes", "resolution"}},
        {"basic agreement", "合併に関する基本合意書\n存続会社 消滅会社", {"基本合意書"}, {"agreement_only"}},
        {"the first exit that holds",
         "事業譲渡及び株式交換に関する基本合意書",
         {"事業譲渡"},
         {"business_transfer", "article1"}},
        {"the title is the first line with text",
         "\n   \n  株式交換契約書  \n合併契約書",
         {"株式交換"},
         {"share_transfer"}},
        {"without merger wording at all", "事業譲渡契約書\n譲渡価額", {"事業譲渡"}, {"business_transfer", "article1"}},
        {"a spaced title after a page line",
         "--- ページ 1 ---\n株 式 交 換 契 約 書\n合併契約書",
         {"株式交換"},
         {"share_transfer"}},
    };
    for (const auto& c : cases) {
        const auto found = classify(c.text);
        EXPECT_TRUE(found.candidates.empty()) << c.name;
        EXPECT_FALSE(found.analysis.is_candidate) << c.name;
        // Compares the ordered list of exclusion hits, duplicates included.
        EXPECT_EQ(found.analysis.matched_exclusion_terms, c.exclusions) << c.name;
        EXPECT_EQ(flags_of(found.analysis), c.flags) << c.name;
    }
}

// The flags of a candidate come from the whole text; the look-alike words further down only dampen.
TEST(Article5Classifier, Flags) {
    // For a candidate, look-alike words in the body set their flags but end nothing. 債務を承継する sets
    // both the article 15 flag and the debt flag without any listed article 15 term. A document
    // with no title but a body term is marked body_only.
    const struct {
        std::string_view text;
        Strings flags;
    } cases[] = {
        {"合併契約書\n存続会社", {}},
        {"合併契約書\n会社法第762条", {"statute"}},
        {"合併契約書\n事業譲渡", {"business_transfer"}},
        {"合併契約書\n株式交換", {"share_transfer"}},
        {"合併契約書\n業務提携", {"alliance"}},
        {"合併契約書\n議事録", {"minutes"}},
        {"合併契約書\n譲渡価額", {"article1"}},
        {"合併契約書\n個別契約に共通", {"article7"}},
        {"合併契約書\n債権譲渡", {"article15"}},
        {"合併契約書\n債務を承継する", {"article15", "debt"}},
        // A merger title beside a look-alike word in the title line keeps the candidate.
        {"合併契約書承認の取締役会議事録", {"minutes"}},
        // Approval resolutions and basic agreements are looked for in the title line only.
        {"合併契約書\n決議書 基本合意書", {}},
        {"覚書\n事業譲渡 存続会社", {"business_transfer", "body_only"}},
    };
    for (const auto& c : cases) {
        const auto found = classify(c.text);
        ASSERT_TRUE(found.analysis.is_candidate) << c.text;
        EXPECT_EQ(flags_of(found.analysis), c.flags) << c.text;
    }
}

// Larger lists check the order of reasons and how they are cut. 吸収合併契約書 also contains 合併契約書, so
// both title terms match. The body reason names six of the seven hits, the evidence shows three,
// and matched_body_terms keeps all seven.
TEST(Article5Classifier, ReasonsEvidenceAndRecord) {
    const RuleSet r = rules_of(R"(
article5_merger:
  title_terms: [吸収合併契約書, 合併契約書, 新設分割計画書]
  body_terms: [存続会社, 消滅会社, 合併比率, 合併対価, 効力発生日, 承継, 株主名簿]
  caution_terms: [簡易合併]
  exclusion_terms: [議事録, 事業譲渡]
  business_transfer_strong_terms: [事業譲渡]
  share_transfer_strong_terms: [株式交換]
  business_alliance_strong_terms: [業務提携]
  meeting_minutes_strong_terms: [議事録]
)");
    const auto found = classify(
        "吸収合併契約書\n存続会社 消滅会社 合併比率 合併対価 効力発生日 承継 株主名簿\n簡易合併 会社法第749条\n"
        "事業譲渡 株式交換 業務提携 議事録 債務引受",
        r);
    ASSERT_EQ(found.candidates.size(), 1U);
    const ArticleCandidate& c = found.candidates.front();
    // The name is the built-in default, because these rules set no name key.
    EXPECT_EQ(c.article_name, "第5号文書：合併契約書・吸収分割契約書・新設分割計画書");
    EXPECT_EQ(c.reasons, (Strings{
                             "表題:吸収合併契約書, 合併契約書",
                             "合併・分割語:存続会社, 消滅会社, 合併比率, 合併対価, 効力発生日, 承継",
                             "会社法・保険業法 条文参照あり",
                             "事業譲渡・営業譲渡の可能性(第1号文書との関係要確認)",
                             "株式譲渡・株式交換・株式移転 等の可能性(第5号ではない)",
                             "業務提携・アライアンス・経営統合の可能性(第5号該当しない可能性)",
                             "取締役会議事録・株主総会議事録の可能性(合併契約成立を証する文書か要確認)",
                             "債務引受系の文言検出(第15号文書との関係要確認)",
                         }));
    const Strings evidence{"[表題] 吸収合併契約書",   "[表題] 合併契約書",
                           "[合併・分割語] 存続会社", "[合併・分割語] 消滅会社",
                           "[合併・分割語] 合併比率", "[条文参照] 会社法・保険業法の規定参照あり"};
    EXPECT_EQ(c.evidence, evidence);

    const Article5Analysis& a = found.analysis;
    EXPECT_EQ(a.evidence, evidence);
    EXPECT_EQ(a.matched_body_terms.size(), 7U);
    EXPECT_EQ(a.matched_caution_terms, Strings{"簡易合併"});
    EXPECT_EQ(a.matched_exclusion_terms, (Strings{"議事録", "事業譲渡"}));
    // The classifier fills neither warnings nor review points. Review points come only from
    // article5_review_points().
    EXPECT_TRUE(a.warnings.empty() && a.needs_review_points.empty());

    // Merger wording without a merger title says how weak it is.
    const auto body_only = classify("合併のお知らせ\n存続会社", r);
    // A document with only body terms gets an extra reason saying the match is weak, and no title
    // evidence.
    ASSERT_EQ(body_only.candidates.size(), 1U);
    EXPECT_EQ(body_only.candidates.front().reasons,
              (Strings{"合併・分割語:存続会社", "タイトルに合併契約書系の語が無く、本文のみのため確度は弱い"}));
    EXPECT_EQ(body_only.candidates.front().evidence, Strings{"[合併・分割語] 存続会社"});
}

// Scalar keys in the rules replace the defaults. A name key with no value gives an empty name
// rather than the default. Thresholds of 0.9 and 0.8 make 0.7 Low before the title lifts it to
// Medium.
TEST(Article5Classifier, SingleValuesFromTheRules) {
    const RuleSet r = rules_of(R"(
article5_merger:
  title_terms: [合併契約書]
  body_terms: [存続会社, 消滅会社, 合併比率]
  thresholds: {high: 0.9, medium: 0.8}
  article_id: article_5_custom
  name:
)");
    const auto titled = classify("合併契約書", r);
    ASSERT_EQ(titled.candidates.size(), 1U);
    EXPECT_EQ(titled.candidates.front().article_id, "article_5_custom");
    EXPECT_EQ(titled.candidates.front().article_name, "");
    EXPECT_EQ(titled.candidates.front().level, ArticleLevel::Medium);  // a title lifts 0.7 from LOW

    // Whatever the thresholds, body wording alone stays LOW and at most 0.25.
    const auto body_only =
        classify("覚書\n存続会社 消滅会社 合併比率", rules_of("article5_merger:\n  body_terms: [存続会社]\n"
                                                              "  thresholds: {high: 0.1, medium: 0.05}\n"));
    ASSERT_EQ(body_only.candidates.size(), 1U);
    EXPECT_EQ(body_only.candidates.front().level, ArticleLevel::Low);
    // Only 存続会社 is listed, so one body term gives 0.133. Even thresholds of 0.1 and 0.05 do not
    // raise a text with no title above Low.
    EXPECT_DOUBLE_EQ(body_only.candidates.front().score, 0.133);
}

// --- the branch -------------------------------------------------------------------------------

std::optional<AmountCandidate> known(std::int64_t value) {
    // A bare known amount with no label, enough for the resolver to treat it as stated.
    AmountCandidate a;
    a.value = value;
    a.amount_status = AmountStatus::Known;
    return a;
}

// Article 5 must lead even as a Medium 0.42 candidate against two High 0.9 candidates under a
// receipt title. With no flag, the amount does not matter: the result is HighRisk with no key.
// Each flag gives Caution and a single key. When several flags are set, the order business
// transfer / article 1, share transfer, alliance, minutes, article 7, article 15 decides which key
// is kept. has_reference adds its own key afterwards.
TEST(Article5Branch, RiskLevelAndKeys) {
    using Set = void (*)(Article5Analysis&);
    // A captureless lambda converts to a plain function pointer, so the rows can hold setters in a
    // std::optional<Set>.
    const Set none = [](Article5Analysis&) {};
    const struct {
        std::string_view name;
        std::optional<Set> set;  // nullopt: no analysis
        std::optional<AmountCandidate> amount;
        ResolveFlags flags;
        RiskLevel risk;
        Strings keys;
    } cases[] = {
        {"a merger contract, no amount", none, std::nullopt, {}, RiskLevel::HighRisk, {}},
        {"a merger contract, an amount", none, known(5000), {}, RiskLevel::HighRisk, {}},
        {"no analysis reads as no flag", std::nullopt, std::nullopt, {}, RiskLevel::HighRisk, {}},
        {"business transfer",
         [](Article5Analysis& a) { a.is_business_transfer_candidate = true; },
         std::nullopt,
         {},
         RiskLevel::Caution,
         {"article5_article1_business_transfer_overlap"}},
        {"article 1 overlap alone",
         [](Article5Analysis& a) { a.is_article1_overlap_candidate = true; },
         std::nullopt,
         {},
         RiskLevel::Caution,
         {"article5_article1_business_transfer_overlap"}},
        {"business transfer before article 15",
         [](Article5Analysis& a) { a.is_business_transfer_candidate = a.is_article15_overlap_candidate = true; },
         std::nullopt,
         {},
         RiskLevel::Caution,
         {"article5_article1_business_transfer_overlap"}},
        {"share transfer before alliance",
         [](Article5Analysis& a) { a.is_share_transfer_candidate = a.is_business_alliance_candidate = true; },
         std::nullopt,
         {},
         RiskLevel::Caution,
         {"article5_share_transfer_overlap"}},
        {"alliance",
         [](Article5Analysis& a) { a.is_business_alliance_candidate = true; },
         std::nullopt,
         {},
         RiskLevel::Caution,
         {"article5_business_alliance_overlap"}},
        {"minutes before article 7",
         [](Article5Analysis& a) { a.is_meeting_minutes_candidate = a.is_article7_overlap_candidate = true; },
         std::nullopt,
         {},
         RiskLevel::Caution,
         {"article5_meeting_minutes_overlap"}},
        {"article 7 before article 15",
         [](Article5Analysis& a) { a.is_article7_overlap_candidate = a.is_article15_overlap_candidate = true; },
         std::nullopt,
         {},
         RiskLevel::Caution,
         {"article5_article7_basic_contract_overlap"}},
        {"debt assumption",
         [](Article5Analysis& a) { a.has_debt_assumption_language = a.is_article15_overlap_candidate = true; },
         std::nullopt,
         {},
         RiskLevel::Caution,
         {"article5_article15_assignment_overlap"}},
        {"then the cross-cutting adjustment",
         none,
         std::nullopt,
         {.has_reference = true},
         RiskLevel::Caution,
         {"reference_term_detected"}},
    };
    // Article 5 is tried first of all: a HIGH article 18 and a HIGH receipt under a receipt title
    // stay sub candidates.
    const std::vector<ArticleCandidate> cs{cand("article_18_passbook", ArticleLevel::High, 0.9),
                                           cand("article_17_sales_receipt", ArticleLevel::High, 0.9),
                                           cand("article_5_merger", ArticleLevel::Medium, 0.42)};
    for (const auto& c : cases) {
        SpecificAnalyses analyses;
        // A nullopt setter leaves analyses.article5 empty, so the case where the classifier
        // produced nothing is tested too.
        if (c.set) {
            analyses.article5 = Article5Analysis{};
            analyses.article5->is_candidate = true;
            (*c.set)(*analyses.article5);
        }
        ResolveFlags flags = c.flags;
        // Each row turns the receipt title on, so the article 17 receipt candidate could otherwise
        // claim the main slot.
        flags.has_receipt_title = true;
        const Resolution r = resolve(cs, c.amount, flags, analyses);
        EXPECT_EQ(r.main, std::optional<std::size_t>{2}) << c.name;
        EXPECT_EQ(r.subs, (std::vector<std::size_t>{0, 1})) << c.name;
        EXPECT_EQ(r.risk_level, c.risk) << c.name;
        EXPECT_EQ(r.trigger_keys, c.keys) << c.name;
    }
}

// --- the review points ------------------------------------------------------------------------

Strings review_points_of(const std::optional<Article5Analysis>& analysis, const RuleSet& r = rules()) {
    // Builds the same context shape as the resolver uses, with nullptr and empty keys and flags,
    // so only the analysis and the rules matter.
    SpecificAnalyses analyses;
    analyses.article5 = analysis;
    const Strings keys;
    const ResolveFlags flags;
    Strings points;
    article5_review_points({analyses, r, nullptr, keys, flags}, points);
    return points;
}

// This default point and the next are added for every candidate, before any flag-specific point.
constexpr std::string_view COMPANY_LAW_CHECK =
    "会社法第 749 条・753 条・757 条・762 条 等に規定する合併契約・吸収分割契約・新設分割計画に該当するか、"
    "原本でご確認ください。";
constexpr std::string_view FIXED_TAX =
    "第5号文書は 1 通につき 40,000 円。記載金額の有無や合併比率・分割比率に依存しません。";

// The resolution and basic-agreement flags add no point. The body_only flag adds none either. The
// other seven flags add one point each, in a fixed order after the two fixed points.
TEST(Article5ReviewPoints, InOrderWithDefaults) {
    Article5Analysis plain;
    plain.is_candidate = true;
    // Approval resolutions and basic agreements add nothing: they never reach a candidate.
    plain.is_resolution_candidate = plain.is_agreement_only_candidate = true;
    EXPECT_EQ(review_points_of(plain), (Strings{std::string(COMPANY_LAW_CHECK), std::string(FIXED_TAX)}));

    Article5Analysis every_flag;
    every_flag.is_candidate = true;
    every_flag.is_business_transfer_candidate = true;
    every_flag.is_share_transfer_candidate = true;
    every_flag.is_business_alliance_candidate = true;
    every_flag.is_meeting_minutes_candidate = true;
    every_flag.is_article1_overlap_candidate = true;
    every_flag.is_article7_overlap_candidate = true;
    every_flag.is_article15_overlap_candidate = true;
    every_flag.is_body_hit_only_candidate = true;  // a LOW candidate has them too
    EXPECT_EQ(review_points_of(every_flag),
              (Strings{
                  std::string(COMPANY_LAW_CHECK),
                  std::string(FIXED_TAX),
                  "事業譲渡契約書・営業譲渡契約書は第1号文書として課税される可能性があり、第5号文書ではありません。",
                  "株式譲渡契約書・株式交換契約書・株式移転計画書・株式交付計画書は第5号文書ではありません。",
                  "業務提携契約書・アライアンス契約書・経営統合基本契約書は第5号文書ではない可能性があります。",
                  "取締役会議事録・株主総会議事録のみでは合併契約・分割計画の成立を証する文書とは言いがたい場合が"
                  "あります。",
                  "事業譲渡・営業譲渡を含む場合、第1号文書との関係を確認してください。",
                  "基本契約・継続的取引語を含む場合、第7号文書との関係を確認してください。",
                  "債権譲渡を含む場合、第15号文書との関係を確認してください。",
              }));

    Article5Analysis not_candidate = every_flag;
    not_candidate.is_candidate = false;
    EXPECT_TRUE(review_points_of(not_candidate).empty());
    EXPECT_TRUE(review_points_of(std::nullopt).empty());
}

// The rules are appended to the shared YAML. fixed_tax_40000 has no value, so that point is
// dropped instead of restored to its default.
TEST(Article5ReviewPoints, TextsFromTheRules) {
    // A text replaces its default; a key written without a text turns its point off.
    const RuleSet r = rules_of(std::string(RULES) + R"(
  review_points:
    company_law_check: 原本で確認
    fixed_tax_40000:
    article15_overlap: 承継の定めか確認
)");
    Article5Analysis a;
    a.is_candidate = true;
    a.is_article15_overlap_candidate = true;
    EXPECT_EQ(review_points_of(a, r), (Strings{"原本で確認", "承継の定めか確認"}));
}

// --- through the pipeline and on the shipped rules ---------------------------------------------

TEST(Article5Classifier, InThePipeline) {
    // Adds the merger section to the shipped tax rules. A titled merger contract leads with
    // HighRisk and a tax of 40,000, the flat amount the fixed-tax point names.
    const RuleSet r = test::make_rules_with_shipped_tax({{"article5_merger", std::string(RULES)}});
    ReadResult titled;
    titled.file_type = "txt";
    titled.text = "合併契約書\n甲を存続会社、乙を消滅会社とする。合併比率は1対0.5とする。";
    const DeterminationResult merger = determine(titled, r);
    ASSERT_NE(merger.main(), nullptr);
    EXPECT_EQ(merger.main()->article_id, "article_5_merger");
    EXPECT_EQ(merger.risk_level, RiskLevel::HighRisk);
    EXPECT_EQ(merger.estimated_tax, 40000);

    // Merger wording without a merger title: the weak candidate never leads, yet its two review
    // points are added.
    ReadResult untitled;
    untitled.file_type = "txt";
    untitled.text = "合併のお知らせ\n当社を存続会社、株式会社みどり工業を消滅会社として合併いたします。";
    const DeterminationResult notice = determine(untitled, r);
    // With only a Low candidate, nothing leads and the risk is Unknown. The two fixed article 5
    // points are still the last two review points.
    EXPECT_EQ(notice.risk_level, RiskLevel::Unknown);
    const Strings& points = notice.needs_review_points;
    ASSERT_GE(points.size(), 2U);
    EXPECT_EQ(Strings(points.end() - 2, points.end()),
              (Strings{std::string(COMPANY_LAW_CHECK), std::string(FIXED_TAX)}));
}

// The shipped term lists: merger and split documents as companies write them are claimed, the
// look-alikes are not.
TEST(Article5Classifier, ShippedRules) {
    // Sorts each result into three outcomes: no candidate, a Low candidate, or one above Low.
    enum class Want { None, Weak, Leads };
    // Loads the term lists from the shipped rules directory, not the small test lists above.
    const RuleSet shipped = load_rules(test::shipped_rules_dir());
    const struct {
        std::string_view text;
        Want want;
    } cases[] = {
        {"吸収合併契約書\n甲を吸収合併存続会社、乙を吸収合併消滅会社として合併する。", Want::Leads},
        {"新設合併契約書\n甲及び乙は、新設合併により丙を設立し、甲及び乙は新設合併消滅会社として解散する。",
         Want::Leads},
        {"合併契約書\n甲は乙を合併して存続し、乙は解散する。", Want::Leads},
        {"吸収分割契約書\n甲を吸収分割会社、乙を吸収分割承継会社とする。", Want::Leads},
        {"会社分割契約書\n甲は、その営む事業に関して有する権利義務を乙に承継させる。", Want::Leads},
        {"共同新設分割計画書\n甲及び乙は、新設分割により新たに設立する丙に権利義務を承継させる。", Want::Leads},
        {"新設分割計画書\n当社は、新設分割により新設分割設立会社を設立する。", Want::Leads},
        {"合併契約変更契約書\n甲及び乙は、令和7年5月1日付吸収合併契約書の効力発生日を変更する。", Want::Leads},
        {"合併のお知らせ\n当社は、当社を吸収合併存続会社、株式会社みどり工業を吸収合併消滅会社として合併いたします。",
         Want::Weak},
        {"覚書\n甲及び乙は、令和7年5月1日付吸収合併契約書第3条の合併比率を次のとおり変更する。", Want::Weak},
        {"事業譲渡契約書\n甲は、その営む事業を乙に譲渡する。譲渡価額は金30,000,"
         "000円とする。乙は甲の債務を引き受けない。",
         Want::None},
        {"営業譲渡契約書\n甲は乙に対し、甲の営業の全部を譲渡する。", Want::None},
        {"株式交換契約書\n甲を株式交換完全親会社、乙を株式交換完全子会社とする。", Want::None},
        {"株式移転計画書\n当社及び株式会社みどり工業は、共同株式移転により持株会社を設立する。", Want::None},
        {"株式譲渡契約書\n甲は、その保有する乙の発行済株式の全部を丙に譲渡する。", Want::None},
        {"資本業務提携契約書\n甲及び乙は、将来の合併を視野に入れた業務提携を行う。", Want::None},
        {"臨時株主総会議事録\n第1号議案 吸収合併契約承認の件\n当社を吸収合併存続会社とする吸収合併契約を承認した。",
         Want::None},
        {"合併に関する基本合意書\n甲及び乙は、甲を存続会社、乙を消滅会社とする合併について基本的な合意をした。",
         Want::None},
        {"経営統合に関する基本合意書\n甲及び乙は、共同持株会社の設立による経営統合について協議する。", Want::None},
        {"共有物分割契約書\n甲及び乙は、共有する土地を次のとおり分割する。", Want::None},
        {"取引基本契約書\n本契約は、甲乙間の個別契約に共通して適用される。", Want::None},
    };
    for (const auto& c : cases) {
        // Normalizes the text first, because the shipped lists are written to match normalized
        // text and classify_article5 is given it that way here.
        const auto found = classify_article5(normalize(c.text), {}, shipped);
        const Want got = found.candidates.empty()                              ? Want::None
                         : found.candidates.front().level == ArticleLevel::Low ? Want::Weak
                                                                               : Want::Leads;
        EXPECT_EQ(got, c.want) << c.text;
    }
}

}  // namespace
}  // namespace orvanta
