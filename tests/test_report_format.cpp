/*
 * Tests the report formatting helpers: label lookup with a fallback to the key, yen amounts and
 * report times, fixed-decimal scores, file names taken from paths, and rule values rendered as
 * text. Each test builds its own inputs, so no state is shared and the tests can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/reports/report_format.hpp"

namespace orvanta {
namespace {

TEST(ReportFormat, LabelsFallBackToTheKeyItself) {
    struct Case {
        std::string got;
        std::string expected;
    };
    const std::vector<Case> cases{
        {std::string(risk_label(RiskLevel::HighRisk)), "HIGH_RISK：要印紙の可能性が高い"},
        {std::string(risk_label(RiskLevel::Unknown)), "UNKNOWN：判定不能"},
        {label_or_key(RELATION_TYPE_LABELS, "contract_attachment_pair"), "契約書・別紙／仕様書ペア"},
        {label_or_key(CONFIDENCE_LEVEL_LABELS, "candidate"), "候補"},
        {label_or_key(SEVERITY_LABELS, "optional"), "補足"},
        // Not listed: the key as it came, case and all.
        {label_or_key(CONFIDENCE_LEVEL_LABELS, "HIGH"), "HIGH"},
        {label_or_key(RELATION_TYPE_LABELS, "新しい関係"), "新しい関係"},
        {label_or_key(SEVERITY_LABELS, ""), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
    EXPECT_EQ(find_label(CONFIDENCE_LEVEL_LABELS, "HIGH"), nullptr);
    ASSERT_NE(find_label(CONFIDENCE_LEVEL_LABELS, "high"), nullptr);
    EXPECT_EQ(*find_label(CONFIDENCE_LEVEL_LABELS, "high"), "高");
}

TEST(ReportFormat, AmountsAndTimes) {
    EXPECT_EQ(format_amount(std::nullopt), "（不明・要確認）");
    EXPECT_EQ(format_amount(0), "0 円");
    EXPECT_EQ(format_amount(999), "999 円");
    // Grouping starts at four digits: 999 stays bare, and 1000 gets its first comma.
    EXPECT_EQ(format_amount(1000), "1,000 円");
    EXPECT_EQ(format_amount(-1234567), "-1,234,567 円");
    // The most negative int64 has a magnitude one larger than the largest positive int64, so this
    // is the hardest case for the sign and grouping.
    EXPECT_EQ(format_amount(std::numeric_limits<std::int64_t>::min()), "-9,223,372,036,854,775,808 円");
    EXPECT_EQ(format_report_time({2025, 4, 1, 9, 5, 7}), "2025-04-01 09:05:07");
    // A default LocalTime prints as the epoch start.
    EXPECT_EQ(format_report_time(LocalTime{}), "1970-01-01 00:00:00");
}

TEST(ReportFormat, ScoresRoundTheBinaryValueHalvesToEven) {
    struct Case {
        double value;
        std::string score;       // three decimals
        std::string confidence;  // two decimals
    };
    const std::vector<Case> cases{
        {0.75, "0.750", "0.75"},   {0.0625, "0.062", "0.06"},  // exactly half at the third decimal: to even
        {0.125, "0.125", "0.12"},                              // exactly half at the second decimal: to even
        {0.375, "0.375", "0.38"},  {0.845, "0.845", "0.84"},   // 0.845 is stored just below the half
        {0.0005, "0.001", "0.00"},                             // and 0.0005 just above it
        {1.0, "1.000", "1.00"},    {0.0, "0.000", "0.00"},
    };
    for (const auto& c : cases) {
        // Streaming the value names the failing case, since several cases print alike.
        EXPECT_EQ(format_score(c.value), c.score) << c.value;
        EXPECT_EQ(format_confidence(c.value), c.confidence) << c.value;
    }
}

TEST(ReportFormat, FileNameIsTheLastComponent) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"/data/案件A/01_業務委託契約書.pdf", "01_業務委託契約書.pdf"},
        {"契約書.txt", "契約書.txt"},
        {"/data/案件A/", "案件A"},
        {"/data/案件A//", "案件A"},
        {"/", ""},
        {"", ""},
    };
    // Trailing slashes are skipped, so "/data/案件A//" yields "案件A"; both "/" and "" yield an empty
    // name.
    for (const auto& [path, name] : cases) EXPECT_EQ(file_name_of(path), name) << path;
}

TEST(ReportFormat, KeyValuesShowTextVerbatimAndTheRestAsLiterals) {
    // A top-level text is shown bare, quotes and all, while text nested in a list is
    // single-quoted. Booleans print as True and False, and an empty value prints as None.
    EXPECT_EQ(render_key_value(RuleValue::text("it's 'PO-1'")), "it's 'PO-1'");
    EXPECT_EQ(render_key_value(RuleValue::integer(8800000)), "8800000");
    EXPECT_EQ(render_key_value(RuleValue()), "None");
    EXPECT_EQ(render_key_value(RuleValue::list({RuleValue::text("甲"), RuleValue::boolean(false)})), "['甲', False]");
    EXPECT_EQ(render_key_value(RuleValue::map({{"value", RuleValue::boolean(true)}})), "{'value': True}");
}

}  // namespace
}  // namespace orvanta
