#include <gtest/gtest.h>

#include "app/analysis/document_flags.hpp"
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

TEST(DocumentFlags, ElectronicOnlyByDeliveryModeOrTheFirst400Characters) {
    const RuleSet rules = make_rules({});
    const std::string near = std::string(394, 'x') + "電子契約のみ";  // ends at character 400
    const std::string far = std::string(395, 'x') + "電子契約のみ";   // ends at character 401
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
        {"紙の原本を作成しない。", "未定", true},
        {near, "未定", true},
        {far, "未定", false},
        {far, "メール送付のみ", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(flags_of(c.text, rules, "unknown", ArticleLevel::High, c.mode).has_electronic_only, c.electronic)
            << c.mode << " " << c.text.size();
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
