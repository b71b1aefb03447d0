#include <gtest/gtest.h>

#include "app/analysis/document_flags.hpp"
#include "app/base/regex.hpp"
#include "rule_set_builder.hpp"

namespace orvanta {
namespace {

using test::make_rules;
using Strings = std::vector<std::string>;

DocumentFlags flags_of(std::string_view text, const RuleSet& rules, std::string_view kind = "unknown",
                       std::optional<ArticleLevel> level = ArticleLevel::High, std::string_view mode = "未定",
                       std::string_view title = "") {
    return detect_document_flags(text, title, kind, level, mode, rules);
}

TEST(DocumentFlags, AmendmentMemorandumNeedsEnoughDetectionTerms) {
    const std::string terms = "detection_terms: [変更覚書, 覚書, \"\", 変更する]\n";
    const RuleSet default_threshold = make_rules({{"change_agreement", terms}});
    const RuleSet threshold_three = make_rules({{"change_agreement", terms + "multi_hit_boost_threshold: 3\n"}});
    const RuleSet threshold_one = make_rules({{"change_agreement", terms + "multi_hit_boost_threshold: 1\n"}});
    struct Case {
        const RuleSet* rules;
        std::string text;
        bool is_change;
        Strings hits;
    };
    const std::vector<Case> cases{
        {&default_threshold, "覚書", false, {"覚書"}},
        {&default_threshold, "変更覚書", true, {"変更覚書", "覚書"}},
        {&threshold_three, "変更覚書", false, {"変更覚書", "覚書"}},
        {&threshold_three, "変更覚書の内容を変更する", true, {"変更覚書", "覚書", "変更する"}},
        {&threshold_one, "覚書", true, {"覚書"}},
        {&default_threshold, "契約書", false, {}},
    };
    for (const auto& c : cases) {
        const auto f = flags_of(c.text, *c.rules);
        EXPECT_EQ(f.is_change_agreement, c.is_change) << c.text;
        EXPECT_EQ(f.change_hits, c.hits) << c.text;
    }
    // A term listed twice counts twice.
    const RuleSet twice = make_rules({{"change_agreement", "detection_terms: [覚書, 覚書]\n"}});
    EXPECT_TRUE(flags_of("覚書", twice).is_change_agreement);
}

TEST(DocumentFlags, ReferencesOnePerDistinctTerm) {
    const RuleSet rules = make_rules({{"reference_rules", R"(
reference_terms:
  - {term: 別紙のとおり, label: 別紙, category: attachment}
  - {term: 基本契約, label: 基本契約書}
  - {term: 別紙のとおり, label: 別の名前}
  - {term: "", label: 空}
  - {term: 見積書}
)"}});
    const auto f = flags_of("別紙のとおりとし、基本契約に従う。", rules);
    ASSERT_EQ(f.reference_hits.size(), 2u);
    EXPECT_EQ(f.reference_hits[0].term, "別紙のとおり");
    EXPECT_EQ(f.reference_hits[0].label, "別紙");
    EXPECT_EQ(f.reference_hits[0].category, "attachment");
    EXPECT_EQ(f.reference_hits[1].term, "基本契約");
    EXPECT_EQ(f.reference_hits[1].label, "基本契約書");
    EXPECT_EQ(f.reference_hits[1].category, "");
}

TEST(DocumentFlags, ImportantChangesOnlyInAnAmendmentWithAChangeVerb) {
    const std::string base = R"(
detection_terms: [変更覚書, 覚書]
important_change_keywords:
  - {keyword: 委託料, label: 委託料}
  - {keyword: 業務委託料, label: 委託料}
  - {keyword: 納期}
  - {keyword: 仕様, label: 仕様}
)";
    const RuleSet rules = make_rules({{"change_agreement", base + "change_verbs: [変更する, 改定する]\n"}});
    const RuleSet no_verbs = make_rules({{"change_agreement", base}});

    const auto f = flags_of("変更覚書 業務委託料及び納期を変更する。", rules);
    ASSERT_EQ(f.important_changes.size(), 2u);
    EXPECT_EQ(f.important_changes[0].keyword, "委託料");
    EXPECT_EQ(f.important_changes[0].label, "委託料");
    EXPECT_EQ(f.important_changes[1].keyword, "納期");
    EXPECT_EQ(f.important_changes[1].label, "納期");  // the keyword stands in for a missing label

    EXPECT_TRUE(flags_of("変更覚書 委託料及び納期について", rules).important_changes.empty());  // no verb
    EXPECT_TRUE(flags_of("変更覚書 委託料を変更する", no_verbs).important_changes.empty());
    EXPECT_TRUE(flags_of("覚書ではない 委託料を変更する", make_rules({{"change_agreement",
                                                                       "detection_terms: [覚書]\n"
                                                                       "change_verbs: [変更する]\n"
                                                                       "important_change_keywords: "
                                                                       "[{keyword: 委託料}]\n"}}))
                    .important_changes.empty());  // not an amendment memorandum
}

// A sentence saying a matter stays as it was changes nothing, however it names the matter.
TEST(DocumentFlags, ImportantChangesLeaveOutSentencesSayingNothingChanges) {
    const RuleSet rules = make_rules({{"change_agreement", R"(
detection_terms: [変更覚書, 原契約]
important_change_keywords:
  - {keyword: 委託料, label: 契約金額}
  - {keyword: 納期, label: 請負の期日又は期限}
  - {keyword: 支払条件, label: 支払方法}
change_verbs: [変更する, 変更し]
no_change_phrases: [変更はない, 従前のとおり, 変更しない]
)"}});
    struct Case {
        const char* text;
        Strings labels;
    };
    const std::vector<Case> cases{
        {"変更覚書\n原契約の担当者を変更する。\n委託料及び納期に変更はない。\n", {}},
        {"変更覚書\n原契約の担当窓口を変更する。\n支払条件は従前のとおりとする。\n", {}},
        {"変更覚書\n原契約の担当窓口を変更する。その他の条項（委託料及び納期を含む）は変更しない。", {}},
        // The verb of a "no change" sentence is no verb: nothing else is changed here.
        {"変更覚書\n原契約の委託料、納期その他の条項は変更しない。\n", {}},
        {"変更覚書\n原契約の納期を令和7年5月30日に変更する。\n委託料に変更はない。\n", {"請負の期日又は期限"}},
        // Named both in a changing sentence and in one that keeps it: it changes.
        {"変更覚書\n原契約の委託料を変更する。\n支払条件は従前のとおりとし、委託料以外は変更しない。\n", {"契約金額"}},
    };
    for (const auto& c : cases) {
        Strings labels;
        for (const auto& change : flags_of(c.text, rules).important_changes) labels.push_back(change.label);
        EXPECT_EQ(labels, c.labels) << c.text;
    }
}

TEST(DocumentFlags, ElectronicOnlyByDeliveryModeOrAnywhereInTheText) {
    const RuleSet rules = make_rules({{"order_acceptance",
                                       "electronic_only_phrases: [電子契約のみ, \"\", 本契約は電子契約により締結]\n"
                                       "electronic_only_patterns: ['紙の原本を作成し(?:ない|ません)']\n"}});
    // The closing clause stands at the end of a long contract.
    const std::string far = std::string(2000, 'x') + "\n以上、紙の原本を作成しない。";
    struct Case {
        std::string text;
        std::string mode;
        bool electronic;
    };
    const std::vector<Case> cases{
        {"普通の契約書", "電子契約のみ", true},
        {"普通の契約書", "メール送付のみ", true},
        {"普通の契約書", "紙で締結・交付", false},
        {"普通の契約書", "未定", false},
        {"本契約は電子契約により締結する。", "紙で締結・交付", true},
        {"紙の原本を作成しません。", "未定", true},
        {far, "未定", true},
        {far, "紙で締結・交付", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(flags_of(c.text, rules, "unknown", ArticleLevel::High, c.mode).has_electronic_only, c.electronic)
            << c.mode << " " << c.text.size();
    }
    // Without the rule data only the delivery mode says so.
    EXPECT_FALSE(flags_of("電子契約のみ", make_rules({})).has_electronic_only);
}

// The shipped wording: paper that is not made, within one sentence, and nothing else.
TEST(DocumentFlags, ShippedElectronicOnlyWordingStaysInOneSentence) {
    const RuleSet rules = load_rules(test::shipped_rules_dir());
    struct Case {
        const char* text;
        bool electronic;
    };
    const Case cases[] = {
        {"本契約の成立を証するため電磁的記録を作成し、甲乙それぞれ電子署名を施す。", true},
        {"本契約の成立を証するため、本契約書の電磁的記録を作成し、各自保管する。", true},
        {"本契約は電子契約により締結するものとし、紙の原本は作成しない。", true},
        {"紙原本は作成しない。", true},
        {"本注文の請書は、書面の交付に代えて電子メールで送付する。", true},
        {"紙による契約書の作成・交付は行わない。", true},
        {"当社は紙の注文請書を発行しておりません。", true},
        {"本契約書は書面を作成せず、電磁的記録のみを保存する。", true},
        // Paper made, or a negation that is about something else.
        {"本契約の成立を証するため本契約書を2通作成し、甲乙記名押印のうえ各1通を保有する。", false},
        {"乙は、甲の書面による承諾なしに、本契約上の地位を第三者に譲渡しない。", false},
        {"乙は、甲の書面による承諾なく成果物を第三者に交付しない。", false},
        {"契約の解除は、相手方に電子メールで通知する。", false},
        {"本契約書は紙で作成し、甲乙は本契約の内容を第三者に開示しない。", false},
        {"乙が請求書を書面で発行しない場合、甲は支払を留保できる。", false},
        {"通知は、書面の交付に代えて電子メールにより行うことができる。", false},
        // A sentence or a line ends before the negation.
        {"紙の原本を作成する。電子署名はしない。", false},
        {"紙の原本を作成\nしない", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(flags_of(c.text, rules).has_electronic_only, c.electronic) << c.text;
    }
}

// A pasted text with one very long line: the shipped patterns keep their repetitions bounded, so the
// match neither fails on the matcher's stack nor takes long.
TEST(DocumentFlags, ShippedPatternsOnAVeryLongLine) {
    const RuleSet rules = load_rules(test::shipped_rules_dir());
    std::string line;
    for (int i = 0; i < 100000; ++i) line += "本契約書面の件 注文請書欄 受注者印 基本契約 株式会社";
    const std::string text = "注文書\n" + line + "\n";
    DocumentFlags f;
    EXPECT_NO_THROW(f = flags_of(text, rules, "purchase_order", ArticleLevel::Low));
    EXPECT_FALSE(f.has_electronic_only);
    EXPECT_TRUE(f.order_doc_with_columns);
}

// A pattern is not run when the words it requires are missing from the text: whatever words a
// pattern requires (a word, a group of words, none for a | of the whole pattern, an option, an
// anchor, a class, a look-behind) and wherever they stand, it answers as a search of the text.
TEST(DocumentFlags, PatternsMatchAsASearchOfTheWholeText) {
    const std::vector<std::string> patterns{
        "紙の原本を作成し(?:ない|ません)",
        "(?:書面|紙)[^。\\n]{0,5}?(?:作成|交付)しない",
        "(?:書面|紙)?原本を作成しない",
        "紙原?本を作成しない",
        "紙の原本|電子契約のみ",
        "(?:書面|紙)|電子",
        "(?m)^原本を作成しない",
        "[紙書]の原本を作成しない",
        "(?<=、)紙の原本",
        "原本(?:を作成)しない",
        "紙[)(]の原本",
        "(紙|書面)の原本を作成しない",
    };
    const std::vector<std::string> texts{
        "紙の原本を作成しない。",
        "甲は、書面を交付しない。",
        "契約書の原本を作成しない。",
        "紙本を作成しない。",
        "電子契約のみとする。",
        "前文。\n原本を作成しない。",
        "書の原本を作成しない。",
        "また、紙の原本を作成する。",
        "紙(の原本",
        std::string(5000, 'x') + "紙の原本を作成しません。",
        "紙紙紙の原本を作成しない。",
        "本契約は書面で締結する。",
    };
    // The scan answers for the words it holds and the rest are searched for: a scan holding every
    // word the patterns require, none, or some; and all patterns at once, which share words.
    const TermMatcher holds_none;
    const TermMatcher holds_some({"書面", "原本を作成しない", "電子", "紙の原本"});
    const auto electronic = [](const TermMatcher& matcher, const std::string& text, const RuleSet& rules) {
        return detect_document_flags(matcher.scan(text, true), "", "unknown", ArticleLevel::High, "未定", rules)
            .has_electronic_only;
    };
    std::string all_patterns = "electronic_only_patterns:\n";
    for (const auto& p : patterns) all_patterns += "  - '" + p + "'\n";
    const RuleSet all_rules = make_rules({{"order_acceptance", all_patterns}});
    const TermMatcher holds_all_words(document_flag_terms(all_rules));
    for (const auto& text : texts) {
        bool any = false;
        for (const auto& p : patterns) {
            const RuleSet rules = make_rules({{"order_acceptance", "electronic_only_patterns: ['" + p + "']\n"}});
            const bool matches = Regex(p).search(text).has_value();
            any = any || matches;
            EXPECT_EQ(flags_of(text, rules).has_electronic_only, matches) << p << " on " << text.substr(0, 60);
            for (const TermMatcher* matcher : {&holds_none, &holds_some}) {
                EXPECT_EQ(electronic(*matcher, text, rules), matches) << p << " on " << text.substr(0, 60);
            }
        }
        for (const TermMatcher* matcher : {&holds_all_words, &holds_none, &holds_some}) {
            EXPECT_EQ(electronic(*matcher, text, all_rules), any) << text.substr(0, 60);
        }
    }
}

TEST(DocumentFlags, ElectronicOnlyPatternThatDoesNotCompileIsARuleError) {
    const RuleSet rules = make_rules({{"order_acceptance", "electronic_only_patterns: ['紙(の原本']\n"}});
    try {
        flags_of("本文", rules);
        FAIL() << "no error";
    } catch (const RuleLoadError& e) {
        EXPECT_TRUE(std::string_view(e.what()).starts_with(
            "ルールの形式が不正です: electronic_only_patterns の正規表現が不正です: regular expression error at "))
            << e.what();
    }
}

TEST(DocumentFlags, OrderDocumentFlags) {
    const RuleSet rules =
        make_rules({{"order_acceptance", "acceptance_column_terms: [受注者記名押印欄, \"\", 請書欄]\n"}});
    struct Case {
        std::string kind;
        std::optional<ArticleLevel> level;
        std::string text;
        bool order_app;
        bool low;
        bool with_columns;
        Strings columns;
    };
    const std::vector<Case> cases{
        {"purchase_order", ArticleLevel::Low, "注文書", true, true, false, {}},
        {"purchase_order",
         ArticleLevel::Low,
         "注文書 請書欄 受注者記名押印欄",
         true,
         false,
         true,
         {"受注者記名押印欄", "請書欄"}},
        {"purchase_order", ArticleLevel::Medium, "注文書", true, false, false, {}},
        {"order_sheet", ArticleLevel::Low, "請書欄", true, false, true, {"請書欄"}},
        {"application", ArticleLevel::High, "請書欄", true, false, true, {"請書欄"}},
        {"quotation", ArticleLevel::Low, "請書欄", false, true, false, {"請書欄"}},
        {"order_acceptance", ArticleLevel::Low, "", false, true, false, {}},
        {"acceptance", ArticleLevel::Low, "", false, true, false, {}},
        {"order_acknowledgement", ArticleLevel::Low, "", false, true, false, {}},
        {"contract", ArticleLevel::Low, "請書欄", false, false, false, {"請書欄"}},
        {"unknown", ArticleLevel::Low, "", false, false, false, {}},
    };
    for (const auto& c : cases) {
        const auto f = flags_of(c.text, rules, c.kind, c.level);
        const std::string name = c.kind + " " + (c.level ? std::string(to_text(*c.level)) : "-") + " " + c.text;
        EXPECT_EQ(f.is_order_application_doc, c.order_app) << name;
        EXPECT_EQ(f.order_doc_low, c.low) << name;
        EXPECT_EQ(f.order_doc_with_columns, c.with_columns) << name;
        EXPECT_EQ(f.acceptance_columns, c.columns) << name;
    }
}

// The shipped rules: a column term inside a sentence names the form asked for, not a column of this
// paper; an order placed on a quotation, under a master contract that makes it form the contract, or
// with its acceptance line filled in forms a contract on its own.
TEST(DocumentFlags, ShippedOrderColumnsAndExceptions) {
    const RuleSet rules = load_rules(test::shipped_rules_dir());
    struct Case {
        const char* text;
        bool low;
        bool with_columns;
        bool exception;
    };
    const Case cases[] = {
        {"注文書\n別紙の注文請書に受注者印を押印のうえご返送ください。\n", true, false, false},
        {"注文書\n注文請書欄\n代表者 受注者印\n", false, true, false},
        {"注文書\n貴社御見積書(No.Q-1)に基づき注文いたします。\n", true, false, true},
        {"注文書\n貴社御見積書(No.Q-1)に基づき注文いたします。注文請書をご返送ください。\n", true, false, false},
        {"注文書\n取引基本契約書第5条に基づき、本注文書の交付により個別契約が成立します。\n", true, false, true},
        {"注文書\n承諾日:2025年6月20日 北斗精機株式会社\n", true, false, true},
        {"注文書\n承諾日: 年 月 日\n", true, false, false},
        {"注文書\n株式会社みなと商事 御中\n承諾日: 年 月 日\n", true, false, false},
        {"注文書\n承諾日の翌日から2025年7月31日までに納入してください。\n", true, false, false},
    };
    for (const auto& c : cases) {
        const auto f = flags_of(c.text, rules, "purchase_order", ArticleLevel::Low);
        EXPECT_EQ(f.order_doc_low, c.low) << c.text;
        EXPECT_EQ(f.order_doc_with_columns, c.with_columns) << c.text;
        EXPECT_EQ(f.order_doc_exception, c.exception) << c.text;
    }
}

TEST(DocumentFlags, TitleFlagsFromTheTitleTheTitleLineOrTheFirst160Characters) {
    const RuleSet rules = make_rules({});
    const auto at = [](std::size_t pad, std::string_view term) { return std::string(pad, 'x') + std::string(term); };
    struct Case {
        std::string text;
        std::string title;
        bool work;
        bool receipt;
        bool loan;
    };
    const std::vector<Case> cases{
        {"業務委託契約書\n本文", "", true, false, false},
        {"領収証\n", "", false, true, false},
        {"レシート", "", false, true, false},
        {"金銭消費貸借契約書", "", false, false, true},
        {"借用証書", "", false, false, true},
        {at(155, "領収書"), "", false, true, false},       // ends at character 158
        {at(157, "領収書"), "", false, true, false},       // ends at character 160
        {at(158, "領収書"), "", false, false, false},      // ends at character 161
        {at(160, "請負契約書"), "", false, false, false},  // starts at character 161
        {at(160, "請負契約書"), "工事請負契約書", true, false, false},
        {"本文", "受領書", false, true, false},
        {"保守委託契約書 兼 領収書 兼 ローン契約書", "", true, true, true},
        // Contract names count in the title line only; below it they cite another document.
        {"領収書\n但し金銭消費貸借契約書に基づく返済金", "", false, true, false},
        {"No.0012\n領収書\n業務委託契約書に基づく委託料", "", false, true, false},
        // Headings typed with blanks between their characters.
        {"領 収 書\n本文", "", false, true, false},
        {"No.0012\n受 取 書\n本文", "", false, true, false},
        {"借 用 証 書\n本文", "", false, false, true},
    };
    for (const auto& c : cases) {
        const auto f = flags_of(c.text, rules, "unknown", ArticleLevel::High, "未定", c.title);
        EXPECT_EQ(f.has_contract_for_work_title, c.work) << c.text << " / " << c.title;
        EXPECT_EQ(f.has_receipt_title, c.receipt) << c.text << " / " << c.title;
        EXPECT_EQ(f.has_loan_title, c.loan) << c.text << " / " << c.title;
    }
}

}  // namespace
}  // namespace orvanta
