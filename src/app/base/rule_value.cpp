/*
 * Builds and reads the immutable tree a rule file is loaded into. Each factory sets the kind tag
 * and either one scalar field or a shared const node holding the text, list or map. The typed
 * readers check that tag and throw a runtime_error naming both kinds on a mismatch. Rendering is
 * split: to_plain handles scalars and to_repr handles containers, each handing the other kinds to
 * its partner. The free readers wrap find with rule-file defaults: a missing or null key yields
 * the fallback or a shared static empty map or list, and a present value of the wrong kind throws.
 */
#include "app/base/rule_value.hpp"

#include <bit>
#include <cmath>
#include <stdexcept>

#include "app/base/text_util.hpp"

namespace orvanta {

namespace {

// Gives the kind words used in wrong_kind's message; "?" is reached only for a value outside the
// enum.
const char* kind_name(RuleValue::Kind k) {
    switch (k) {
        case RuleValue::Kind::Null:
            return "null";
        case RuleValue::Kind::Bool:
            return "bool";
        case RuleValue::Kind::Int:
            return "integer";
        case RuleValue::Kind::Real:
            return "real";
        case RuleValue::Kind::Text:
            return "text";
        case RuleValue::Kind::List:
            return "list";
        case RuleValue::Kind::Map:
            return "map";
    }
    return "?";
}

[[noreturn]] void wrong_kind(RuleValue::Kind expected, RuleValue::Kind got) {
    throw std::runtime_error(std::string("rule value: expected ") + kind_name(expected) + ", got " + kind_name(got));
}

std::string quote_repr(const std::string& s) {
    // Python's repr picks double quotes when the text holds a single quote and no double quote.
    const bool has_single = s.find('\'') != std::string::npos;
    const bool has_double = s.find('"') != std::string::npos;
    // Example: it's gives "it's" with nothing escaped, while a'b"c holds both quotes, so single
    // quotes are kept and the inner one is escaped: 'a\'b"c'.
    const char q = (has_single && !has_double) ? '"' : '\'';
    std::string out(1, q);
    for (char c : s) {
        // Only the chosen quote and the backslash are escaped; control characters other than
        // newline, tab and carriage return pass through unchanged.
        if (c == q || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out.push_back(c);
        }
    }
    out.push_back(q);
    return out;
}

std::string real_repr(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    std::string s = format_double(d);
    // ".0" is appended when the formatted text has no '.', 'e' or 'n'. If format_double gives "3",
    // the result is "3.0", so a whole real still reads differently from the integer 3.
    if (s.find_first_of(".en") == std::string::npos) s += ".0";
    return s;
}

}  // namespace

// A default-constructed value is Null. Each factory sets the kind and exactly one payload. Text,
// list and map contents go into a shared const node, so copies of the value point at the same
// node.
RuleValue RuleValue::boolean(bool b) {
    RuleValue v;
    v.kind_ = Kind::Bool;
    v.bool_ = b;
    return v;
}
RuleValue RuleValue::integer(std::int64_t i) {
    RuleValue v;
    v.kind_ = Kind::Int;
    v.int_ = i;
    return v;
}
RuleValue RuleValue::real(double d) {
    RuleValue v;
    v.kind_ = Kind::Real;
    v.real_ = d;
    return v;
}
RuleValue RuleValue::text(std::string s) {
    RuleValue v;
    v.kind_ = Kind::Text;
    v.node_ = std::make_shared<const std::string>(std::move(s));
    return v;
}
RuleValue RuleValue::list(List items) {
    RuleValue v;
    v.kind_ = Kind::List;
    v.node_ = std::make_shared<const List>(std::move(items));
    return v;
}
RuleValue RuleValue::map(Map entries) {
    RuleValue v;
    v.kind_ = Kind::Map;
    v.node_ = std::make_shared<const Map>(std::move(entries));
    return v;
}

bool RuleValue::as_bool() const {
    if (kind_ != Kind::Bool) wrong_kind(Kind::Bool, kind_);
    return bool_;
}
std::int64_t RuleValue::as_int() const {
    if (kind_ == Kind::Int) return int_;
    // Only a whole real inside the integer range converts: casting any other one is undefined
    // (on x86 1e20 became the most negative integer).
    if (kind_ == Kind::Real && std::floor(real_) == real_ && real_ >= -0x1p63 && real_ < 0x1p63) {
        // Traces: 2.0 returns 2; 2.5, 1e20, infinity and NaN fail the test and throw naming
        // integer and real. The lower bound is inclusive because -2^63 is the smallest int64_t,
        // and the upper bound is exclusive because 2^63 is one past the largest.
        return static_cast<std::int64_t>(real_);
    }
    wrong_kind(Kind::Int, kind_);
}
double RuleValue::as_double() const {
    if (kind_ == Kind::Real) return real_;
    // Integers beyond 2^53 may round to the nearest representable double.
    if (kind_ == Kind::Int) return static_cast<double>(int_);
    wrong_kind(Kind::Real, kind_);
}
const std::string& RuleValue::as_text() const {
    if (kind_ != Kind::Text) wrong_kind(Kind::Text, kind_);
    return str();
}
const RuleValue::List& RuleValue::as_list() const {
    if (kind_ != Kind::List) wrong_kind(Kind::List, kind_);
    return items();
}
const RuleValue::Map& RuleValue::as_map() const {
    if (kind_ != Kind::Map) wrong_kind(Kind::Map, kind_);
    return entries();
}

// A linear scan in file order; when a key appears twice, the first entry wins.
const RuleValue* RuleValue::find(std::string_view key) const {
    if (kind_ != Kind::Map) return nullptr;
    for (const auto& [k, v] : entries()) {
        if (k == key) return &v;
    }
    return nullptr;
}

// Differs from empty(): 0, 0.0 and false are not empty but are falsy.
bool RuleValue::truthy() const {
    switch (kind_) {
        case Kind::Null:
            return false;
        case Kind::Bool:
            return bool_;
        case Kind::Int:
            return int_ != 0;
        case Kind::Real:
            return real_ != 0.0;
        case Kind::Text:
            return !str().empty();
        case Kind::List:
            return !items().empty();
        case Kind::Map:
            return !entries().empty();
    }
    return false;
}

bool RuleValue::empty() const {
    switch (kind_) {
        case Kind::Null:
            return true;
        case Kind::Text:
            return str().empty();
        case Kind::List:
            return items().empty();
        case Kind::Map:
            return entries().empty();
        default:
            return false;
    }
}

// Text at the top level comes out bare, but inside a list or map to_repr quotes it. Example: a
// list of 1, "a" and null renders as [1, 'a', None].
std::string RuleValue::to_plain() const {
    switch (kind_) {
        case Kind::Null:
            return "None";
        case Kind::Bool:
            return bool_ ? "True" : "False";
        case Kind::Int:
            return std::to_string(int_);
        case Kind::Real:
            return real_repr(real_);
        case Kind::Text:
            return str();
        default:
            return to_repr();
    }
}

std::string RuleValue::to_repr() const {
    switch (kind_) {
        case Kind::Text:
            return quote_repr(str());
        case Kind::List: {
            std::string out = "[";
            for (std::size_t i = 0; i < items().size(); ++i) {
                if (i) out += ", ";
                out += items()[i].to_repr();
            }
            return out + "]";
        }
        case Kind::Map: {
            std::string out = "{";
            for (std::size_t i = 0; i < entries().size(); ++i) {
                if (i) out += ", ";
                out += quote_repr(entries()[i].first) + ": " + entries()[i].second.to_repr();
            }
            return out + "}";
        }
        default:
            return to_plain();
    }
}

bool operator==(const RuleValue& a, const RuleValue& b) {
    // Kinds must match first, so integer 1 and real 1.0 are unequal.
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
        case RuleValue::Kind::Null:
            return true;
        case RuleValue::Kind::Bool:
            return a.bool_ == b.bool_;
        case RuleValue::Kind::Int:
            return a.int_ == b.int_;
        case RuleValue::Kind::Real:
            // Comparing bit patterns makes 0.0 and -0.0 unequal.
            return std::bit_cast<std::uint64_t>(a.real_) == std::bit_cast<std::uint64_t>(b.real_);
        case RuleValue::Kind::Text:
            return a.str() == b.str();
        case RuleValue::Kind::List:
            // Map comparison is by entry order, so the same keys in a different order compare
            // unequal.
            return a.items() == b.items();
        case RuleValue::Kind::Map:
            return a.entries() == b.entries();
    }
    return false;
}

