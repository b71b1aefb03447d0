/*
 * Checks the passbook (article 18) classifier and the resolver and review-point steps that read
 * its analysis. Each classifier test builds a RuleSet from inline YAML through rules_of, or from
 * the shipped rule file. It runs text through classify_article18 via the classify wrapper and
 * compares the candidate, the Article18Analysis record, or its flags rendered as names by
 * flags_of. The resolver and review-point tests skip classification: they build analyses by hand
 * with analysis_with and pass them in through with_article18. Every table row carries a name or
 * text that is streamed into each assertion, so a failure names its row.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/articles/article18_classifier.hpp"
#include "app/articles/article_hooks.hpp"
#include "app/articles/specific_articles.hpp"
#include "app/decision/conflict_resolver.hpp"
#include "rule_set_builder.hpp"
#include "test_support.hpp"

namespace orvanta {
namespace {

using Strings = std::vector<std::string>;
using test::cand;

// One or two terms per list, none containing another, so each case shows exactly what it hits.
constexpr std::string_view RULES = R"(
article18_passbook:
  title_terms: [普通預金通帳, 総合口座通帳]
  electronic_passbook_title_terms: [Web通帳]
  body_terms: [お預り金額, 差引残高, 通帳記入, お届け印]
  institution_terms: [銀行, 信用金庫, 労働金庫]
  caution_terms: [冊目]
  exclusion_terms: [残高証明, 明細]
  certificate_strong_terms: [預金証書]
  balance_certificate_strong_terms: [残高証明書]
  statement_strong_terms: [取引明細書]
  article14_overlap_terms: [寄託契約]
  article17_overlap_terms: [領収書]
  electronic_passbook_terms: [通帳レス]
  receipt_overlap_body_terms: [正に受領]
)";

// Puts the given YAML under the article18_passbook key; the NothingToClassify rows expect an empty
// string here to behave as if the section were absent.
RuleSet rules_of(std::string_view yaml) {
    return test::make_rules({{"article18_passbook", yaml}});
}

const RuleSet& rules() {
    // A function-local static, so the shared RULES text is parsed once on first use and, being
    // const, no test can change it for another.
    static const RuleSet r = rules_of(RULES);
    return r;
}

Classification<Article18Analysis> classify(std::string_view text, const RuleSet& r = rules()) {
    // Passes an empty second argument, so rows vary only the text and, where a test supplies one,
    // the RuleSet.
    return classify_article18(text, {}, r);
}

// The expected scores fit these pieces: 0.7 for a passbook title, 0.49 for an electronic title,
// 0.4 scaled by body hits up to three (0.133, 0.267, 0.4), 0.1 for an institution, and one
// multiplication by 0.6 when any flag is raised. For example, a title and a statement word give
// 0.7 × 0.6 = 0.42. Without an institution nothing is capped: (0.7 + 0.4) × 0.6 = 0.66. With one,
// 1.2 is capped to 1.0 first, giving 0.6.
TEST(Article18Classifier, ScoreAndLevel) {
    const struct {
        std::string_view name;
        std::string_view text;
        double score;
        ArticleLevel level;
    } cases[] = {
        {"passbook title", "普通預金通帳", 0.7, ArticleLevel::High},
        {"passbook title and an institution", "普通預金通帳\n銀行", 0.8, ArticleLevel::High},
        {"passbook title and a statement word", "普通預金通帳\n取引明細書", 0.42, ArticleLevel::Medium},
        {"passbook title, three body hits, a flag", "普通預金通帳\nお預り金額 差引残高 通帳記入 取引明細書", 0.66,
         ArticleLevel::High},
        {"the institution cap comes before the dampening", "普通預金通帳\n銀行 お預り金額 差引残高 通帳記入 通帳レス",
         0.6, ArticleLevel::High},
        {"electronic title alone: lifted", "Web通帳", 0.294, ArticleLevel::Medium},
        {"electronic title and an institution", "Web通帳\n銀行", 0.354, ArticleLevel::Medium},
        {"electronic title, three body hits, an institution", "Web通帳\n銀行 お預り金額 差引残高 通帳記入", 0.594,
         ArticleLevel::High},
        {"two body hits and an institution", "ご案内\n銀行 お預り金額 差引残高", 0.367, ArticleLevel::Medium},
        {"three body hits", "ご案内\nお預り金額 差引残高 通帳記入", 0.4, ArticleLevel::Medium},
        {"four body hits count as three", "ご案内\nお預り金額 差引残高 通帳記入 お届け印", 0.4, ArticleLevel::Medium},
        {"one body hit", "ご案内\nお預り金額", 0.133, ArticleLevel::Low},
        {"a deposit certificate word lifts nothing", "ご案内\nお預り金額 預金証書", 0.08, ArticleLevel::Low},
        {"a balance certificate word lifts", "ご案内\nお預り金額 残高証明書", 0.08, ArticleLevel::Medium},
        {"a statement word lifts", "ご案内\nお預り金額 取引明細書", 0.08, ArticleLevel::Medium},
        {"a money deposit word lifts", "ご案内\nお預り金額 寄託契約", 0.08, ArticleLevel::Medium},
        {"a receipt word lifts", "ご案内\nお預り金額 領収書", 0.08, ArticleLevel::Medium},
        {"receipt language lifts", "ご案内\nお預り金額 正に受領", 0.08, ArticleLevel::Medium},
        {"electronic wording lifts", "ご案内\nお預り金額 通帳レス", 0.08, ArticleLevel::Medium},
        {"several flags dampen once", "ご案内\nお預り金額 差引残高 通帳記入 通帳レス 領収書 預金証書", 0.24,
         ArticleLevel::Medium},
    };
    // Level is not read from score alone. The flagged rows at 0.08 are Medium except the
    // deposit-certificate one, and the electronic title alone is Medium at 0.294. A single body
    // hit at 0.133 stays Low, 0.42 is Medium, and 0.594 is High.
    for (const auto& c : cases) {
        const auto found = classify(c.text);
        // ASSERT_EQ returns from the whole test, so a row that yields no single candidate also
        // skips every row after it.
        ASSERT_EQ(found.candidates.size(), 1U) << c.name;
        const ArticleCandidate& cand = found.candidates.front();
        EXPECT_EQ(cand.article_id, "article_18_passbook") << c.name;
        EXPECT_EQ(cand.article_name, "第18号文書：預貯金通帳等") << c.name;
        // EXPECT_DOUBLE_EQ allows only a few units in the last place, so values such as 0.294 must
        // come out of the classifier's arithmetic almost exactly.
        EXPECT_DOUBLE_EQ(cand.score, c.score) << c.name;
        EXPECT_EQ(cand.level, c.level) << c.name;
        // The candidate and the analysis record must agree, so score and level are checked on
        // both.
        EXPECT_TRUE(found.analysis.is_candidate) << c.name;
        EXPECT_DOUBLE_EQ(found.analysis.score, c.score) << c.name;
        EXPECT_EQ(found.analysis.level, c.level) << c.name;
    }
}

// Absent rules and empty text give nothing and leave the analysis at its defaults.
TEST(Article18Classifier, NothingToClassify) {
    // The rules column walks through the forms a missing section can take: no section, an empty
    // map, a YAML null, and a section whose only lists are null or empty. Each must act like
    // having no rules at all.
    const struct {
        std::string_view name;
        std::string_view text;
        std::string_view rules;
    } cases[] = {
        {"empty text", "", RULES},
        {"no section", "普通預金通帳\nお預り金額", ""},
        {"empty section", "普通預金通帳\nお預り金額", "article18_passbook: {}\n"},
        {"null section", "普通預金通帳\nお預り金額", "article18_passbook:\n"},
        {"null and empty lists", "普通預金通帳\nお預り金額", "article18_passbook:\n  title_terms:\n  body_terms: []\n"},
    };
    for (const auto& c : cases) {
        const auto found = classify(c.text, rules_of(c.rules));
        EXPECT_TRUE(found.candidates.empty()) << c.name;
        const Article18Analysis& a = found.analysis;
        EXPECT_FALSE(a.is_candidate) << c.name;
        // An exact compare with 0.0 is fine because the score is expected to stay at its default,
        // not be computed.
        EXPECT_EQ(a.score, 0.0) << c.name;
        EXPECT_EQ(a.level, ArticleLevel::Low) << c.name;
        EXPECT_TRUE(a.article_id.empty() && a.article_name.empty() && a.matched_title_terms.empty() &&
                    a.matched_exclusion_terms.empty() && a.evidence.empty())
            << c.name;
    }
}

// Lists the eight boolean flags as names in this fixed order. A vector compare therefore checks
// which flags are set, that no other flag is set, and that the expected lists use this order.
Strings flags_of(const Article18Analysis& a) {
    Strings out;
    if (a.is_financial_institution_like) out.emplace_back("institution");
    if (a.is_electronic_passbook_candidate) out.emplace_back("electronic");
    if (a.is_balance_certificate_candidate) out.emplace_back("balance");
    if (a.is_statement_candidate) out.emplace_back("statement");
    if (a.is_certificate_overlap_candidate) out.emplace_back("certificate");
    if (a.is_article14_overlap_candidate) out.emplace_back("article14");
    if (a.is_article17_overlap_candidate) out.emplace_back("article17");
    if (a.has_receipt_language) out.emplace_back("receipt_language");
    return out;
}

// Passbook titles count only on the title line; a look-alike named there without one is no passbook.
TEST(Article18Classifier, TitleLine) {
    // A look-alike on the title line ends classification with only its own flag. In the receipt
    // row, for instance, the body holds the money deposit word, yet only article17 is raised. When
    // several look-alike words share the title line, the certificate check wins over balance and
    // statement, and money deposit wins over receipt. Without a passbook title, a text with no
    // body hit ends before any flag is set, so the institution in that row raises nothing.
    const struct {
        std::string_view name;
        std::string_view text;
        bool candidate;
        Strings flags;
        // matched_exclusion_terms lists exclusion-list hits in rule order. A strong term is added
        // only when it ended classification. The certificate-exit row lists two list hits plus the
        // certificate word but not the other strong words, and the kept passbook rows add no
        // strong term.
        Strings exclusions;
    } cases[] = {
        {"a deposit certificate", "定期預金証書\n普通預金通帳 お預り金額", false, {"certificate"}, {"預金証書"}},
        {"a balance certificate naming a passbook below",
         "残高証明書\n普通預金通帳 お預り金額 差引残高",
         false,
         {"balance"},
         {"残高証明", "残高証明書"}},
        {"a statement", "取引明細書\nお預り金額 差引残高", false, {"statement"}, {"明細", "取引明細書"}},
        {"the certificate exit comes first",
         "預金証書 残高証明書 取引明細書\nお預り金額",
         false,
         {"certificate"},
         {"残高証明", "明細", "預金証書"}},
        {"a passbook title below the title line", "ご案内\n普通預金通帳", false, {}, {}},
        {"no body hit comes before the money deposit exit", "寄託契約書\n銀行", false, {}, {}},
        {"a money deposit contract", "金銭寄託契約書\nお預り金額", false, {"article14"}, {}},
        {"a receipt", "領収書\nお預り金額 寄託契約", false, {"article17"}, {}},
        {"the money deposit exit comes first", "寄託契約 領収書\nお預り金額", false, {"article14"}, {}},
        {"a passbook title keeps a certificate word", "普通預金通帳（預金証書併用）", true, {"certificate"}, {}},
        {"an electronic title keeps a statement word",
         "Web通帳 取引明細書",
         true,
         {"electronic", "statement"},
         {"明細"}},
        {"a passbook title keeps a receipt word", "総合口座通帳 領収書", true, {"article17"}, {}},
        {"blank and page lines before the title", "\n  \n--- ページ 1 ---\n  普通預金通帳  \n", true, {}, {}},
        {"a spaced title after a sheet line", "--- シート: Sheet1 ---\n普 通 預 金 通 帳\n", true, {}, {}},
    };
    // The last two rows show how the title line is found: leading blank lines and page or sheet
    // marker lines are skipped, surrounding spaces are trimmed, and spaces inside the title are
    // ignored.
    for (const auto& c : cases) {
        const auto found = classify(c.text);
        // A rejected look-alike still leaves its flag in the analysis, so flags are checked
        // whether or not a candidate results.
        EXPECT_EQ(found.candidates.size(), c.candidate ? 1U : 0U) << c.name;
        EXPECT_EQ(found.analysis.is_candidate, c.candidate) << c.name;
        EXPECT_EQ(flags_of(found.analysis), c.flags) << c.name;
        EXPECT_EQ(found.analysis.matched_exclusion_terms, c.exclusions) << c.name;
    }
}

// Each row keeps a passbook or electronic title so the analysis is a candidate. Each flag then
// comes from its term on any line. An electronic title raises the electronic flag by itself.
TEST(Article18Classifier, FlagsFromTheWholeText) {
    const struct {
        std::string_view text;
        Strings flags;
    } cases[] = {
        {"普通預金通帳\n", {}},
        {"普通預金通帳\n労働金庫", {"institution"}},
        {"Web通帳", {"electronic"}},
        {"普通預金通帳\n通帳レス", {"electronic"}},
        {"普通預金通帳\n残高証明書", {"balance"}},
        {"普通預金通帳\n取引明細書", {"statement"}},
        {"普通預金通帳\n預金証書", {"certificate"}},
        {"普通預金通帳\n寄託契約", {"article14"}},
        {"普通預金通帳\n領収書", {"article17"}},
        {"普通預金通帳\n正に受領", {"receipt_language"}},
    };
    for (const auto& c : cases) {
        const auto found = classify(c.text);
        ASSERT_TRUE(found.analysis.is_candidate) << c.text;
        EXPECT_EQ(flags_of(found.analysis), c.flags) << c.text;
    }
}

TEST(Article18Classifier, ReasonsEvidenceAndRecord) {
    // These rules add overlapping terms such as 預金通帳, which appears in the text only inside
    // 普通預金通帳. Matches are therefore counted per term, not per position in the text.
    const RuleSet r = rules_of(R"(
article18_passbook:
  title_terms: [普通預金通帳, 預金通帳, 総合口座通帳]
  electronic_passbook_title_terms: [Web通帳, アプリ通帳]
  body_terms: [お預り金額, お支払金額, 差引残高, 通帳記入, 未記帳, 合計記帳, お届け印, この通帳]
  institution_terms: [銀行, 信用金庫, 労働金庫, ゆうちょ]
  caution_terms: [冊目, 再発行]
  exclusion_terms: [残高証明, 取引明細]
  certificate_strong_terms: [預金証書]
  balance_certificate_strong_terms: [残高証明書]
  statement_strong_terms: [取引明細書]
  article14_overlap_terms: [寄託契約]
  article17_overlap_terms: [領収書]
  electronic_passbook_terms: [通帳レス]
  receipt_overlap_body_terms: [正に受領]
)");
    const std::string text =
        "普通預金通帳・総合口座通帳（Web通帳 アプリ通帳 併用）\n"
        "お預り金額 お支払金額 差引残高 通帳記入 未記帳 合計記帳 お届け印 この通帳\n"
        "銀行 信用金庫 労働金庫 ゆうちょ 2冊目 再発行\n"
        "預金証書 残高証明書 取引明細書 寄託契約 領収書 通帳レス 正に受領";
    const auto found = classify(text, r);
    ASSERT_EQ(found.candidates.size(), 1U);
    const ArticleCandidate& c = found.candidates.front();
    // The body reason names only six of the eight matched body terms, and the institution reason
    // three of the four. Caution terms are recorded but give no reason line. Flag reasons follow
    // the order electronic, balance, statement, certificate, money deposit, receipt wording,
    // receipt language.
    EXPECT_EQ(c.reasons, (Strings{
                             "表題:普通預金通帳, 預金通帳, 総合口座通帳",
                             "電子通帳表題:Web通帳, アプリ通帳",
                             "通帳文言:お預り金額, お支払金額, 差引残高, 通帳記入, 未記帳, 合計記帳",
                             "金融機関:銀行, 信用金庫, 労働金庫",
                             "電子通帳・Web通帳の可能性(紙の通帳原本作成・交付要確認)",
                             "残高証明書の可能性(第18号該当しない可能性)",
                             "取引明細書の可能性(第18号該当しない可能性)",
                             "預金証書の可能性(第8号文書との関係要確認)",
                             "金銭寄託契約書(第14号文書との関係要確認)",
                             "領収書系(第17号文書との関係要確認)",
                             "受領・領収文言検出(第17号文書との関係要確認)",
                         }));
    // Evidence is shorter still: two title terms, one electronic title, three body terms, and two
    // institutions joined on one line. Of the flags, only the electronic and receipt-language ones
    // get an evidence line.
    const Strings evidence{
        "[表題] 普通預金通帳",
        "[表題] 預金通帳",
        "[電子通帳表題] Web通帳",
        "[通帳文言] お預り金額",
        "[通帳文言] お支払金額",
        "[通帳文言] 差引残高",
        "[金融機関] 銀行, 信用金庫",
        "[電子通帳] 紙の通帳原本の作成・交付有無を要確認",
        "[受領文言] 第17号文書との関係要確認",
    };
    EXPECT_EQ(c.evidence, evidence);

    const Article18Analysis& a = found.analysis;
    EXPECT_EQ(a.evidence, evidence);
    // Electronic titles are appended after the ordinary passbook titles in the same matched list.
    EXPECT_EQ(a.matched_title_terms, (Strings{"普通預金通帳", "預金通帳", "総合口座通帳", "Web通帳", "アプリ通帳"}));
    EXPECT_EQ(a.matched_body_terms.size(), 8U);
    EXPECT_EQ(a.matched_institution_terms, (Strings{"銀行", "信用金庫", "労働金庫", "ゆうちょ"}));
    EXPECT_EQ(a.matched_caution_terms, (Strings{"冊目", "再発行"}));
    EXPECT_EQ(a.matched_exclusion_terms, (Strings{"残高証明", "取引明細"}));
    // The classifier leaves warnings and review points empty even with every flag raised. The
    // review-point texts come from article18_review_points, tested below.
    EXPECT_TRUE(a.warnings.empty() && a.needs_review_points.empty());
    // 0.7 + 0.4 + 0.1 is capped at 1.0, then dampened once.
    EXPECT_DOUBLE_EQ(a.score, 0.6);

    // Without hits of its kind a reason or an evidence line is left out.
    const auto bare = classify("Web通帳", r);
    // at(0) throws instead of reading past the end if the bare electronic title were to yield no
    // candidate.
    EXPECT_EQ(bare.candidates.at(0).reasons,
              (Strings{"電子通帳表題:Web通帳", "電子通帳・Web通帳の可能性(紙の通帳原本作成・交付要確認)"}));
    EXPECT_EQ(bare.analysis.evidence,
              (Strings{"[電子通帳表題] Web通帳", "[電子通帳] 紙の通帳原本の作成・交付有無を要確認"}));
}

TEST(Article18Classifier, SingleValuesFromTheRules) {
    // The rules mix good and bad single values: a valid high threshold, a non-numeric medium one,
    // a custom article_id and a null name. The run must still produce a candidate, using the
    // custom id and an empty name.
    const RuleSet r = rules_of(R"(
article18_passbook:
  title_terms: [普通預金通帳]
  thresholds: {high: 0.8, medium: bad}
  article_id: passbook_custom
  name:
)");
    const auto found = classify("普通預金通帳", r);
    ASSERT_EQ(found.candidates.size(), 1U);
    EXPECT_EQ(found.candidates.front().article_id, "passbook_custom");
    EXPECT_EQ(found.candidates.front().article_name, "");
    EXPECT_EQ(found.candidates.front().level, ArticleLevel::Medium);  // 0.7 is below the high of 0.8
}

// The shipped rule file on the documents it must take and the look-alikes it must leave.
TEST(Article18Classifier, ShippedRules) {
    // Reads the rule file that ships with the application, so edits to that file can change the
    // outcome of these rows.
    const RuleSet shipped =
        test::make_rules({{"article18_passbook", test::shipped_rule_text("21_article18_passbook.yaml")}});
    const struct {
        std::string_view text;
        std::optional<ArticleLevel> level;  // nullopt: no candidate
        Strings flags;
    } cases[] = {
        {"普通預金通帳\n株式会社あおば銀行 本町支店\n取引日 摘要 お支払金額 お預り金額 差引残高",
         ArticleLevel::High,
         {"institution"}},
        {"総合口座通帳\nあおば銀行", ArticleLevel::High, {"institution"}},
        {"定期預金通帳\nこの通帳は大切に保管してください", ArticleLevel::High, {}},
        {"積立預金通帳\n", ArticleLevel::High, {}},
        {"通常貯金通帳\nゆうちょ銀行", ArticleLevel::High, {"institution"}},
        {"普通預金通帳（2冊目）\n前通帳より繰越", ArticleLevel::High, {}},
        // A cover that names the bank first still reads as a passbook from its notes.
        {"株式会社あおば銀行\n普通預金通帳\nこの通帳は大切に保管してください。お届け印",
         ArticleLevel::Medium,
         {"institution"}},
        {"Web通帳のご利用について\nあおば銀行", ArticleLevel::Medium, {"institution", "electronic"}},
        {"アプリ通帳\n", ArticleLevel::Medium, {"electronic"}},
        {"通帳レス口座のご案内\n", ArticleLevel::Medium, {"electronic"}},
        {"預金残高証明書\nあおば銀行 本町支店\n普通預金 残高 1,259,178円", std::nullopt, {"balance"}},
        {"普通預金入出金明細\n取引日 お支払金額 お預り金額 差引残高", std::nullopt, {"statement"}},
        {"取引明細書\n取引日 お支払金額 お預り金額 差引残高", std::nullopt, {"statement"}},
        {"定期預金証書\nあおば銀行 預入金額 満期日", std::nullopt, {"certificate"}},
        // Ledgers and invoices share a passbook's columns.
        {"得意先元帳\nあおば銀行 振込 お支払金額 お預り金額 差引残高", std::nullopt, {}},
        // Contracts paid into a bank account name the account, not a passbook.
        {"業務委託契約書\n委託料は乙の指定する銀行の普通預金口座（口座番号 1234567）に振り込む。", std::nullopt, {}},
        {"領収書\nお預り金額 10,000円 上記正に領収いたしました", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        const auto found = classify(c.text, shipped);
        // Rows that expect no candidate still check flags, because rejected look-alikes keep
        // theirs.
        EXPECT_EQ(found.candidates.size(), c.level ? 1U : 0U) << c.text;
        // The guard keeps front() from running on an empty vector when a row wrongly yields
        // nothing; the size check above already reports that failure.
        if (c.level && !found.candidates.empty()) {
            EXPECT_EQ(found.candidates.front().level, *c.level) << c.text;
        }
        EXPECT_EQ(flags_of(found.analysis), c.flags) << c.text;
    }
}

// --- the resolver's article 18 step ------------------------------------------------------------

Article18Analysis analysis_with(void (*set)(Article18Analysis&)) {
    // Starts from a default analysis marked as a candidate and lets the setter raise flags. Being
    // a plain function pointer, the setter can only be a captureless lambda, which is what every
    // table passes.
    Article18Analysis a;
    a.is_candidate = true;
    set(a);
    return a;
}

// std::nullopt stands for a run with no article 18 analysis, which the resolver rows expect to
// behave like an analysis with no flags.
SpecificAnalyses with_article18(std::optional<Article18Analysis> a) {
    SpecificAnalyses analyses;
    analyses.article18 = std::move(a);
    return analyses;
}

// Leaves the analysis exactly as analysis_with made it: a candidate with every flag false.
const auto NO_FLAG = [](Article18Analysis&) {};

TEST(Article18Branch, RiskLevelAndKeys) {
    const auto passbook = cand("article_18_passbook", ArticleLevel::High, 0.8);
    const auto receipt_high = cand("article_17_non_sales_receipt", ArticleLevel::High);
    const auto receipt_medium = cand("article_17_sales_receipt", ArticleLevel::Medium);
    const auto receipt_low = cand("article_17_sales_receipt", ArticleLevel::Low);
    // The rows fix a priority order: electronic, balance certificate, statement, certificate,
    // money deposit, then receipt wording or receipt language. The first raised flag picks the one
    // trigger key and makes the risk Caution. With none raised, the risk is HighRisk with no key.
    // A raised flag's key outranks a concurrent High receipt.
    const struct {
        std::string_view name;
        std::vector<ArticleCandidate> candidates;
        std::optional<Article18Analysis> analysis;
        RiskLevel risk;
        Strings keys;
    } cases[] = {
        {"a passbook", {passbook}, analysis_with(NO_FLAG), RiskLevel::HighRisk, {}},
        {"no analysis reads as no flag", {passbook}, std::nullopt, RiskLevel::HighRisk, {}},
        {"electronic before every other row",
         {passbook, receipt_high},
         analysis_with([](Article18Analysis& a) {
             a.is_electronic_passbook_candidate = a.is_balance_certificate_candidate = true;
             a.is_statement_candidate = a.is_certificate_overlap_candidate = true;
             a.is_article14_overlap_candidate = a.is_article17_overlap_candidate = true;
         }),
         RiskLevel::Caution,
         {"article18_electronic_passbook"}},
        {"balance certificate before statement",
         {passbook},
         analysis_with(
             [](Article18Analysis& a) { a.is_balance_certificate_candidate = a.is_statement_candidate = true; }),
         RiskLevel::Caution,
         {"article18_balance_certificate"}},
        {"statement before certificate",
         {passbook},
         analysis_with(
             [](Article18Analysis& a) { a.is_statement_candidate = a.is_certificate_overlap_candidate = true; }),
         RiskLevel::Caution,
         {"article18_statement_overlap"}},
        {"certificate before money deposit",
         {passbook},
         analysis_with([](Article18Analysis& a) {
             a.is_certificate_overlap_candidate = a.is_article14_overlap_candidate = true;
         }),
         RiskLevel::Caution,
         {"article18_certificate_overlap"}},
        {"money deposit before receipt",
         {passbook, receipt_high},
         analysis_with([](Article18Analysis& a) { a.is_article14_overlap_candidate = true; }),
         RiskLevel::Caution,
         {"article18_article14_overlap"}},
        {"receipt wording",
         {passbook},
         analysis_with([](Article18Analysis& a) { a.is_article17_overlap_candidate = true; }),
         RiskLevel::Caution,
         {"article18_article17_overlap"}},
        {"receipt language",
         {passbook},
         analysis_with([](Article18Analysis& a) { a.has_receipt_language = true; }),
         RiskLevel::Caution,
         {"article18_article17_overlap"}},
        {"a concurrent MEDIUM receipt",
         {receipt_medium, passbook},
         analysis_with(NO_FLAG),
         RiskLevel::Caution,
         {"article18_article17_overlap"}},
        {"a concurrent receipt without an analysis",
         {passbook, receipt_high},
         std::nullopt,
         RiskLevel::Caution,
         {"article18_article17_overlap"}},
        {"a LOW receipt is not concurrent", {passbook, receipt_low}, analysis_with(NO_FLAG), RiskLevel::HighRisk, {}},
        {"only the first receipt counts",
         {receipt_low, passbook, receipt_high},
         analysis_with(NO_FLAG),
         RiskLevel::HighRisk,
         {}},
    };
    // Without flags, an article_17 candidate makes the risk Caution with the article 17 key only
    // if it is the first article_17 entry and is Medium or High. In the last row the Low receipt
    // comes first and hides the High one behind it.
    for (const auto& c : cases) {
        // Candidates and analysis are the only inputs that vary; r.main and r.subs are indices
        // into c.candidates.
        const Resolution r = resolve(c.candidates, std::nullopt, {}, with_article18(c.analysis));
        ASSERT_TRUE(r.main) << c.name;
        EXPECT_EQ(c.candidates[*r.main].article_id, "article_18_passbook") << c.name;
        EXPECT_EQ(r.risk_level, c.risk) << c.name;
        EXPECT_EQ(r.trigger_keys, c.keys) << c.name;
    }
}

// Article 18 comes right after article 5 and does not yield to a receipt title.
TEST(Article18Branch, PlaceInTheChain) {
    // The rows place the passbook in the chain. It stays main despite a receipt title and a High
    // article 17, and ahead of High articles 15, 8, 14 and 13. A Medium article 5 takes main over
    // it, and a Low passbook loses to article 2. Subs keep the remaining candidates in input
    // order.
    const auto passbook = cand("article_18_passbook", ArticleLevel::Medium, 0.42);
    const struct {
        std::string_view name;
        std::vector<ArticleCandidate> candidates;
        ResolveFlags flags;
        std::string main;
        Strings subs;
        RiskLevel risk;
        Strings keys;
    } cases[] = {
        {"a receipt title with a HIGH receipt",
         {cand("article_2", ArticleLevel::Low), cand("article_17_sales_receipt", ArticleLevel::High), passbook},
         {.has_receipt_title = true},
         "article_18_passbook",
         {"article_2", "article_17_sales_receipt"},
         RiskLevel::Caution,
         {"article18_article17_overlap"}},
        {"before HIGH articles 15, 8, 14 and 13",
         {cand("article_15_assignment", ArticleLevel::High), cand("article_14_deposit", ArticleLevel::High),
          cand("article_8_deposit_certificate", ArticleLevel::High), passbook,
          cand("article_13_guarantee", ArticleLevel::High)},
         {},
         "article_18_passbook",
         {"article_15_assignment", "article_14_deposit", "article_8_deposit_certificate", "article_13_guarantee"},
         RiskLevel::HighRisk,
         {}},
        {"after a MEDIUM article 5",
         {passbook, cand("article_5_merger", ArticleLevel::Medium)},
         {},
         "article_5_merger",
         {"article_18_passbook"},
         RiskLevel::HighRisk,
         {}},
        {"a LOW passbook is passed over",
         {cand("article_2", ArticleLevel::High), cand("article_18_passbook", ArticleLevel::Low)},
         {},
         "article_2",
         {"article_18_passbook"},
         RiskLevel::Caution,
         {}},
        {"then the cross-cutting adjustment",
         {passbook},
         {.has_electronic_only = true},
         "article_18_passbook",
         {},
         RiskLevel::Safe,
         {"electronic_contract_only"}},
    };
    for (const auto& c : cases) {
        // Every row gets an unflagged analysis. So the first row's article 17 key comes from the
        // concurrent High receipt, and the last row shows the later adjustment turning HighRisk
        // into Safe and replacing the key.
        const Resolution r = resolve(c.candidates, std::nullopt, c.flags, with_article18(analysis_with(NO_FLAG)));
        ASSERT_TRUE(r.main) << c.name;
        EXPECT_EQ(c.candidates[*r.main].article_id, c.main) << c.name;
        Strings subs;
        for (std::size_t i : r.subs) subs.push_back(c.candidates[i].article_id);
        EXPECT_EQ(subs, c.subs) << c.name;
        // Risk and keys are compared only when the passbook is main; the other rows check
        // placement alone.
        if (c.main == "article_18_passbook") {
            EXPECT_EQ(r.risk_level, c.risk) << c.name;
            EXPECT_EQ(r.trigger_keys, c.keys) << c.name;
        }
    }
}

// --- review points -----------------------------------------------------------------------------

Strings block_points(const std::optional<Article18Analysis>& a, const RuleSet& r = rules()) {
    // Calls article18_review_points with empty trigger keys and flags and a null third member,
    // appending into a fresh vector, so the result is exactly the article 18 block.
    const SpecificAnalyses analyses = with_article18(a);
    const Strings keys;
    const ResolveFlags flags;
    Strings points;
    article18_review_points({analyses, r, nullptr, keys, flags}, points);
    return points;
}

// These two points open the block for every candidate, in this order. The second text is split
// across adjacent string literals, which the compiler joins into one.
const Strings ALWAYS{
    "銀行その他の金融機関等が作成する預貯金通帳か確認してください。",
    "預貯金通帳は 1 冊につき年 200 円（暦年中、毎年 4 月 1 日基準）。月割計算なし。複数冊作成時は冊数分の課税となる可"
    "能性があります。",
};

// The block orders its points electronic, certificate, balance certificate, statement, money
// deposit, receipt wording, receipt language. Here certificate comes before balance, unlike in the
// resolver's key priority.
TEST(Article18ReviewPoints, BlockInOrder) {
    const Article18Analysis all = analysis_with([](Article18Analysis& a) {
        a.is_electronic_passbook_candidate = a.is_certificate_overlap_candidate = true;
        a.is_balance_certificate_candidate = a.is_statement_candidate = true;
        a.is_article14_overlap_candidate = a.is_article17_overlap_candidate = a.has_receipt_language = true;
    });
    Strings want = ALWAYS;
    want.insert(want.end(), {
                                "Web通帳・電子通帳・アプリ通帳・通帳レス等の場合、紙原本の作成・交付が一切ないかを確"
                                "認してください。",
                                "預金証書・貯金証書（第8号文書）と預貯金通帳（第18号文書）は別扱いです。証書か通帳か"
                                "をご確認ください。",
                                "残高証明書は通帳ではなく、第18号文書とは異なる扱いとなります。",
                                "取引明細書・入出金明細書・振込明細書は通帳ではないため、第18号文書として断定しないで"
                                "ください。",
                                "金銭寄託契約書（第14号文書）との区別を確認してください。",
                                "領収書・受領証・預り証（第17号文書）との区別を確認してください。",
                                "通帳類の記載に受領・領収文言が含まれるため、第18号文書と第17号文書の関係を確認してく"
                                "ださい。",
                            });
    EXPECT_EQ(block_points(all), want);

    // A LOW candidate is a candidate too: the two unconditional points.
    Article18Analysis low = analysis_with(NO_FLAG);
    // Only is_candidate gates the block; the level is not consulted.
    low.level = ArticleLevel::Low;
    EXPECT_EQ(block_points(low), ALWAYS);
    // Receipt language alone adds the fixed point, not the receipt-wording one.
    const Strings language = block_points(analysis_with([](Article18Analysis& a) { a.has_receipt_language = true; }));
    // Two fixed points, then the receipt-language point as the third.
    ASSERT_EQ(language.size(), 3U);
    EXPECT_EQ(language.back(),
              "通帳類の記載に受領・領収文言が含まれるため、第18号文書と第17号文書の関係を確認してください。");
    // No candidate, no block.
    low.is_candidate = false;
    EXPECT_TRUE(block_points(low).empty());
    EXPECT_TRUE(block_points(std::nullopt).empty());
}

TEST(Article18ReviewPoints, TextsFromTheRules) {
    // Each key under review_points names one point. financial_institution replaces the first fixed
    // point, fixed_tax_200_yearly names the second, and article17_overlap replaces the
    // receipt-wording text.
    const RuleSet r = rules_of(R"(
article18_passbook:
  review_points:
    financial_institution: 作成者を確認
    fixed_tax_200_yearly:
    article17_overlap: 受取書との区別
)");
    const Article18Analysis a =
        analysis_with([](Article18Analysis& x) { x.is_article17_overlap_candidate = x.has_receipt_language = true; });
    // A key written without a text turns its point off; the receipt-language point has no key.
    EXPECT_EQ(
        block_points(a, r),
        (Strings{"作成者を確認", "受取書との区別",
                 "通帳類の記載に受領・領収文言が含まれるため、第18号文書と第17号文書の関係を確認してください。"}));
}

}  // namespace
}  // namespace orvanta
