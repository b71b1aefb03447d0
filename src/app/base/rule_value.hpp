#pragma once

// The read-only value tree a rule file is loaded into: null, bool, integer, real, text,
// list and map (entries kept in file order). Nothing outside the loader sees YAML.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/base/vocabulary.hpp"

namespace orvanta {

class RuleValue {
public:
    enum class Kind { Null, Bool, Int, Real, Text, List, Map };
    using List = std::vector<RuleValue>;
    using Map = std::vector<std::pair<std::string, RuleValue>>;

    RuleValue() = default;
    static RuleValue boolean(bool b);
    static RuleValue integer(std::int64_t i);
    static RuleValue real(double d);
    static RuleValue text(std::string s);
    static RuleValue list(List items);
    static RuleValue map(Map entries);

    Kind kind() const { return kind_; }
    bool is_null() const { return kind_ == Kind::Null; }
    bool is_bool() const { return kind_ == Kind::Bool; }
    bool is_int() const { return kind_ == Kind::Int; }
    bool is_real() const { return kind_ == Kind::Real; }
    bool is_number() const { return kind_ == Kind::Int || kind_ == Kind::Real; }
    bool is_text() const { return kind_ == Kind::Text; }
    bool is_list() const { return kind_ == Kind::List; }
    bool is_map() const { return kind_ == Kind::Map; }

    // Typed reads; each throws std::runtime_error naming the expected kind on a mismatch.
    bool as_bool() const;
    std::int64_t as_int() const;  // a real with no fraction is accepted
    double as_double() const;     // an integer is widened
    const std::string& as_text() const;
    const List& as_list() const;
    const Map& as_map() const;

    // Map lookup: the entry's value, or nullptr when this is not a map or has no such key.
    const RuleValue* find(std::string_view key) const;
    bool has(std::string_view key) const { return find(key) != nullptr; }

    // Python-like truthiness: null, false, 0, 0.0, "" and empty containers are false.
    bool truthy() const;
    // Empty text, list or map, or null.
    bool empty() const;

    // Plain rendering: text as is, integers and reals in their shortest form, True/False, None.
    std::string to_plain() const;
    // Python-literal rendering: 'text', numbers plain, True/False/None, [a, b], {'k': v}.
    std::string to_repr() const;

    // The same tree: kinds, texts, order and values alike (reals bit for bit, so NaN equals NaN).
    friend bool operator==(const RuleValue& a, const RuleValue& b);

    static const RuleValue& null_value();
    static const RuleValue& empty_map();
    static const RuleValue& empty_list();

private:
    const std::string& str() const { return *static_cast<const std::string*>(node_.get()); }
    const List& items() const { return *static_cast<const List*>(node_.get()); }
    const Map& entries() const { return *static_cast<const Map*>(node_.get()); }

    // A rule set holds thousands of values: one scalar or one shared node each keeps them small.
    Kind kind_ = Kind::Null;
    union {
        bool bool_;
        std::int64_t int_ = 0;
        double real_;
    };
    std::shared_ptr<const void> node_;  // the std::string, List or Map of a text, list or map
};

// --- readers that apply the documented defaults -------------------------------------------

// The value under `key` when it is a map; the empty map when missing, null or empty.
const RuleValue& section(const RuleValue& parent, std::string_view key);
// The value under `key` when it is a list; the empty list when missing, null or empty.
const RuleValue& list_at(const RuleValue& parent, std::string_view key);

// A term list: the strings under `key` (non-text items are rendered plainly). Missing -> empty.
std::vector<std::string> term_list(const RuleValue& parent, std::string_view key);
std::vector<std::string> term_list(const RuleValue& list);

struct WeightedTerm {
    std::string term;
    double weight = 1.0;
};
// Entries `{<name_key>: text, weight: number}` (weight default 1.0); a bare string counts as weight 1.
std::vector<WeightedTerm> weighted_terms(const RuleValue& parent, std::string_view key,
                                         std::string_view name_key = "term");

// A number under `key`, or `fallback` when missing or null.
double number_or(const RuleValue& parent, std::string_view key, double fallback);
std::int64_t int_or(const RuleValue& parent, std::string_view key, std::int64_t fallback);
std::optional<std::int64_t> optional_int(const RuleValue& parent, std::string_view key);
// Text under `key` (a number or date is rendered plainly), or `fallback` when missing or null.
std::string text_or(const RuleValue& parent, std::string_view key, std::string_view fallback);
bool bool_or(const RuleValue& parent, std::string_view key, bool fallback);

struct Thresholds {
    double high = 0.55;
    double medium = 0.3;
};
Thresholds thresholds_of(const RuleValue& parent, std::string_view key = "thresholds");

inline ArticleLevel level_from_score(double score, const Thresholds& th) {
    return level_from_score(score, th.high, th.medium);
}

// The text under `reasons_template` for a level (keys high, medium, low); empty when absent.
std::string level_reason(const RuleValue& rule, ArticleLevel level);

}  // namespace orvanta
