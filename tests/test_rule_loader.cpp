/*
 * Tests that load_rules reads the rule files in RULE_FILES order into a RuleSet, how it reports
 * missing, broken and non-UTF-8 files, how YAML scalars map onto RuleValue kinds, and where the
 * rules directory is looked for. The ShippedRules tests then check the shipped rule content
 * against the names and placeholders the program looks up, catching edits that would otherwise go
 * unnoticed at run time. Tests that change a file work on a copy of the shipped rules in a
 * temporary directory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/base/regex.hpp"
#include "app/base/rule_value.hpp"
#include "app/model/trigger_keys.hpp"
#include "app/rules/rule_loader.hpp"
#include "app/rules/rule_schema_validator.hpp"
#include "test_support.hpp"

namespace orvanta {
namespace {

using test::TempDir;

TEST(RuleLoader, ShippedRulesLoadAndValidateClean) {
    const RuleSet rs = load_rules(test::shipped_rules_dir());
    EXPECT_EQ(rs.rules_dir(), test::shipped_rules_dir());
    EXPECT_TRUE(validate(rs).empty()) << ::testing::PrintToString(validate(rs));
    const auto keys = rs.keys();
    // The loaded keys match RULE_FILES one to one and in the same order.
    ASSERT_EQ(keys.size(), 23u);
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i], RULE_FILES[i].key);
}

TEST(RuleLoader, MissingFileNamesTheFirstMissingFile) {
    TempDir dir;
    test::copy_rules(dir.path());
    // Two files are removed; the message names 00_metadata.yaml because it comes first in the load
    // order.
    std::filesystem::remove(dir / "00_metadata.yaml");
    std::filesystem::remove(dir / "13_warning_rules.yaml");
    try {
        load_rules(dir.path());
        FAIL() << "expected RuleLoadError";
    } catch (const RuleLoadError& e) {
        EXPECT_EQ(std::string(e.what()), "ルールファイルが見つかりません: " + (dir / "00_metadata.yaml").string());
    }
}

TEST(RuleLoader, BrokenFileNamesThatFileWithTheParserDescription) {
    TempDir dir;
    test::copy_rules(dir.path());
    dir.write("05_article7_continuous_basic_contract.yaml", "article_id: [unclosed\n");
    std::filesystem::remove(dir / "22_article5_merger.yaml");  // later files are never reached
    try {
        load_rules(dir.path());
        FAIL() << "expected RuleLoadError";
    } catch (const RuleLoadError& e) {
        const std::string prefix =
            "YAML パースエラー: " + (dir / "05_article7_continuous_basic_contract.yaml").string() + ": ";
        EXPECT_EQ(std::string(e.what()).substr(0, prefix.size()), prefix);
        // The parser's own description follows the prefix and carries a line position.
        EXPECT_NE(std::string(e.what()).find("line"), std::string::npos);
    }
}

TEST(RuleLoader, NonUtf8FileIsAClearError) {
    TempDir dir;
    test::copy_rules(dir.path());
    dir.write("02_title_aliases.yaml", "title_aliases:\n  - document_kind: \x97\xCC\x8E\xFB\n");
    EXPECT_THROW(load_rules(dir.path()), RuleLoadError);
}

TEST(RuleLoader, EmptyFilesGiveEmptySections) {
    TempDir dir;
    test::copy_rules(dir.path());
    // An empty file and a top-level key with no value both load without error.
    dir.write("02_title_aliases.yaml", "");
    dir.write("07_order_acceptance_rules.yaml", "");
    dir.write("16_article1_contracts.yaml", "article1_contracts:\n");
    const RuleSet rs = load_rules(dir.path());
    // The named accessors give an empty list or map for an empty file, while rs[] below returns
    // the raw tree, which is null.
    EXPECT_TRUE(rs.title_aliases().is_list());
    EXPECT_TRUE(rs.title_aliases().empty());
    EXPECT_TRUE(rs.order_acceptance().is_map());
    EXPECT_TRUE(rs.order_acceptance().empty());
    EXPECT_TRUE(rs.article1_contracts().is_map());
    EXPECT_TRUE(rs["title_aliases"].is_null());
    // operator[] throws for a key not among the rule files, while get gives null instead.
    EXPECT_THROW((void)rs["no_such_key"], std::out_of_range);
    EXPECT_TRUE(rs.get("no_such_key").is_null());
}

TEST(RuleLoader, ScalarsKeepTheirYamlTypesAndFileOrder) {
    // The keys are not in alphabetical order, so the map is shown to keep file order rather than
    // sorting.
    const RuleValue v = parse_rule_yaml(
        "zeta: 1\nalpha: 0.55\nmu: '0.55'\nflag: true\nquoted_flag: 'yes'\ndate: 2027-03-31\nnothing: ~\n"
        "items: [a, 2, 'b']\nnested: {k: v}\n",
        "test.yaml");
    ASSERT_TRUE(v.is_map());
    const auto& m = v.as_map();
    ASSERT_EQ(m.size(), 9u);
    EXPECT_EQ(m[0].first, "zeta");
    EXPECT_EQ(m[1].first, "alpha");
    EXPECT_TRUE(v.find("zeta")->is_int());
    EXPECT_DOUBLE_EQ(v.find("alpha")->as_double(), 0.55);
    // Quoting keeps a value as text: '0.55' and 'yes' stay text, while unquoted true is a boolean.
    // An unquoted date also stays text.
    EXPECT_TRUE(v.find("mu")->is_text());
    EXPECT_TRUE(v.find("flag")->as_bool());
    EXPECT_EQ(v.find("quoted_flag")->as_text(), "yes");
    EXPECT_EQ(v.find("date")->as_text(), "2027-03-31");
    EXPECT_TRUE(v.find("nothing")->is_null());
    // term_list turns the integer 2 into the text "2".
    EXPECT_EQ(term_list(v, "items"), (std::vector<std::string>{"a", "2", "b"}));
    EXPECT_EQ(text_or(section(v, "nested"), "k", ""), "v");
}

TEST(RuleLoader, DefaultDirectoryResolution) {
    TempDir dir;
    const auto exe_dir = dir / "bin";
    std::filesystem::create_directories(exe_dir / "rules");
    const auto exe = exe_dir / "orvanta";
    dir.write("bin/orvanta", "");
    std::filesystem::create_symlink(exe, dir / "link");

    // An explicit directory wins. An empty string is treated as unset, and the rules directory
    // beside the canonical executable is used.
    EXPECT_EQ(resolve_rules_dir("/custom", exe, "/src/rules"), std::filesystem::path("/custom"));
    EXPECT_EQ(resolve_rules_dir("", exe, "/src/rules"), std::filesystem::canonical(exe_dir) / "rules");
    // A link to the program finds the rules beside the real file.
    EXPECT_EQ(resolve_rules_dir(nullptr, dir / "link", "/src/rules"), std::filesystem::canonical(exe_dir) / "rules");
    std::filesystem::remove(exe_dir / "rules");
    // Once no rules directory sits beside the executable, the third argument is returned as the
    // fallback.
    EXPECT_EQ(resolve_rules_dir(nullptr, exe, "/src/rules"), std::filesystem::path("/src/rules"));
}

// --- shipped rule content ------------------------------------------------------------------
// The rule files are data a user may edit; these catch the edits that fail silently (a tag
// name with a typo scores 0, a trigger key without a text shows no warning).

TEST(ShippedRules, EveryTriggerKeyHasOneWarningText) {
    const RuleSet rs = load_rules(test::shipped_rules_dir());
    // A key listed twice in ALL collapses in the set and shows as a size mismatch.
    const std::set<std::string> keys(trigger_key::ALL.begin(), trigger_key::ALL.end());
    ASSERT_EQ(keys.size(), trigger_key::ALL.size()) << "a key listed twice";
    std::set<std::string> with_text;
    for (const RuleValue& entry : rs.warning_rules().as_list()) {
        const std::string key = text_or(entry, "trigger", "");
        EXPECT_TRUE(with_text.insert(key).second) << "listed twice: " << key;
        EXPECT_FALSE(text_or(entry, "message", "").empty()) << key;
    }
    // Set equality catches both a trigger key with no text and a text whose trigger is not in ALL.
    EXPECT_EQ(with_text, keys);
}

// Placeholders a template may name; any other one makes a determination fail.
std::set<std::string> placeholders(const std::string& tpl) {
    // A placeholder is a name in single braces. The lookbehind and lookahead skip doubled braces,
    // so "{label} {{term}}" gives only label, and an empty pair {} gives the empty name.
    static const Regex re(R"((?<!\{)\{([^{}]*)\}(?!\}))");
    std::set<std::string> names;
    for (const auto& m : re.find_all(tpl)) names.insert(std::string(m.str(1)));
    return names;
}

TEST(ShippedRules, TemplatesNameOnlyTheirPlaceholders) {
    const RuleSet rs = load_rules(test::shipped_rules_dir());
    // The two reference templates may draw only from label and term; the change warning must name
    // exactly labels.
    const std::set<std::string> label_term{"label", "term"};
    EXPECT_EQ(placeholders(text_or(rs.change_agreement(), "important_change_warning_message", "")),
              std::set<std::string>{"labels"});
    for (const char* key : {"review_point_template", "warning_template"}) {
        const auto names = placeholders(text_or(rs.reference_rules(), key, ""));
        // Both sets are sorted, so std::includes checks for a subset; a template that names no
        // placeholder passes too.
        EXPECT_TRUE(std::includes(label_term.begin(), label_term.end(), names.begin(), names.end())) << key;
    }
    for (const RuleValue& entry : rs.warning_rules().as_list()) {
        // Warning rule messages may carry no placeholder at all.
        EXPECT_TRUE(placeholders(text_or(entry, "message", "")).empty()) << text_or(entry, "trigger", "");
    }
}

TEST(ShippedRules, ArticleRulesNameOnlyDefinedTags) {
    const RuleSet rs = load_rules(test::shipped_rules_dir());
    std::set<std::string> defined;
    // An entry without a tag field adds the empty name to the defined set.
    for (const RuleValue& tag : rs.tags().as_list()) defined.insert(text_or(tag, "tag", ""));
    // The tags the program itself tests by name.
    for (const char* name :
         {"completion_obligation", "deliverable", "inspection_acceptance", "construction_work", "system_development",
          "production_work", "repair_work", "no_completion_guarantee", "real_estate_transfer", "electronic_contract"}) {
        EXPECT_TRUE(defined.count(name)) << name;
    }
    for (const RuleValue* section : {&rs.article2(), &rs.article7(), &rs.non_taxable_mandate()}) {
        for (const char* list : {"positive_tags", "negative_tags"}) {
            // Each positive or negative list entry is read by its tag field and must name a
            // defined tag.
            for (const auto& entry : weighted_terms(*section, list, "tag")) {
                EXPECT_TRUE(defined.count(entry.term)) << text_or(*section, "article_id", "") << " " << entry.term;
            }
        }
    }
}

TEST(ShippedRules, AmountLabelsAndTitleKindsCoverWhatTheProgramTests) {
    const RuleSet rs = load_rules(test::shipped_rules_dir());
    std::set<std::string> labels;
    for (const RuleValue& entry : list_at(rs.amount_rules(), "amount_labels").as_list()) {
        labels.insert(text_or(entry, "label", ""));
        // Each amount label must list at least one keyword.
        EXPECT_FALSE(term_list(entry, "keywords").empty()) << text_or(entry, "label", "");
    }
    for (const char* label : {"consumption_tax", "tax_excluded", "tax_included", "monthly", "annual", "cap",
                              "min_guarantee", "unit_price", "total"}) {
        EXPECT_TRUE(labels.count(label)) << label;
    }
    std::set<std::string> kinds;
    for (const RuleValue& entry : rs.title_aliases().as_list()) {
        // An alias entry with no patterns does not count toward a document kind.
        if (!term_list(entry, "patterns").empty()) kinds.insert(text_or(entry, "document_kind", ""));
    }
    for (const char* kind :
         {"purchase_order", "order_sheet", "application", "order_acceptance", "acceptance", "order_acknowledgement",
          "quotation", "basic_contract", "individual_contract", "change_agreement", "memorandum", "contract",
          "service_outsourcing_contract", "construction_contract", "attachment", "specification"}) {
        EXPECT_TRUE(kinds.count(kind)) << kind;
    }
}

// The period fragment is inserted into the contract-period pattern as it stands.
TEST(ShippedRules, PeriodKeywordPatternReadsContractPeriodsOnly) {
    const RuleSet rs = load_rules(test::shipped_rules_dir());
    const RuleValue& monthly = section(rs.amount_rules(), "monthly_total_estimation");
    const std::string fragment = text_or(monthly, "period_keyword_pattern", "");
    ASSERT_FALSE(fragment.empty());
    // The fragment is wrapped in a non-capturing group so that an alternation inside it cannot
    // split the whole pattern. Group 1 is the number before a year or month unit, with an ASCII
    // colon, a full-width colon or none in between.
    const Regex period("(?:" + fragment +
                       R"()\s*[:：]?\s*(\d+)\s*(か年|ヵ年|ヶ年|カ年|ケ年|か月|ヵ月|ヶ月|カ月|ケ月|箇月|年))");
    struct Case {
        const char* text;
        const char* number;  // empty: no period read
    };
    const Case cases[] = {
        {"本契約の契約期間は1年間(令和7年4月1日から令和8年3月31日まで)とする。", "1"},
        {"契約期間は令和7年4月1日から令和8年3月31日までの1年間とする。", "1"},
        {"契約期間:令和7年4月1日~令和8年3月31日(12か月)", "12"},
        {"契約期間:24か月", "24"},
        {"保証期間 1年", ""},               // not the contract period
        {"契約期間:2025年4月1日から", ""},  // a western year is not a number of years
        {"契約期間は、別途定める。なお3か月前までに通知する。", ""},
    };
    for (const auto& c : cases) {
        const auto m = period.search(c.text);
        // search returns the first match, so in the second row the year in the date range before
        // the period must not be read. An empty expected number means no match at all.
        EXPECT_EQ(m ? std::string(m->str(1)) : std::string(), c.number) << c.text;
    }
}

}  // namespace
}  // namespace orvanta
