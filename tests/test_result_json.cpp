#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/model/result_json.hpp"
#include "report_fixtures.hpp"

namespace orvanta {
namespace {

TEST(ResultJson, KeysInFieldOrderWithNullForAbsent) {
    DeterminationResult r;
    r.file_path = "a.txt";
    r.article_candidates = {{"article_7", "第7号", 0.7, ArticleLevel::High, {"r"}, {"e"}}};
    r.main_candidate = 0;
    r.primary_amount = AmountCandidate{"total", "合計", std::nullopt, "", 0.5, AmountStatus::Unknown, ""};
    CrossDocKeys keys;
    keys.master_amount_limits = {{"上限", 5000000}};
    r.cross_doc_keys = keys;
    const Json j = to_json(r);
    std::vector<std::string> order;
    for (auto it = j.begin(); it != j.end(); ++it) order.push_back(it.key());
    ASSERT_GE(order.size(), 5u);
    EXPECT_EQ(order[0], "file_path");
    EXPECT_EQ(order[4], "contract_formation");
    EXPECT_EQ(order.back(), "disclaimer");
    EXPECT_TRUE(j["contract_formation"].is_null());
    EXPECT_TRUE(j["estimated_tax"].is_null());
    EXPECT_TRUE(j["primary_amount"]["value"].is_null());
    EXPECT_EQ(j["main_candidate"]["article_id"], "article_7");
    EXPECT_EQ(j["cross_doc_keys"]["master_amount_limits"].dump(), R"([["上限",5000000]])");
    EXPECT_EQ(j["risk_level"], "UNKNOWN");

    DocumentRelation rel;
    rel.confidence = 0.65;
    rel.matched_keys = {
        {"order_no", RuleValue::map({{"left", RuleValue::text("A-1")}, {"right", RuleValue::text("A-1")}})}};
    const Json jr = to_json(rel);
    EXPECT_EQ(jr["confidence_level"], "medium");
    EXPECT_EQ(jr["matched_keys"].dump(), R"({"order_no":{"left":"A-1","right":"A-1"}})");
}

// The JSON written as it is made must be the bytes of the tree's dump, indented and compact:
// nested records, empty lists, absent values, escapes and an ill-formed byte.
TEST(ResultJson, WrittenAsItIsMadeIsTheDumpOfTheTree) {
    DeterminationResult odd;
    odd.file_path = "a\"b\\\n\t\xFF.txt";
    odd.amount_candidates = {{"total", "合計", 100, "100円", 0.9, AmountStatus::Known, ""}};
    // Texts the writer escapes itself (control characters, quote, backslash; DEL, non-ASCII and
    // U+2028 stay as they are) and ill-formed ones (overlong, surrogate, cut short, stray
    // continuation, a byte no UTF-8 holds).
    const std::vector<std::string> texts{
        "\x01\x08\x0B\x0C\x0D\x1F\x7F",
        "\"\\/",
        "契約\u2028書\u00e9\U0001F600",
        "a\xC0\xAF"
        "b",
        "\xED\xA0\x80",
        "金額\xE3\x81",
        "\x80x",
        "\xF5\x80\x80\x80",
        std::string("nul\0z", 5),
    };
    // Reals in both forms the library writes them, zero of both signs, not finite; integers at their ends.
    const std::vector<double> reals{0.1, 1e-7, 1e21, 123456789.125, 0.0, -0.0, 1.0, std::nan(""), 2.5e-300};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        odd.amount_candidates.push_back({texts[i], texts[i], std::numeric_limits<std::int64_t>::min(), texts[i],
                                         reals[i % reals.size()], AmountStatus::Unknown, texts[i]});
        odd.warnings.push_back(texts[i]);
    }
    odd.estimated_tax = std::numeric_limits<std::int64_t>::max();
    DocumentRelation relation;
    relation.matched_keys = {{texts[0], RuleValue::map({{texts[1], RuleValue::text(texts[3])}})}};
    relation.confidence = reals[1];
    MultiDeterminationResult odd_set;
    odd_set.documents = {odd};
    odd_set.relations = {relation};
    odd_set.cross_document_evidence = {RuleValue::list({RuleValue::real(reals[2]), RuleValue::text(texts[2])})};
    const std::vector<DeterminationResult> singles{test::full_result(), DeterminationResult{}, odd};
    MultiDeterminationResult with_odd;
    with_odd.documents = {odd, DeterminationResult{}};
    const std::vector<MultiDeterminationResult> sets{test::full_multi_result(), MultiDeterminationResult{}, with_odd,
                                                     odd_set};
    for (const int indent : {2, -1, 40}) {  // 40: lines deeper than the writer's first run of spaces
        for (const auto& r : singles) {
            std::ostringstream out;
            write_json(out, r, indent);
            EXPECT_EQ(out.str(), to_json(r).dump(indent, ' ', false, Json::error_handler_t::replace)) << r.file_path;
        }
        for (const auto& r : sets) {
            std::ostringstream out;
            write_json(out, r, indent);
            EXPECT_EQ(out.str(), to_json(r).dump(indent, ' ', false, Json::error_handler_t::replace));
        }
    }
}

// Where two long outputs first differ, with a little of each around it: a whole-string diff of
// long outputs takes minutes to print.
std::string first_difference(const std::string& got, const std::string& want) {
    const auto [g, w] = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
    if (g == got.end() && w == want.end()) return "";
    const auto at = static_cast<std::size_t>(g - got.begin());
    const std::size_t from = at < 40 ? 0 : at - 40;
    return "at byte " + std::to_string(at) + ": got …" + got.substr(from, 80) + "… want …" + want.substr(from, 80) +
           "…";
}

// Texts are copied as they are after a check of eight bytes at a time (short ones in overlapping
// words) and a quick UTF-8 check: a byte to escape, or one that is not well-formed UTF-8, at
// every position of texts of every length of the short forms, beside bytes that differ from
// those only in a bit; in each text field of an amount, with its other fields plain. A long text
// outgrows the output block.
TEST(ResultJson, TextsCopiedAsTheyAreOnlyWhenTheDumpWouldBe) {
    const std::vector<std::string> odd_bytes{
        std::string(1, '\0'),
        "\x1F",
        "\"",
        "\\",
        "\x20",
        "\x21",
        "\x23",
        "\x5B",
        "\x5D",
        "\x7F",
        "\x9F",
        "\xA2",
        "\xDC",
        "\xC2",
        "\xE3\x81",
        "\xE0\x80\x80",
        "\xED\xA0\x80",
        "\xC2\xA0",
        "\xEF\xBF\xBD",
    };
    DeterminationResult r;
    std::size_t field = 0;
    for (const std::string& fill : {std::string("x"), std::string("円")}) {
        for (std::size_t length = 1; length <= 20; ++length) {
            for (std::size_t at = 0; at < length; ++at) {
                for (const std::string& odd : odd_bytes) {
                    std::string text;
                    for (std::size_t i = 0; i < length; ++i) text += i == at ? odd : fill;
                    AmountCandidate a{"total", "合計", 1, "1円", 0.5, AmountStatus::Known, ""};
                    const std::array<std::string*, 4> fields{&a.label, &a.display, &a.raw_text, &a.note};
                    *fields[field++ % 4] = text;
                    r.amount_candidates.push_back(a);
                }
            }
        }
    }
    std::string long_text;
    for (int i = 0; i < 30000; ++i) long_text += "契約";
    r.warnings = {long_text, long_text + "\n", long_text + "\xE3"};
    r.primary_amount = AmountCandidate{"total", long_text, 1, "1円", 0.5, AmountStatus::Known, ""};
    for (const int indent : {2, -1}) {
        std::ostringstream out;
        write_json(out, r, indent);
        EXPECT_EQ(first_difference(out.str(), to_json(r).dump(indent, ' ', false, Json::error_handler_t::replace)), "")
            << indent;
    }
}

TEST(ResultJson, DefaultRelationHasEmptyScoreFactors) {
    const Json rel = to_json(DocumentRelation{});
    EXPECT_EQ(rel["score_factors"].dump(), R"({"up":[],"down":[]})");
}

}  // namespace
}  // namespace orvanta
