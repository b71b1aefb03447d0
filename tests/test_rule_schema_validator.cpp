/*
 * Tests validate on RuleSets built from YAML texts. The tests check the exact messages it returns
 * for missing or falsy required values, and the RuleLoadError it throws when a section has the
 * wrong shape. Most cases start from the smallest set that validates clean and replace one file,
 * so each message traces to that one change. Messages come back in the validator's check order,
 * and mappings in them are rendered with quoted keys, as the expected strings show.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/rules/rule_loader.hpp"
#include "app/rules/rule_schema_validator.hpp"
#include "rule_set_builder.hpp"
#include "test_support.hpp"

// The shipped rules validate clean: see RuleLoader.ShippedRulesLoadAndValidateClean.

namespace orvanta {
namespace {

using test::RuleFiles;
using test::TempDir;
using Strings = std::vector<std::string>;

TEST(RuleValidator, EmptyRuleSetMissesEveryRequiredKey) {
    const Strings expected{
        "[metadata] schema_version が未設定です",
        "[article2] 必須キー欠落: ['article_id', 'positive_tags', 'thresholds']",
        "[article7] 必須キー欠落: ['article_id', 'positive_tags', 'thresholds']",
        "[non_taxable_mandate] 必須キー欠落: ['article_id', 'positive_tags', 'thresholds']",
        "[tax_tables] article_2 が未設定です",
        "[tax_tables] article_7 が未設定です",
    };
    // With no files at all, only these checks fire, in this order; absent tags and
    // order_acceptance add nothing.
    EXPECT_EQ(validate(test::make_rules({})), expected);
}

// The smallest rule set that validates clean, with one file replaced.
RuleSet valid_rules_with(std::string_view key, std::string_view yaml) {
    RuleFiles files{
        {"metadata", "schema_version: 1\n"},
        {"tax_requirement_tags", "tags: [{tag: t, patterns: [x]}]\n"},
        {"article2", "article_id: article_2\npositive_tags: []\nthresholds: {}\n"},
        {"article7", "article_id: article_7\npositive_tags: []\nthresholds: {}\n"},
        {"non_taxable_mandate", "article_id: non_taxable_mandate\npositive_tags: []\nthresholds: {}\n"},
        {"tax_rates", "tax_tables:\n  article_2: {tiers: [{tax: 200}]}\n  article_7: {fixed_tax: 4000}\n"},
        {"order_acceptance", ""},
    };
    // A key already in the base set has its text replaced; any other key is added as a new file.
    const auto listed = std::find_if(files.begin(), files.end(), [&](const test::RuleText& f) { return f.key == key; });
    if (listed != files.end()) {
        listed->yaml = yaml;
    } else {
        files.emplace_back(key, yaml);
    }
    return test::make_rules(files);
}

TEST(RuleValidator, EachMissingKeyHasItsMessage) {
    struct Case {
        std::string_view key;
        std::string yaml;
        Strings messages;
    };
    // A null tag entry lacks both keys and gets one message naming both, while an empty tags file
    // reports nothing. Each tier without tax is reported, and a null tier is rendered as {}. A
    // tier with tax 0 counts as having one, unlike schema_version 0 further down.
    const std::vector<Case> cases{
        {"metadata", "schema_version: 1\n", {}},  // the base as it is
        {"metadata", "other: 1\n", {"[metadata] schema_version が未設定です"}},
        {"tax_requirement_tags",
         "tags: [{patterns: [x]}, {tag: t}]\n",
         {"[tag] 必須キー欠落: ['tag']", "[tag] 必須キー欠落: ['patterns']"}},
        {"tax_requirement_tags", "tags: [~]\n", {"[tag] 必須キー欠落: ['tag', 'patterns']"}},
        {"tax_requirement_tags", "", {}},
        {"article7", "article_id: article_7\npositive_tags: []\n", {"[article7] 必須キー欠落: ['thresholds']"}},
        {"non_taxable_mandate",
         "thresholds: {}\n",
         {"[non_taxable_mandate] 必須キー欠落: ['article_id', 'positive_tags']"}},
        {"tax_rates", "tax_tables:\n  article_7: {}\n", {"[tax_tables] article_2 が未設定です"}},
        {"tax_rates", "tax_tables:\n  article_2: {tiers: [{tax: 200}]}\n", {"[tax_tables] article_7 が未設定です"}},
        {"tax_rates",
         "tax_tables:\n  article_2: {tiers: [{min_exclusive: 1}, ~, {tax: 0}]}\n  article_7: {}\n",
         {"[tax_tables.article_2.tiers] tax 欠落: {'min_exclusive': 1}", "[tax_tables.article_2.tiers] tax 欠落: {}"}},
        // A table without tiers, or with none listed, has nothing to check.
        {"tax_rates", "tax_tables:\n  article_2: {fixed_tax: 200}\n  article_7: {}\n", {}},
        {"tax_rates", "tax_tables:\n  article_2: {tiers: ~}\n  article_7: {}\n", {}},
        {"tax_rates", "tax_tables:\n  article_2: {}\n  article_7: {}\n", {}},
        // A pattern that does not compile is named with PCRE2's reason; the others pass.
        {"order_acceptance",
         "electronic_only_patterns: ['紙[^。]{0,5}作成しない', '紙(の原本']\n",
         {"[order_acceptance] electronic_only_patterns の正規表現が不正です: regular expression error at 13: "
          "missing closing parenthesis: 紙(の原本"}},
        {"order_acceptance",
         "filled_acceptance_patterns: ['㊞', '[0-9']\nseparate_acceptance_patterns: ['請書)']\n",
         {"[order_acceptance] separate_acceptance_patterns の正規表現が不正です: regular expression error at 6: "
          "unmatched closing parenthesis: 請書)",
          "[order_acceptance] filled_acceptance_patterns の正規表現が不正です: regular expression error at 4: "
          "missing terminating ] for character class: [0-9"}},
    };
    // PCRE2 offsets count UTF-8 bytes: 紙(の原本 is 13 bytes, so 13 is its end, where the group is
    // still open. In 請書) the parenthesis sits at byte 6, after two three-byte characters. The
    // separate_acceptance_patterns message comes before the filled_acceptance_patterns one
    // although the YAML lists it second, so the order follows the validator's checks, not the
    // file.
    for (const auto& c : cases)
        EXPECT_EQ(validate(valid_rules_with(c.key, c.yaml)), c.messages) << c.key << ": " << c.yaml;
}

TEST(RuleValidator, WrongShapeNamesWhatItShouldBe) {
    struct Case {
        std::string_view key;
        std::string yaml;
        std::string what;
    };
    // Fields of a title alias such as not_taxable_as_such and not_taxable_as_offer must be text; a
    // list or a map is rejected.
    const std::vector<Case> cases{
        {"metadata", "- schema_version\n", "metadata はマッピングである必要があります"},
        {"tax_requirement_tags", "tags: construction_work\n", "tags はリストである必要があります"},
        {"tax_requirement_tags", "tags: [construction_work]\n", "tags の要素 はマッピングである必要があります"},
        {"article2", "- article_id\n", "article2 はマッピングである必要があります"},
        {"non_taxable_mandate", "委任\n", "non_taxable_mandate はマッピングである必要があります"},
        {"tax_rates", "tax_tables: [article_2]\n", "tax_tables はマッピングである必要があります"},
        {"tax_rates", "tax_tables: {article_2: 200, article_7: {}}\n",
         "tax_tables.article_2 はマッピングである必要があります"},
        {"tax_rates", "tax_tables: {article_2: {tiers: {tax: 200}}, article_7: {}}\n",
         "tax_tables.article_2.tiers はリストである必要があります"},
        {"tax_rates", "tax_tables: {article_2: {tiers: [200]}, article_7: {}}\n",
         "tax_tables.article_2.tiers の要素 はマッピングである必要があります"},
        {"title_aliases", "title_aliases: [{document_kind: invoice, not_taxable_as_such: [請求書]}]\n",
         "title_aliases の not_taxable_as_such は文字列である必要があります"},
        {"title_aliases", "title_aliases: [{document_kind: purchase_order, not_taxable_as_offer: {a: b}}]\n",
         "title_aliases の not_taxable_as_offer は文字列である必要があります"},
        {"change_agreement", "no_change_phrases: 変更しない\n",
         "change_agreement.no_change_phrases はリストである必要があります"},
    };
    for (const auto& c : cases) {
        // Shape errors are thrown, not returned, so each case must reach the catch; ADD_FAILURE
        // marks a case that returns normally.
        try {
            validate(valid_rules_with(c.key, c.yaml));
            ADD_FAILURE() << c.yaml << ": no error";
        } catch (const RuleLoadError& e) {
            EXPECT_EQ(std::string(e.what()), "ルールの形式が不正です: " + c.what) << c.yaml;
        }
    }
}

TEST(RuleValidator, MessagesInCheckOrderWithTheirRenderings) {
    TempDir dir;
    test::copy_rules(dir.path());
    // schema_version 0 counts as unset.
    dir.write("00_metadata.yaml", "schema_version: 0\n");
    // The third tag entry has patterns with no value and yields no message, so a key that is
    // present counts even when it is null.
    dir.write("03_tax_requirement_tags.yaml",
              "tags:\n  - tag: construction_work\n  - patterns: [工事]\n  - tag: ok\n    patterns:\n");
    dir.write("04_article2_contract_for_work.yaml", "article_id: article_2\n");
    dir.write("06_non_taxable_mandate.yaml", "");
    // The first tier has tax and passes. The other two are reported with their keys in file order,
    // and the YAML 'it''s' is rendered in double quotes because it holds a single quote.
    dir.write("11_tax_rates.yaml",
              "tax_tables:\n  article_2:\n    tiers:\n      - {max_inclusive: 1000000, tax: 200}\n"
              "      - {min_exclusive: 1000000, max_inclusive: 2000000}\n      - {note: 'it''s', rate: 0.5}\n");
    const RuleSet rs = load_rules(dir.path());
    const std::vector<std::string> expected{
        "[metadata] schema_version が未設定です",
        "[tag] 必須キー欠落: ['patterns']",
        "[tag] 必須キー欠落: ['tag']",
        "[article2] 必須キー欠落: ['positive_tags', 'thresholds']",
        "[non_taxable_mandate] 必須キー欠落: ['article_id', 'positive_tags', 'thresholds']",
        "[tax_tables] article_7 が未設定です",
        "[tax_tables.article_2.tiers] tax 欠落: {'min_exclusive': 1000000, 'max_inclusive': 2000000}",
        "[tax_tables.article_2.tiers] tax 欠落: {'note': \"it's\", 'rate': 0.5}",
    };
    EXPECT_EQ(validate(rs), expected);
}

TEST(RuleValidator, SchemaVersionFalsyValues) {
    // These texts leave schema_version absent, null, empty, false or zero, and each must put the
    // unset message first.
    for (const char* text :
         {"", "schema_version:\n", "schema_version: ''\n", "schema_version: false\n", "schema_version: 0.0\n"}) {
        TempDir dir;
        test::copy_rules(dir.path());
        dir.write("00_metadata.yaml", text);
        const auto messages = validate(load_rules(dir.path()));
        ASSERT_FALSE(messages.empty()) << text;
        EXPECT_EQ(messages.front(), "[metadata] schema_version が未設定です") << text;
    }
}

TEST(RuleValidator, WrongShapeIsAnError) {
    TempDir dir;
    test::copy_rules(dir.path());
    // A plain string where tags expects a mapping is a shape error, so validate throws instead of
    // returning messages.
    dir.write("03_tax_requirement_tags.yaml", "tags:\n  - just a string\n");
    EXPECT_THROW(validate(load_rules(dir.path())), RuleLoadError);
}

}  // namespace
}  // namespace orvanta