// Function-local statics are built once on first call, so the returned references stay valid for
// the whole program.
const RuleValue& RuleValue::null_value() {
    static const RuleValue v{};
    return v;
}
const RuleValue& RuleValue::empty_map() {
    static const RuleValue v = RuleValue::map({});
    return v;
}
const RuleValue& RuleValue::empty_list() {
    static const RuleValue v = RuleValue::list({});
    return v;
}

const RuleValue& section(const RuleValue& parent, std::string_view key) {
    const RuleValue* v = parent.find(key);
    // Because empty() is true for empty text, an empty string under the key also yields the empty
    // map. A scalar such as 0 or false is not empty and throws.
    if (!v || v->is_null() || v->empty()) return RuleValue::empty_map();
    if (!v->is_map()) throw std::runtime_error("rule section '" + std::string(key) + "' must be a mapping");
    return *v;
}

const RuleValue& list_at(const RuleValue& parent, std::string_view key) {
    const RuleValue* v = parent.find(key);
    if (!v || v->is_null() || v->empty()) return RuleValue::empty_list();
    if (!v->is_list()) throw std::runtime_error("rule key '" + std::string(key) + "' must be a list");
    return *v;
}

std::vector<std::string> term_list(const RuleValue& list) {
    std::vector<std::string> out;
    // A non-list argument gives no terms, while the keyed overload below throws through list_at
    // instead.
    if (!list.is_list()) return out;
    out.reserve(list.as_list().size());
    for (const auto& item : list.as_list()) {
        if (item.is_null()) continue;
        // Null items are skipped, and other items are rendered plainly, so 5 becomes "5" and a
        // nested list becomes its repr.
        out.push_back(item.to_plain());
    }
    return out;
}

