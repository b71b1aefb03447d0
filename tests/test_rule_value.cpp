/*
 * Tests RuleValue's typed reads, truthiness and renderings, and the rule readers that pull
 * sections, lists, scalars and weighted terms out of YAML parsed by parse_rule_yaml. Most tests
 * are tables of cases, and each case name is streamed into the failure message. Failures are
 * checked by their exact message text, which error_of captures, so the wording of each thrown
 * message is part of what these tests fix.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/base/rule_value.hpp"
#include "app/rules/rule_loader.hpp"

namespace orvanta {
namespace {

using V = RuleValue;
using Strings = std::vector<std::string>;

// Runs the read and returns the what() text of a std::runtime_error, or "(no error)" if it returns
// normally. Other exception types propagate and fail the test. "(no error)" is itself an expected
// value where a read must not throw.
std::string error_of(const std::function<void()>& read) {
    try {
        read();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

// as_int takes a real only when it is whole and fits int64. Fractions, infinities, NaN and
// out-of-range whole reals all report the kind "real". 2^63 is one past the int64 maximum, while
// -2^63 (checked in the next test) is exactly the minimum.
TEST(RuleValue, WrongKindReadsNameTheExpectedKind) {
    struct Case {
        const char* name;
        std::function<void()> read;
        std::string message;
    };
    const std::vector<Case> cases{
        {"bool as integer", [] { V::boolean(true).as_int(); }, "rule value: expected integer, got bool"},
        {"text as integer", [] { V::text("1").as_int(); }, "rule value: expected integer, got text"},
        {"fraction as integer", [] { V::real(2.5).as_int(); }, "rule value: expected integer, got real"},
        {"infinity as integer", [] { V::real(INFINITY).as_int(); }, "rule value: expected integer, got real"},
        {"nan as integer", [] { V::real(NAN).as_int(); }, "rule value: expected integer, got real"},
        // Whole reals outside the integer range: converting them is undefined, not a number.
        {"1e20 as integer", [] { V::real(1e20).as_int(); }, "rule value: expected integer, got real"},
        {"2^63 as integer", [] { V::real(0x1p63).as_int(); }, "rule value: expected integer, got real"},
        {"-1e19 as integer", [] { V::real(-1e19).as_int(); }, "rule value: expected integer, got real"},
        {"integer as bool", [] { V::integer(1).as_bool(); }, "rule value: expected bool, got integer"},
        {"text as real", [] { V::text("0.5").as_double(); }, "rule value: expected real, got text"},
        {"bool as real", [] { V::boolean(false).as_double(); }, "rule value: expected real, got bool"},
        {"null as text", [] { V().as_text(); }, "rule value: expected text, got null"},
        {"real as text", [] { V::real(1.0).as_text(); }, "rule value: expected text, got real"},
        {"map as list", [] { V::map({}).as_list(); }, "rule value: expected list, got map"},
        {"list as map", [] { V::list({}).as_map(); }, "rule value: expected map, got list"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.read), c.message) << c.name;
}

// -0.0 gives 0 and -2^63 gives exactly INT64_MIN. Doubles near 2^63 are spaced 1024 apart, so 2^63
// - 1024 is representable and converts without loss.
TEST(RuleValue, NumbersConvertWhenNothingIsLost) {
    EXPECT_EQ(V::real(3.0).as_int(), 3);
    EXPECT_EQ(V::real(-0.0).as_int(), 0);
    EXPECT_EQ(V::real(-0x1p63).as_int(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(V::real(0x1p63 - 1024).as_int(), INT64_C(9223372036854774784));  // the largest double below 2^63
    EXPECT_EQ(V::integer(-7).as_double(), -7.0);
    // A rule number written as a real too large for an integer is refused, not wrapped around.
    const V v = parse_rule_yaml("max_inclusive: 1e20\n", "t");
    // YAML reads 1e20 as a real, so int_or reaches as_int and must throw rather than return a
    // wrapped integer.
    EXPECT_TRUE(v.find("max_inclusive")->is_real());
    EXPECT_EQ(error_of([&] { int_or(v, "max_inclusive", 0); }), "rule value: expected integer, got real");
}

// Zero numbers are falsy while NaN is truthy. Containers are truthy even when they only hold null.
// empty() is true only for null and for empty text, lists and maps, never for false or 0.
TEST(RuleValue, TruthinessAndEmptiness) {
    struct Case {
        const char* name;
        V value;
        bool truthy;
        bool empty;
    };
    const std::vector<Case> cases{
        {"null", V(), false, true},
        {"false", V::boolean(false), false, false},
        {"true", V::boolean(true), true, false},
        {"0", V::integer(0), false, false},
        {"-1", V::integer(-1), true, false},
        {"0.0", V::real(0.0), false, false},
        {"-0.0", V::real(-0.0), false, false},
        {"nan", V::real(NAN), true, false},
        {"empty text", V::text(""), false, true},
        {"text 0", V::text("0"), true, false},
        {"empty list", V::list({}), false, true},
        {"list of null", V::list({V()}), true, false},
        {"empty map", V::map({}), false, true},
        {"map to null", V::map({{"k", V()}}), true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.truthy(), c.truthy) << c.name;
        EXPECT_EQ(c.value.empty(), c.empty) << c.name;
    }
}

// to_plain and to_repr differ only for text at the top level, which repr quotes. Items inside
// lists and maps are quoted in both. Text takes single quotes unless it contains ' and no ", then
// double quotes; with both kinds of quote it takes single quotes and escapes the '. Whole reals
// keep ".0", and large or tiny reals use exponent form such as 1e+16.
TEST(RuleValue, PlainAndPythonLiteralRenderings) {
    struct Case {
        V value;
        std::string plain;
        std::string repr;
    };
    const std::vector<Case> cases{
        {V(), "None", "None"},
        {V::boolean(true), "True", "True"},
        {V::boolean(false), "False", "False"},
        {V::integer(-1234), "-1234", "-1234"},
        {V::real(0.5), "0.5", "0.5"},
        {V::real(3.0), "3.0", "3.0"},
        {V::real(1e16), "1e+16", "1e+16"},
        {V::real(1.5e-7), "1.5e-07", "1.5e-07"},
        {V::real(NAN), "nan", "nan"},
        {V::real(-INFINITY), "-inf", "-inf"},
        {V::text("契約"), "契約", "'契約'"},
        {V::text("it's"), "it's", "\"it's\""},
        {V::text("it's \"x\""), "it's \"x\"", R"('it\'s "x"')"},
        {V::text("a\\b\n\t\r"), "a\\b\n\t\r", R"('a\\b\n\t\r')"},
        {V::list({V::text("a"), V::integer(1), V(), V::list({})}), "['a', 1, None, []]", "['a', 1, None, []]"},
        {V::map({{"k", V::boolean(true)}, {"it's", V::map({{"x", V::real(0.5)}})}}),
         R"({'k': True, "it's": {'x': 0.5}})", R"({'k': True, "it's": {'x': 0.5}})"},
    };
    for (const auto& c : cases) {
        // Each rendering is labelled with the other, so a failing row shows both forms.
        EXPECT_EQ(c.value.to_plain(), c.plain) << c.repr;
        EXPECT_EQ(c.value.to_repr(), c.repr) << c.plain;
    }
}

// The readers are given YAML as a rule file would hold it.
const V& sample() {
    // Parsed once and shared by the RuleReaders tests. null_key has no value and so reads as null.
    // whole_real 4.0 stays a real, which lets int_or's whole-real path be tested.
    static const V v = parse_rule_yaml(R"(
map: {a: 1}
null_key:
empty_map: {}
empty_list: []
empty_text: ''
list: [x]
zero: 0
text: 十
int: 3
real: 0.25
whole_real: 4.0
flag: false
)",
                                       "sample.yaml");
    return v;
}

// section and list_at give an empty map or list for a key that is absent, null, or any empty
// value, even an empty value of the other container kind. A non-empty value of the wrong kind
// throws with the key named.
TEST(RuleReaders, SectionAndListAtGiveEmptyDefaultsOrNameTheKey) {
    const V& v = sample();
    EXPECT_EQ(section(v, "map").to_repr(), "{'a': 1}");
    EXPECT_EQ(list_at(v, "list").to_repr(), "['x']");
    for (const char* key : {"absent", "null_key", "empty_map", "empty_list", "empty_text"}) {
        EXPECT_TRUE(section(v, key).is_map() && section(v, key).empty()) << key;
        EXPECT_TRUE(list_at(v, key).is_list() && list_at(v, key).empty()) << key;
    }
    // A parent that is not a map has no keys.
    EXPECT_TRUE(section(V::list({V::text("map")}), "map").empty());
    // A null parent likewise yields the empty default instead of throwing.
    EXPECT_TRUE(list_at(V(), "list").empty());
    for (const char* key : {"list", "zero", "text"}) {
        EXPECT_EQ(error_of([&] { section(v, key); }), "rule section '" + std::string(key) + "' must be a mapping");
    }
    EXPECT_EQ(error_of([&] { list_at(v, "map"); }), "rule key 'map' must be a list");
    // thresholds_of reads its named section through the same mapping check as section.
    EXPECT_EQ(error_of([&] { thresholds_of(v, "list"); }), "rule section 'list' must be a mapping");
}

// number_or accepts integers, and int_or accepts whole reals. Null or absent values give the
// fallback. text_or renders scalars plainly, so a bool gives "False", but it throws for lists and
// maps. bool_or goes by truthiness, so 0 reads as false and 3 as true.
TEST(RuleReaders, ScalarReadersApplyTheirFallbacks) {
    const V& v = sample();
    EXPECT_EQ(number_or(v, "int", 9.0), 3.0);
    EXPECT_EQ(number_or(v, "real", 9.0), 0.25);
    EXPECT_EQ(number_or(v, "null_key", 9.0), 9.0);
    EXPECT_EQ(int_or(v, "whole_real", 9), 4);
    EXPECT_EQ(int_or(v, "null_key", 9), 9);
    EXPECT_EQ(int_or(v, "absent", 9), 9);
    EXPECT_EQ(optional_int(v, "int"), std::optional<std::int64_t>(3));
    EXPECT_EQ(optional_int(v, "null_key"), std::nullopt);
    EXPECT_EQ(optional_int(v, "absent"), std::nullopt);
    EXPECT_EQ(text_or(v, "text", "-"), "十");
    EXPECT_EQ(text_or(v, "int", "-"), "3");
    EXPECT_EQ(text_or(v, "real", "-"), "0.25");
    EXPECT_EQ(text_or(v, "flag", "-"), "False");
    EXPECT_EQ(text_or(v, "empty_text", "-"), "");
    EXPECT_EQ(text_or(v, "null_key", "-"), "-");
    EXPECT_FALSE(bool_or(v, "flag", true));
    EXPECT_FALSE(bool_or(v, "zero", true));
    EXPECT_TRUE(bool_or(v, "int", false));
    EXPECT_TRUE(bool_or(v, "null_key", true));
    EXPECT_TRUE(bool_or(v, "absent", true));
    // The sample has no thresholds key, so both defaults apply: high 0.55 and medium 0.3.
    const Thresholds defaults = thresholds_of(v);
    EXPECT_EQ(defaults.high, 0.55);
    EXPECT_EQ(defaults.medium, 0.3);

    EXPECT_EQ(error_of([&] { number_or(v, "text", 0); }), "rule value: expected real, got text");
    EXPECT_EQ(error_of([&] { int_or(v, "real", 0); }), "rule value: expected integer, got real");
    EXPECT_EQ(error_of([&] { optional_int(v, "flag"); }), "rule value: expected integer, got bool");
    EXPECT_EQ(error_of([&] { text_or(v, "list", ""); }), "rule key 'list' must be text");
    EXPECT_EQ(error_of([&] { text_or(v, "map", ""); }), "rule key 'map' must be text");
}

// term_list renders each item with to_plain, keeps empty text, skips null (~) and shows a nested
// list in its quoted form. A parent that is not a map gives an empty list.
TEST(RuleReaders, TermListsRenderItemsPlainlyAndSkipNulls) {
    const V v = parse_rule_yaml(R"(
terms: [請負, 100, 0.5, true, ~, '', [a, b]]
weighted:
  - {term: 請負, weight: 2}
  - {term: 完成, weight: ~}
  - {weight: 3}
  - 納品
  - ~
  - 7
tags: [{tag: deliverable, weight: 0.5}, {term: not_a_tag}]
heavy: [{term: x, weight: heavy}]
)",
                                "t.yaml");
    EXPECT_EQ(term_list(v, "terms"), (Strings{"請負", "100", "0.5", "True", "", "['a', 'b']"}));
    EXPECT_TRUE(term_list(V::text("請負")).empty());

    Strings terms;
    std::vector<double> weights;
    for (const auto& w : weighted_terms(v, "weighted")) {
        terms.push_back(w.term);
        weights.push_back(w.weight);
    }
    // A map without the name gives an empty term with its weight.
    EXPECT_EQ(terms, (Strings{"請負", "完成", "", "納品", "7"}));
    // Weights trace as follows: 2 as given, null becomes 1.0, 3 as given, and bare scalars such as
    // 納品 and 7 get 1.0. The ~ item is skipped, so five entries remain from six.
    EXPECT_EQ(weights, (std::vector<double>{2.0, 1.0, 3.0, 1.0, 1.0}));
    // The third argument renames the term key. {term: not_a_tag} therefore has no "tag" and gives
    // an empty term.
    const auto tags = weighted_terms(v, "tags", "tag");
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].term, "deliverable");
    EXPECT_EQ(tags[0].weight, 0.5);
    EXPECT_EQ(tags[1].term, "");
    // A text weight throws from as_double. term_list on the same key only renders the maps as text
    // and does not throw.
    EXPECT_EQ(error_of([&] { weighted_terms(v, "heavy"); }), "rule value: expected real, got text");
    EXPECT_EQ(error_of([&] { term_list(v, "heavy"); }), "(no error)");
}

// "terms:" with no value reads as an empty list. A thresholds map holding only high keeps medium
// at its default of 0.3.
TEST(RuleReaders, DefaultsForMissingNullAndEmpty) {
    const RuleValue v = parse_rule_yaml(
        "terms:\nweighted:\n  - {term: 請負, weight: 2}\n  - {term: 完成}\n  - 納品\nthresholds: {high: 0.7}\n", "t");
    EXPECT_TRUE(term_list(v, "terms").empty());
    EXPECT_TRUE(term_list(v, "absent").empty());
    const auto w = weighted_terms(v, "weighted");
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0].term, "請負");
    EXPECT_DOUBLE_EQ(w[0].weight, 2.0);
    EXPECT_DOUBLE_EQ(w[1].weight, 1.0);
    EXPECT_EQ(w[2].term, "納品");
    const Thresholds th = thresholds_of(v);
    EXPECT_DOUBLE_EQ(th.high, 0.7);
    EXPECT_DOUBLE_EQ(th.medium, 0.3);
    EXPECT_DOUBLE_EQ(number_or(v, "absent", 2.5), 2.5);
    EXPECT_EQ(text_or(v, "absent", "x"), "x");
}

}  // namespace
}  // namespace orvanta
