/*
 * Checks how generate_warnings turns raised trigger keys into messages from a rule set that
 * make_rules builds from YAML sections. warning_rules maps each trigger to a message, while the
 * change_agreement, order_acceptance and reference_rules sections supply templates or texts that
 * take over for particular keys. The WarningExtra argument feeds those templates with reference
 * hits and important changes. format_rule_template fills the templates and throws RuleLoadError on
 * malformed ones.
 */
#include <gtest/gtest.h>

#include "app/base/errors.hpp"
#include "app/decision/warning_generator.hpp"
#include "rule_set_builder.hpp"

namespace orvanta {
namespace {

using test::make_rules;
using Strings = std::vector<std::string>;

// Two entries share electronic_contract_only, one has an empty message and the last has no
// trigger, so lookups must take the later entry and skip the blank ones.
constexpr std::string_view WARNING_RULES = R"(
warnings:
  - {trigger: change_agreement_detected, message: 変更覚書です}
  - {trigger: reference_term_detected, message: 引用があります}
  - {trigger: electronic_contract_only, message: 旧い文言}
  - {trigger: electronic_contract_only, message: 電子契約のみです}
  - {trigger: all_candidates_low, message: ""}
  - {trigger: important_change_detected, message: 重要事項の変更（規則）}
  - {trigger: order_doc_with_acceptance_columns, message: 請書欄があります（規則）}
  - {message: 空の trigger}
)";

TEST(WarningGenerator, KeysInOrderOnceEachLaterEntryWins) {
    const RuleSet rules = make_rules({{"warning_rules", WARNING_RULES}});
    struct Case {
        std::string name;
        Strings keys;
        Strings want;
    };
    const std::vector<Case> cases{
        {"repeats dropped",
         {"change_agreement_detected", "reference_term_detected", "change_agreement_detected"},
         {"変更覚書です", "引用があります"}},
        {"order of first raising",
         {"reference_term_detected", "change_agreement_detected"},
         {"引用があります", "変更覚書です"}},
        {"unknown and empty texts give nothing and shift nothing",
         {"article1_unknown_amount", "change_agreement_detected", "all_candidates_low", "reference_term_detected"},
         {"変更覚書です", "引用があります"}},
        {"the later entry of a trigger wins", {"electronic_contract_only"}, {"電子契約のみです"}},
        {"no keys", {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(generate_warnings(c.keys, rules), c.want) << c.name;
    // A rule set without warning_rules gives no message for any key.
    EXPECT_TRUE(generate_warnings({"change_agreement_detected"}, make_rules({})).empty());
}

TEST(WarningGenerator, ImportantChanges) {
    const RuleSet plain = make_rules({});
    const RuleSet with_rules = make_rules({{"warning_rules", WARNING_RULES}});
    const RuleSet with_template =
        make_rules({{"warning_rules", WARNING_RULES},
                    {"change_agreement", "important_change_warning_message: \"{{重要}} {labels} を変更\"\n"}});
    // Changes whose second text is empty, like 仕様 here, are left out, so the labels read "委託料,
    // 納期".
    const WarningExtra changes{{}, {{"委託料", "委託料"}, {"納期", "納期"}, {"仕様", ""}}};
    const Strings key{"important_change_detected"};

    EXPECT_EQ(generate_warnings(key, plain, changes),
              Strings{"印紙税上の重要事項（委託料, 納期）の変更に該当する可能性があります。"});
    // Doubled braces in the template come out single. The template takes precedence over both the
    // built-in sentence and the warning-rule text.
    EXPECT_EQ(generate_warnings(key, with_template, changes), Strings{"{重要} 委託料, 納期 を変更"});
    // Without important changes the key takes the warning-rule text, if any.
    EXPECT_EQ(generate_warnings(key, with_rules), Strings{"重要事項の変更（規則）"});
    EXPECT_TRUE(generate_warnings(key, plain).empty());
}

TEST(WarningGenerator, AcceptanceColumnMessage) {
    const Strings key{"order_doc_with_acceptance_columns"};
    const std::string warnings(WARNING_RULES);
    // A non-empty acceptance_column_message replaces the warning-rule text. An empty one falls
    // back to it, and with no rules at all nothing is given.
    EXPECT_EQ(
        generate_warnings(key, make_rules({{"warning_rules", warnings},
                                           {"order_acceptance", "acceptance_column_message: 請書欄の独自文言\n"}})),
        Strings{"請書欄の独自文言"});
    EXPECT_EQ(generate_warnings(key, make_rules({{"warning_rules", warnings},
                                                 {"order_acceptance", "acceptance_column_message: \"\"\n"}})),
              Strings{"請書欄があります（規則）"});
    EXPECT_TRUE(generate_warnings(key, make_rules({})).empty());
}

TEST(WarningGenerator, ReferenceWarnings) {
    const RuleSet with_template = make_rules(
        {{"warning_rules", WARNING_RULES}, {"reference_rules", "warning_template: 「{label}」を引用（{term}）\n"}});
    // The first and third hits share term and label but differ in category. Only one warning comes
    // from them, which is why two reference lines appear below.
    const WarningExtra hits{{{"別紙のとおり", "別紙", "attachment"},
                             {"基本契約に基づき", "基本契約", "master"},
                             {"別紙のとおり", "別紙", "other"}},
                            {}};
    // The key's own rule message comes first, then one filled template per distinct hit, in hit
    // order.
    EXPECT_EQ(generate_warnings({"reference_term_detected"}, with_template, hits),
              (Strings{"引用があります", "「別紙」を引用（別紙のとおり）", "「基本契約」を引用（基本契約に基づき）"}));
    // An empty key list still gives the reference warnings; no template gives none.
    EXPECT_EQ(generate_warnings({}, with_template, hits).size(), 2u);
    EXPECT_TRUE(generate_warnings({}, with_template, {}).empty());
    EXPECT_TRUE(generate_warnings({}, make_rules({}), hits).empty());
}

TEST(WarningGenerator, TemplateErrorsNameTheTemplate) {
    const WarningExtra hits{{{"別紙のとおり", "別紙", ""}}, {}};
    // {category} is not a placeholder the reference template accepts, even though the hit carries
    // a third field. Filling it throws, naming both the placeholder and the whole template.
    const RuleSet bad = make_rules({{"reference_rules", "warning_template: \"{label} / {category}\"\n"}});
    try {
        generate_warnings({}, bad, hits);
        FAIL() << "expected RuleLoadError";
    } catch (const RuleLoadError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "ルールのテンプレートが不正です（未知のプレースホルダ {category}）: {label} / {category}");
    }
    const std::vector<std::pair<std::string, std::string>> values{{"label", "L"}};
    // Braces escape by doubling, so "{{{label}}}" gives "{L}". A lone brace, an empty name or a
    // format spec such as ":>5" throws.
    EXPECT_EQ(format_rule_template("{{{label}}} }}{{", values), "{L} }{");
    EXPECT_EQ(format_rule_template("", values), "");
    EXPECT_THROW(format_rule_template("{label", values), RuleLoadError);
    EXPECT_THROW(format_rule_template("label}", values), RuleLoadError);
    EXPECT_THROW(format_rule_template("{}", values), RuleLoadError);
    EXPECT_THROW(format_rule_template("{label:>5}", values), RuleLoadError);
}

}  // namespace
}  // namespace orvanta