std::vector<std::string> term_list(const RuleValue& parent, std::string_view key) {
    return term_list(list_at(parent, key));
}

std::vector<WeightedTerm> weighted_terms(const RuleValue& parent, std::string_view key, std::string_view name_key) {
    std::vector<WeightedTerm> out;
    for (const auto& item : list_at(parent, key).as_list()) {
        if (item.is_map()) {
            WeightedTerm w;
            // A map item without the name key gets an empty term; a weight that is not a number
            // throws through as_double.
            w.term = text_or(item, name_key, "");
            w.weight = number_or(item, "weight", 1.0);
            out.push_back(std::move(w));
        } else if (!item.is_null()) {
            out.push_back({item.to_plain(), 1.0});
        }
    }
    return out;
}

double number_or(const RuleValue& parent, std::string_view key, double fallback) {
    const RuleValue* v = parent.find(key);
    if (!v || v->is_null()) return fallback;
    // Only integers and reals are read here; numeric-looking text such as "0.5" throws.
    return v->as_double();
}

std::int64_t int_or(const RuleValue& parent, std::string_view key, std::int64_t fallback) {
    const RuleValue* v = parent.find(key);
    if (!v || v->is_null()) return fallback;
    return v->as_int();
}

std::optional<std::int64_t> optional_int(const RuleValue& parent, std::string_view key) {
    const RuleValue* v = parent.find(key);
    if (!v || v->is_null()) return std::nullopt;
    return v->as_int();
}

std::string text_or(const RuleValue& parent, std::string_view key, std::string_view fallback) {
    const RuleValue* v = parent.find(key);
    if (!v || v->is_null()) return std::string(fallback);
    if (v->is_list() || v->is_map()) throw std::runtime_error("rule key '" + std::string(key) + "' must be text");
    return v->to_plain();
}

bool bool_or(const RuleValue& parent, std::string_view key, bool fallback) {
    const RuleValue* v = parent.find(key);
    if (!v || v->is_null()) return fallback;
    // Truthiness decides, so any non-empty text, even "no", gives true, while 0 gives false.
    return v->truthy();
}

Thresholds thresholds_of(const RuleValue& parent, std::string_view key) {
    const RuleValue& t = section(parent, key);
    Thresholds th;
    // When the section is missing, it is the empty map, so both struct defaults (0.55 and 0.3) are
    // kept.
    th.high = number_or(t, "high", th.high);
    th.medium = number_or(t, "medium", th.medium);
    return th;
}

std::string level_reason(const RuleValue& rule, ArticleLevel level) {
    // Any level other than High or Medium reads the "low" entry.
    std::string_view key = "low";
    if (level == ArticleLevel::High) key = "high";
    if (level == ArticleLevel::Medium) key = "medium";
    return text_or(section(rule, "reasons_template"), key, "");
}

}  // namespace orvanta
