/*
 * Pins the article 15 classifier for assignments of claims and assumptions of debt, and the code
 * that acts on its analysis. classify_article15 runs over short texts against the compact SECTION
 * rule set, and untitled pushes body words past the title area. The tests check score, level,
 * subtype, exclusions, flags, the amount hint, reasons and evidence, and that the rules can rename
 * the candidates. Hand-built Article15Analysis values then go through resolve, for the branch's
 * risk and trigger keys, and through article15_review_points. determine and the shipped rule
 * directory check the whole path.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "app/analysis/normalizer.hpp"
#include "app/articles/article15_classifier.hpp"
#include "app/articles/article_hooks.hpp"
#include "app/decision/conflict_resolver.hpp"
#include "app/pipeline/engine.hpp"
#include "rule_set_builder.hpp"

namespace orvanta {
namespace {

using test::make_rules;
using Strings = std::vector<std::string>;

// 債権目録 is listed both as an assignment term and as a debt-or-claim specific term. That double
// listing lets the asset-transfer title row in KeptOut be kept by a claim word.
constexpr std::string_view SECTION = R"(article15_assignment_assumption:
  assignment_title_terms: [債権譲渡契約書]
  assignment_terms: [譲渡債権, 本件債権, 債権目録, 第三債務者]
  debt_assumption_title_terms: [債務引受契約書]
  debt_assumption_terms: [引受債務, 債務を引き受け, 免責的]
  asset_transfer_strong_terms: [不動産売買]
  debt_or_claim_specific_terms: [債権目録]
  exclusion_terms: [手形, 株式]
  caution_terms: [将来債権]
  party_terms:
    assignor: [譲渡人]
    assignee: [譲受人]
    debtor: [債務者]
    creditor: [債権者]
    assuming_party: [引受人]
)";

// Built once on first use and shared; tests that need other lists build their own RuleSet.
const RuleSet& rules() {
    static const RuleSet r = make_rules({{"article15_assignment_assumption", std::string(SECTION)}});
    return r;
}

// Puts what follows beyond the first 160 characters, where a title would stand.
std::string untitled(std::string_view body) {
    // 覚書 fills the first line, so the title line matches no title term, and the 200 dashes move
    // the body past the title area, so its words count only as body hits.
    return "覚書\n" + std::string(200, '-') + "\n" + std::string(body);
}

// Passes an empty second argument; r defaults to the shared rules().
Classification<Article15Analysis> classify(std::string_view text, const RuleSet& r = rules()) {
    return classify_article15(text, {}, r);
}

// Each row yields one candidate whose score and level the analysis repeats, and whose id follows
// the subtype. A title alone gives 0.7 High and three untitled body hits give 0.4 Medium.
// Performance, factoring, securities and notice wording cut the score. At the same 0.2, the
// performance and notice rows are lifted to Medium while the securities row stays Low. An
// assumption term inside a loan contract scores only 0.093 yet reads Medium.
TEST(Article15Classifier, ScoreAndLevel) {
    struct Case {
        std::string name;
        std::string text;
        double score;
        ArticleLevel level;
        Article15Subtype subtype;
    };
    const auto A = Article15Subtype::Assignment;
    const auto D = Article15Subtype::DebtAssumption;
    const std::vector<Case> cases{
        {"title alone", "債権譲渡契約書\n", 0.7, ArticleLevel::High, A},
        {"title, performance wording", "債権譲渡契約書\n履行を代行", 0.35, ArticleLevel::Medium, A},
        {"title, three body hits, performance", "債権譲渡契約書\n譲渡債権 本件債権 債権目録 履行引受", 0.55,
         ArticleLevel::High, A},
        {"title, factoring", "債権譲渡契約書\nファクタリング", 0.49, ArticleLevel::Medium, A},
        {"three body hits", untitled("譲渡債権 本件債権 債権目録"), 0.4, ArticleLevel::Medium, A},
        {"three body hits, performance: lifted", untitled("譲渡債権 本件債権 債権目録 履行引受"), 0.2,
         ArticleLevel::Medium, A},
        {"three body hits, notice only: lifted", untitled("譲渡債権 本件債権 債権目録 債権譲渡通知書"), 0.2,
         ArticleLevel::Medium, A},
        {"three body hits, securities: not lifted", untitled("譲渡債権 本件債権 債権目録 小切手"), 0.2,
         ArticleLevel::Low, A},
        {"one body hit inside a loan contract: lifted", untitled("金銭消費貸借契約書 引受債務"), 0.093,
         ArticleLevel::Medium, D},
        {"two body hits", untitled("譲渡債権 本件債権"), 0.267, ArticleLevel::Low, A},
        {"equal scores go to the assignment", "債権譲渡契約書 債務引受契約書", 0.7, ArticleLevel::High, A},
        {"the better kind wins", "債務引受契約書\n譲渡債権", 0.7, ArticleLevel::High, D},
    };
    for (const auto& c : cases) {
        const auto found = classify(c.text);
        ASSERT_EQ(found.candidates.size(), 1u) << c.name;
        const Article15Analysis& a = found.analysis;
        EXPECT_TRUE(a.is_candidate) << c.name;
        EXPECT_DOUBLE_EQ(a.score, c.score) << c.name;
        EXPECT_EQ(a.level, c.level) << c.name;
        EXPECT_EQ(a.subtype, c.subtype) << c.name;
        EXPECT_DOUBLE_EQ(found.candidates[0].score, c.score) << c.name;
        EXPECT_EQ(found.candidates[0].level, c.level) << c.name;
        // The expected id is derived from the subtype instead of a column; ids taken from the
        // rules are covered by CandidateIdentityFromTheRules.
        EXPECT_EQ(found.candidates[0].article_id,
                  c.subtype == A ? "article_15_assignment" : "article_15_debt_assumption")
            << c.name;
    }
}

// No section, a section key with a null body, an empty text, and a sale contract with none of the
// terms all give no candidate and record no exclusions.
TEST(Article15Classifier, NothingToClassify) {
    const RuleSet empty = make_rules({});
    const RuleSet null_section =
        make_rules({{"article15_assignment_assumption", "article15_assignment_assumption:\n"}});
    // Pointers let one list mix the local rule sets with the shared rules() without copying any
    // RuleSet.
    for (const auto& [text, r] : std::vector<std::pair<std::string, const RuleSet*>>{
             {"債権譲渡契約書 譲渡債権", &empty},
             {"債権譲渡契約書 譲渡債権", &null_section},
             {"", &rules()},
             {"売買契約書 代金", &rules()},
         }) {
        const auto found = classify(text, *r);
        EXPECT_TRUE(found.candidates.empty()) << text;
        EXPECT_FALSE(found.analysis.is_candidate) << text;
        EXPECT_TRUE(found.analysis.matched_exclusion_terms.empty()) << text;
    }
}

// Documents that share the vocabulary but are not article 15 contracts.
TEST(Article15Classifier, KeptOut) {
    // An asset-transfer word excludes only on the title line, and a claim word overrides it. A
    // securities contract title excludes from anywhere. Guarantee and contract-for-work titles
    // exclude unless an assignment title or assignment wording is present. Notice and performance
    // titles exclude even with matching body words, though the same words below an assignment or
    // assumption title do not.
    struct Case {
        std::string name;
        std::string text;
        bool candidate;
        Strings exclusions;  // checked when no candidate
        // Flags default to false; only the securities, notice and performance rows set one.
        bool securities = false;
        bool notice = false;
        bool performance = false;
    };
    const std::vector<Case> cases{
        {"asset transfer on the title line", "不動産売買契約書\n譲渡債権 本件債権 手形", false, {"不動産売買"}},
        {"asset transfer title kept by a claim word", "不動産売買契約書\n譲渡債権 債権目録", true, {}},
        {"asset word below the title line", "覚書\n不動産売買\n譲渡債権 本件債権", true, {}},
        {"securities contract title anywhere", "債権譲渡契約書\n別添 株式譲渡契約書", false, {"株式"}, true},
        {"guarantee contract title", "保証契約書\n譲渡債権 本件債権 手形", false, {}},
        {"guarantee title beside an assignment title", "債権譲渡契約書\n保証契約書", true, {}},
        {"contract for work without assignment wording",
         "業務委託契約書\n譲渡債権 手形",
         false,
         {"手形", "業務委託契約書"}},
        {"contract for work with assignment wording", "業務委託契約書\n譲渡債権 債権譲渡", true, {}},
        // A notice names the contract it reports: the title decides, not the word 契約.
        {"notice titled as such",
         "令和7年5月16日\n債権譲渡通知書\n債権譲渡契約に基づき 譲渡債権 本件債権 手形",
         false,
         {"手形", "債権譲渡通知書", "債権譲渡通知", "譲渡通知書"},
         false,
         true},
        {"notice mentioned in an assignment contract", "債権譲渡契約書\n債権譲渡通知書の写しを交付する", true, {}},
        {"assumption of performance titled as such",
         "履行引受契約書\n債務を引き受け 引受債務",
         false,
         {"履行引受"},
         false,
         false,
         true},
        {"performance wording in a titled assumption", "債務引受契約書\n履行引受ではない", true, {}},
    };
    for (const auto& c : cases) {
        const auto found = classify(c.text);
        EXPECT_EQ(found.candidates.size(), c.candidate ? 1u : 0u) << c.name;
        EXPECT_EQ(found.analysis.is_candidate, c.candidate) << c.name;
        // Rows kept as candidates stop here. Dropped rows must show their exclusions and exactly
        // the flag that named the exit.
        if (c.candidate) continue;
        EXPECT_EQ(found.analysis.matched_exclusion_terms, c.exclusions) << c.name;
        EXPECT_EQ(found.analysis.is_securities_assignment_candidate, c.securities) << c.name;
        EXPECT_EQ(found.analysis.is_notice_only_candidate, c.notice) << c.name;
        EXPECT_EQ(found.analysis.is_performance_assumption_candidate, c.performance) << c.name;
    }
}

// Seven flags as labels in a fixed order, so one comparison checks that only the listed flags are
// set.
Strings flags_of(const Article15Analysis& a) {
    Strings out;
    if (a.is_performance_assumption_candidate) out.emplace_back("performance");
    if (a.is_securities_assignment_candidate) out.emplace_back("securities");
    if (a.is_notice_only_candidate) out.emplace_back("notice");
    if (a.is_factoring_candidate) out.emplace_back("factoring");
    if (a.is_embedded_clause_candidate) out.emplace_back("embedded");
    if (a.competing_with_article7) out.emplace_back("article7");
    if (a.competing_with_article1_or_13) out.emplace_back("article1_or_13");
    return out;
}

// Each text stays a candidate and raises only the listed flag. The notice flag drops once the
// notice carries agreement wording too. A lease title in an untitled body marks an embedded
// clause, but not under a debt-assumption title. Either a quasi-loan word, a joint guarantor or a
// guarantee contract title marks competition with articles 1 or 13.
TEST(Article15Classifier, Flags) {
    const std::vector<std::pair<std::string, Strings>> cases{
        {"債権譲渡契約書\n", {}},
        {"債権譲渡契約書\n債務の履行を引き受ける", {"performance"}},
        {"債権譲渡契約書\n小切手", {"securities"}},
        {untitled("債権譲渡通知書 譲渡債権"), {"notice"}},
        {untitled("債権譲渡通知書 譲渡債権 合意"), {}},
        {"債権譲渡契約書\nファクタリング", {"factoring"}},
        {untitled("賃貸借契約書 引受債務"), {"embedded"}},
        {"債務引受契約書\n賃貸借契約書", {}},
        {"債権譲渡契約書\n個別契約", {"article7"}},
        {"債権譲渡契約書\n準消費貸借", {"article1_or_13"}},
        {"債権譲渡契約書\n連帯保証人", {"article1_or_13"}},
        {"債権譲渡契約書\n保証契約書", {"article1_or_13"}},
    };
    for (const auto& [text, flags] : cases) {
        const auto found = classify(text);
        ASSERT_TRUE(found.analysis.is_candidate) << text;
        EXPECT_EQ(flags_of(found.analysis), flags) << text;
    }
}

// Each line follows an assignment title. A labelled figure of price, claim or debt amount is
// taken, with commas, full-width digits and a 金 prefix allowed. The first labelled figure wins. A
// unit before 円, or 金 with no label, gives nullopt.
TEST(Article15Classifier, AmountHint) {
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases{
        {"譲渡代金:金1,234,567円", 1234567}, {"引受債務額 ５，０００円", 5000},
        {"債権額：金 12,000 円", 12000},     {"譲渡対象債権額 800,000円 譲渡代金 700,000円", 800000},
        {"譲渡代金 500万円", std::nullopt},  {"金1,000円", std::nullopt},
    };
    for (const auto& [line, want] : cases) {
        EXPECT_EQ(classify("債権譲渡契約書\n" + line).analysis.amount_hint, want) << line;
    }
}

TEST(Article15Classifier, ReasonsEvidenceAndRecordedHits) {
    // One titled text with all four body terms, three parties, a caution term, an exclusion term,
    // an amount and competing wording. The reasons run title, body terms, factoring, article 7,
    // then the amount hint. The evidence keeps the title, only the first three body terms and the
    // amount.
    const auto found = classify(
        "債権譲渡契約書\n譲渡人 譲受人 債務者 譲渡債権 本件債権 債権目録 第三債務者 将来債権 手形\n"
        "譲渡代金:金1,234,567円\n基本契約 ファクタリング");
    ASSERT_EQ(found.candidates.size(), 1u);
    const ArticleCandidate& c = found.candidates[0];
    EXPECT_EQ(c.article_name, "第15号文書：債権譲渡に関する契約書");
    EXPECT_EQ(c.reasons,
              (Strings{"表題：債権譲渡契約書", "本文：譲渡債権, 本件債権, 債権目録, 第三債務者",
                       "ファクタリング契約の可能性", "第7号文書との競合可能性", "契約金額ヒント：1,234,567 円"}));
    EXPECT_EQ(c.evidence, (Strings{"[表題] 債権譲渡契約書", "[本文] 譲渡債権", "[本文] 本件債権", "[本文] 債権目録",
                                   "[契約金額ヒント] 1,234,567 円"}));
    const Article15Analysis& a = found.analysis;
    EXPECT_EQ(a.evidence, c.evidence);
    EXPECT_EQ(a.matched_caution_terms, Strings{"将来債権"});
    // 手形 is recorded as an exclusion, yet the assignment title keeps the document a candidate.
    EXPECT_EQ(a.matched_exclusion_terms, Strings{"手形"});
    // All five roles are listed in rule order, the unmatched ones with empty lists.
    const std::vector<std::pair<std::string, Strings>> parties{
        {"assignor", {"譲渡人"}}, {"assignee", {"譲受人"}}, {"debtor", {"債務者"}},
        {"creditor", {}},         {"assuming_party", {}},
    };
    EXPECT_EQ(a.matched_party_terms, parties);
    EXPECT_TRUE(a.warnings.empty());
    EXPECT_TRUE(a.needs_review_points.empty());
}

TEST(Article15Classifier, CandidateIdentityFromTheRules) {
    // A subtypes map keyed by the default ids replaces article_id and name per subtype; the name
    // left out for the debt assumption keeps its default.
    const RuleSet custom = make_rules({{"article15_assignment_assumption", std::string(SECTION) + R"(
  subtypes:
    article_15_assignment: {article_id: a15a, name: 債権譲渡}
    article_15_debt_assumption: {article_id: a15d}
)"}});
    const auto assignment = classify("債権譲渡契約書", custom);
    EXPECT_EQ(assignment.candidates.at(0).article_id, "a15a");
    EXPECT_EQ(assignment.candidates.at(0).article_name, "債権譲渡");
    const auto assumption = classify("債務引受契約書", custom);
    // The analysis carries the same id and name as the candidate would.
    EXPECT_EQ(assumption.analysis.article_id, "a15d");
    EXPECT_EQ(assumption.analysis.article_name, "第15号文書：債務引受に関する契約書");
}

// A High assignment candidate with score 0.8, used as the single candidate in the resolver tests.
ArticleCandidate art15(ArticleLevel level = ArticleLevel::High) {
    ArticleCandidate c;
    c.article_id = "article_15_assignment";
    c.level = level;
    c.score = 0.8;
    return c;
}

// Wraps a value as the primary amount, with the status defaulting to Known.
std::optional<AmountCandidate> amount(std::int64_t value, AmountStatus status = AmountStatus::Known) {
    AmountCandidate a;
    a.value = value;
    a.amount_status = status;
    return a;
}

// Each flag gives Caution and its own key even when the amount alone would be Safe, as in the
// performance row with 9999 and the articles 1 or 13 row with 5000. When article 7 and articles 1
// or 13 are both set, the article 7 key wins. With no flag the amount decides: 9999 is Safe,
// exactly 10,000 is HighRisk, and a missing amount or one needing review is Caution. The
// electronic-only flag then turns 10,000 into Safe.
TEST(Article15Classifier, ResolverBranch) {
    struct Case {
        std::string name;
        std::function<void(Article15Analysis&)> set;
        std::optional<AmountCandidate> primary;
        RiskLevel risk;
        Strings keys;
        ResolveFlags flags = {};
    };
    // Leaves every flag false, so the amount alone decides.
    const auto none = [](Article15Analysis&) {};
    const std::vector<Case> cases{
        {"performance",
         [](auto& a) { a.is_performance_assumption_candidate = true; },
         amount(9999),
         RiskLevel::Caution,
         {"article15_performance_assumption"}},
        {"securities",
         [](auto& a) { a.is_securities_assignment_candidate = true; },
         std::nullopt,
         RiskLevel::Caution,
         {"article15_securities_assignment"}},
        {"notice only",
         [](auto& a) { a.is_notice_only_candidate = true; },
         amount(50000),
         RiskLevel::Caution,
         {"article15_notice_only"}},
        {"factoring",
         [](auto& a) { a.is_factoring_candidate = true; },
         amount(50000),
         RiskLevel::Caution,
         {"article15_factoring"}},
        {"embedded",
         [](auto& a) { a.is_embedded_clause_candidate = true; },
         amount(50000),
         RiskLevel::Caution,
         {"article15_embedded_clause"}},
        {"article 7",
         [](auto& a) { a.competing_with_article7 = true; },
         amount(50000),
         RiskLevel::Caution,
         {"article15_competing_with_article7"}},
        {"article 7 before articles 1 or 13",
         [](auto& a) {
             a.competing_with_article1_or_13 = true;
             a.competing_with_article7 = true;
         },
         amount(50000),
         RiskLevel::Caution,
         {"article15_competing_with_article7"}},
        {"articles 1 or 13",
         [](auto& a) { a.competing_with_article1_or_13 = true; },
         amount(5000),
         RiskLevel::Caution,
         {"article15_competing_with_article1_or_13"}},
        {"one yen below 10,000", none, amount(9999), RiskLevel::Safe, {"article15_under_10000"}},
        {"exactly 10,000", none, amount(10000), RiskLevel::HighRisk, {}},
        {"no amount", none, std::nullopt, RiskLevel::Caution, {"article15_unknown_amount"}},
        {"an amount to review is not known",
         none,
         amount(5000, AmountStatus::NeedsReview),
         RiskLevel::Caution,
         {"article15_unknown_amount"}},
        {"then the cross-cutting adjustment",
         none,
         amount(10000),
         RiskLevel::Safe,
         {"electronic_contract_only"},
         {.has_electronic_only = true}},
    };
    for (const auto& c : cases) {
        SpecificAnalyses analyses;
        analyses.article15 = Article15Analysis{};
        c.set(*analyses.article15);
        const std::vector<ArticleCandidate> cs{art15()};
        // analyses is passed to resolve, so the flags set in this row reach the branch.
        const Resolution r = resolve(cs, c.primary, c.flags, analyses);
        EXPECT_EQ(r.main, std::optional<std::size_t>{0}) << c.name;
        EXPECT_EQ(r.risk_level, c.risk) << c.name;
        EXPECT_EQ(r.trigger_keys, c.keys) << c.name;
    }
}

TEST(Article15Classifier, ResolverBranchGates) {
    // Without an analysis every flag reads as false.
    const std::vector<ArticleCandidate> alone{art15()};
    // With no analyses passed, the flags read as false and the known 20,000 gives HighRisk.
    EXPECT_EQ(resolve(alone, amount(20000)).risk_level, RiskLevel::HighRisk);

    // A LOW candidate does not open the branch.
    const std::vector<ArticleCandidate> low{art15(ArticleLevel::Low)};
    // The only key is all_candidates_low, so no article 15 key is reported.
    EXPECT_EQ(resolve(low, amount(20000)).trigger_keys, Strings{"all_candidates_low"});

    // An assignment titled 領収書 with a MEDIUM receipt candidate goes to the receipt branch.
    ArticleCandidate receipt;
    receipt.article_id = "article_17_non_sales_receipt";
    receipt.level = ArticleLevel::Medium;
    const std::vector<ArticleCandidate> titled_receipt{art15(), receipt};
    SpecificAnalyses analyses;
    analyses.article15 = Article15Analysis{};
    const Resolution r = resolve(titled_receipt, amount(5000), {.has_receipt_title = true}, analyses);
    // Index 1, the receipt candidate, becomes main, and the 5000 amount adds no under-10,000 key,
    // so the article 15 branch was not taken.
    EXPECT_EQ(r.main, std::optional<std::size_t>{1});
    EXPECT_TRUE(std::find(r.trigger_keys.begin(), r.trigger_keys.end(), "article15_under_10000") ==
                r.trigger_keys.end());
}

// Runs only the article 15 review block, with no trigger keys and default flags, so the result
// shows what the analysis and the rule texts alone add.
Strings review_points_of(const std::optional<Article15Analysis>& analysis, const RuleSet& r = rules()) {
    SpecificAnalyses analyses;
    analyses.article15 = analysis;
    const Strings keys;
    const ResolveFlags flags;
    Strings points;
    article15_review_points({analyses, r, nullptr, keys, flags}, points);
    return points;
}

// An assignment gets its three-party point alone. A debt assumption gets its own three-party
// point, followed by one point per flag in the order performance, securities, notice, factoring,
// article 7, articles 1 or 13.
TEST(Article15Classifier, ReviewPoints) {
    Article15Analysis assignment;
    assignment.is_candidate = true;
    assignment.subtype = Article15Subtype::Assignment;
    EXPECT_EQ(review_points_of(assignment),
              Strings{"債権譲渡の場合、譲渡人・譲受人・債務者の関係を確認してください。"});

    Article15Analysis every_flag;
    every_flag.is_candidate = true;
    every_flag.subtype = Article15Subtype::DebtAssumption;
    every_flag.is_performance_assumption_candidate = true;
    every_flag.is_securities_assignment_candidate = true;
    every_flag.is_notice_only_candidate = true;
    every_flag.is_factoring_candidate = true;
    every_flag.is_embedded_clause_candidate = true;  // no point of its own
    every_flag.competing_with_article7 = true;
    every_flag.competing_with_article1_or_13 = true;
    EXPECT_EQ(review_points_of(every_flag),
              (Strings{
                  "債務引受の場合、債権者・債務者・引受人の関係を確認してください。",
                  "債務の履行引受けにすぎない場合、第15号文書に該当しない可能性があります。",
                  "有価証券・株式・手形・小切手の譲渡ではないか確認してください。",
                  "債権譲渡通知書のみで、契約の成立を証する文書ではない可能性がある場合は要確認です。",
                  "ファクタリング契約は契約類型により扱いが異なります。債権譲渡型か否かを確認してください。",
                  "継続的な債権譲渡契約の場合、第7号文書（継続的取引基本契約）との関係を確認してください。",
                  "債務承認弁済契約、準消費貸借、保証契約との関係を確認してください。",
              }));

    // Texts from the rules replace the defaults, key by key.
    const RuleSet custom = make_rules({{"article15_assignment_assumption", std::string(SECTION) + R"(
  review_points:
    three_party_assignment: 三者の関係を確認
)"}});
    // Only the assignment's three-party text is replaced.
    EXPECT_EQ(review_points_of(assignment, custom), Strings{"三者の関係を確認"});

    Article15Analysis not_candidate = every_flag;
    not_candidate.is_candidate = false;
    // Clearing is_candidate silences every point even with all flags set, and an absent analysis
    // adds nothing.
    EXPECT_TRUE(review_points_of(not_candidate).empty());
    EXPECT_TRUE(review_points_of(std::nullopt).empty());
}

// Through the whole pipeline: the classifier runs, its branch decides, its review points follow.
TEST(Article15Classifier, InThePipeline) {
    ReadResult titled;
    titled.file_type = "txt";
    // With the title and 9,999 yen, the assignment becomes main and is judged Safe, and only the
    // three-party point follows.
    titled.text = "債権譲渡契約書\n譲渡債権の額 金9,999円";
    const DeterminationResult small = determine(titled, rules());
    ASSERT_NE(small.main(), nullptr);
    EXPECT_EQ(small.main()->article_id, "article_15_assignment");
    EXPECT_EQ(small.risk_level, RiskLevel::Safe);
    EXPECT_EQ(small.needs_review_points, Strings{"債権譲渡の場合、譲渡人・譲受人・債務者の関係を確認してください。"});

    // A LOW candidate: the branch is not entered, the review points are still added.
    ReadResult low;
    low.file_type = "txt";
    // This is the 0.2 Low securities case from ScoreAndLevel. The risk stays Unknown, and the
    // securities point still follows the three-party point.
    low.text = untitled("譲渡債権 本件債権 債権目録 小切手 金20,000円");
    const DeterminationResult r = determine(low, rules());
    EXPECT_EQ(r.risk_level, RiskLevel::Unknown);
    EXPECT_EQ(r.needs_review_points, (Strings{"債権譲渡の場合、譲渡人・譲受人・債務者の関係を確認してください。",
                                              "有価証券・株式・手形・小切手の譲渡ではないか確認してください。"}));
}

// The shipped term lists: real wording is claimed, ordinary contracts and look-alikes are not.
TEST(Article15Classifier, ShippedRules) {
    // Each row gives the expected article id, or an empty string when no candidate may appear.
    // Clauses forbidding assignment, set-off, business transfer, notices, assumption of
    // performance, share transfer and joint guarantee all stay out.
    const RuleSet shipped = load_rules(test::shipped_rules_dir());
    const std::vector<std::pair<std::string, std::string>> cases{
        {"債権譲渡契約書\n甲は、乙に対し、甲が丙に対して有する売掛債権（以下「本件債権」という。）を譲渡し、乙はこれを"
         "譲り受ける。",
         "article_15_assignment"},
        {"売掛債権売買契約書\n甲は乙に対し、別紙債権目録記載の債権を売り渡す。", "article_15_assignment"},
        {"覚書\n甲は、乙に対し、別紙債権目録記載の債権（以下「本件債権」という。）を譲渡する。甲は、確定日付のある証書"
         "により第三債務者に通知する。",
         "article_15_assignment"},
        {"免責的債務引受契約書\n丙は、乙が甲に対して負担する債務を免責的に引き受ける。", "article_15_debt_assumption"},
        {"併存的債務引受に関する覚書\n丙は、乙の甲に対する債務を併存的に引き受ける。", "article_15_debt_assumption"},
        {"業務委託契約書\n乙は、甲の事前の書面による承諾を得ないで、本契約に基づく委託料債権を第三者に譲渡してはならな"
         "い。"
         "（債権譲渡の禁止）乙が債権の譲渡をしたときは、甲は本契約を解除できる。",
         ""},
        {"工事請負契約書\n甲及び乙は、相手方の承諾を得ないで、本契約上の地位又は本契約から生じる権利義務を第三者に譲渡"
         "し、又は担保に供してはならない。",
         ""},
        {"売買基本契約書\n甲は、乙に対する売掛債権と乙の甲に対する債権とを対当額で相殺することができる。", ""},
        {"金銭消費貸借契約書\n貸主は、本契約に基づく債権を第三者に譲渡することができる。", ""},
        {"事業譲渡契約書\n譲受人は、別紙記載の債務を引き受ける。本件事業に係る売掛債権は譲受人に移転する。", ""},
        {"令和7年5月16日\n株式会社三葉電装 御中\n債権譲渡通知書\n当社は、令和7年4月25日付債権譲渡契約に基づき、下記の"
         "譲渡債権を譲渡しましたので、確定日付のある証書により通知いたします。",
         ""},
        {"履行引受契約書\n乙は、甲が債権者に対して負担する債務を甲に代わって弁済することを甲に対して約する。", ""},
        {"株式譲渡契約書\n甲は乙に対し、その保有する株式を譲渡する。", ""},
        {"連帯保証契約書\n保証人は、債務者が債権者に対して負担する債務を連帯して保証する。", ""},
    };
    for (const auto& [text, want] : cases) {
        // Texts go through normalize before classification here, unlike the tests that use the
        // small rule set.
        const auto found = classify_article15(normalize(text), {}, shipped);
        const std::string got = found.candidates.empty() ? "" : found.candidates[0].article_id;
        EXPECT_EQ(got, want) << text;
        if (!want.empty()) {
            // Every row expected to yield a candidate must also reach at least Medium.
            EXPECT_NE(found.candidates[0].level, ArticleLevel::Low) << text;
        }
    }
}

// An assignment contract named below the title line is cited, not the document's title; a title
// typed with blanks between its characters is one.
TEST(Article15Classifier, OnlyTheTitleLineHoldsTitleTerms) {
    // The assignment title sits on the second line under a receipt title, so nothing is claimed.
    EXPECT_TRUE(classify("領収書\n債権譲渡契約書に基づく譲渡代金として").candidates.empty());
    // Blanks between the characters are dropped, and the title is recorded in its listed spelling.
    const auto spaced = classify("債 権 譲 渡 契 約 書\n譲渡人は譲受人に対し本件債権を譲渡する。");
    ASSERT_EQ(spaced.candidates.size(), 1U);
    EXPECT_EQ(spaced.analysis.matched_title_terms, Strings{"債権譲渡契約書"});
}

}  // namespace
}  // namespace orvanta
