/*
 * Checks the shape of a loaded rule set and collects readable problems instead of stopping at the
 * first one. Missing keys, an unset schema version, patterns that fail to compile and tax tiers
 * without a tax are added as messages, each prefixed with its bracketed section name. A value of
 * the wrong kind, such as a list where a mapping is expected, throws RuleLoadError at once. The
 * helpers split the work: expect_map treats null as an empty mapping, require_keys folds all
 * absent keys of a section into one message, and check_patterns compiles each pattern. Sections
 * are checked in a fixed order: metadata, tags, the three article sections, order_acceptance,
 * tax_tables, title_aliases, change_agreement.
 */
#include "app/rules/rule_schema_validator.hpp"

#include <array>
#include <stdexcept>
#include <string_view>

#include "app/base/regex.hpp"

namespace orvanta {

namespace {

// Quotes each key and joins them with commas, e.g. {"tag", "patterns"} gives ['tag', 'patterns'];
// an empty vector gives [].
std::string bracket_list(const std::vector<std::string>& keys) {
    std::string out = "[";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i) out += ", ";
        out += "'" + keys[i] + "'";
    }
    return out + "]";
}

// All keys absent from the section go into a single message, in the order of keys, so a section
// missing two keys adds one line, not two; nothing is added when every key is present.
template <std::size_t N>
void require_keys(const RuleValue& section, std::string_view name, const std::array<std::string_view, N>& keys,
                  std::vector<std::string>& messages) {
    std::vector<std::string> missing;
    for (auto k : keys) {
        if (!section.has(k)) missing.emplace_back(k);
    }
    if (!missing.empty()) messages.push_back("[" + std::string(name) + "] 必須キー欠落: " + bracket_list(missing));
}

// A null value stands for an empty mapping, so an absent section is not thrown on here; it then
// fails require_keys with every required key listed. Any other value that is not a mapping throws.
const RuleValue& expect_map(const RuleValue& v, std::string_view what) {
    if (v.is_null()) return RuleValue::empty_map();
    if (!v.is_map())
        throw RuleLoadError("ルールの形式が不正です: " + std::string(what) + " はマッピングである必要があります");
    return v;
}

// Each pattern of `key` must compile; PCRE2's message names the place and the pattern.
void check_patterns(const RuleValue& section, std::string_view name, std::string_view key,
                    std::vector<std::string>& messages) {
    // Building a throwaway Regex is the whole check; the compiled object is discarded. Errors are
    // collected rather than rethrown, so every bad pattern under all four keys is reported in one
    // pass.
    for (const auto& pattern : term_list(section, key)) {
        try {
            Regex compiled(pattern);
        } catch (const std::invalid_argument& e) {
            messages.push_back("[" + std::string(name) + "] " + std::string(key) +
                               " の正規表現が不正です: " + e.what());
        }
    }
}

}  // namespace

std::vector<std::string> validate(const RuleSet& rs) {
    std::vector<std::string> messages;

    const RuleValue& meta = expect_map(rs.metadata(), "metadata");
    const RuleValue* version = meta.find("schema_version");
    // A key that is present but not truthy is reported the same way as a missing one.
    if (!version || !version->truthy()) messages.emplace_back("[metadata] schema_version が未設定です");

    const RuleValue& tags = rs.tags();
    // Unlike the mapping sections, a null tags value is not tolerated: anything but a list throws.
    if (!tags.is_list()) throw RuleLoadError("ルールの形式が不正です: tags はリストである必要があります");
    // A null entry becomes an empty mapping and so reports both tag and patterns as missing; an
    // entry of any other kind throws.
    for (const auto& entry : tags.as_list()) {
        require_keys(expect_map(entry, "tags の要素"), "tag", std::array<std::string_view, 2>{"tag", "patterns"},
                     messages);
    }

    // The three sections share one set of required keys, so they are walked as one table; each
    // name serves both as the message prefix and as the label in expect_map's error.
    const std::array<std::pair<std::string_view, const RuleValue*>, 3> sections{{
        {"article2", &rs.article2()},
        {"article7", &rs.article7()},
        {"non_taxable_mandate", &rs.non_taxable_mandate()},
    }};
    for (const auto& [name, section] : sections) {
        require_keys(expect_map(*section, name), name,
                     std::array<std::string_view, 3>{"article_id", "positive_tags", "thresholds"}, messages);
    }

    const RuleValue& order_acceptance = expect_map(rs.order_acceptance(), "order_acceptance");
    for (std::string_view key : {"electronic_only_patterns", "separate_acceptance_patterns",
                                 "master_contract_formation_patterns", "filled_acceptance_patterns"}) {
        check_patterns(order_acceptance, "order_acceptance", key, messages);
    }

    const RuleValue& tables = expect_map(rs.tax_tables(), "tax_tables");
    // Only presence is checked here; the contents of article_7 are not inspected further.
    if (!tables.has("article_2")) messages.emplace_back("[tax_tables] article_2 が未設定です");
    if (!tables.has("article_7")) messages.emplace_back("[tax_tables] article_7 が未設定です");

    const RuleValue* art2 = tables.find("article_2");
    // Only a present, non-empty article_2 is opened; an absent or null tiers value skips the tier
    // check.
    if (art2 && !art2->empty()) {
        const RuleValue& table = expect_map(*art2, "tax_tables.article_2");
        const RuleValue* tiers = table.find("tiers");
        if (tiers && !tiers->is_null()) {
            if (!tiers->is_list()) {
                throw RuleLoadError("ルールの形式が不正です: tax_tables.article_2.tiers はリストである必要があります");
            }
            for (const auto& tier : tiers->as_list()) {
                const RuleValue& t = expect_map(tier, "tax_tables.article_2.tiers の要素");
                // The tier's own representation is appended so the offending entry can be found in
                // the rules.
                if (!t.has("tax")) messages.push_back("[tax_tables.article_2.tiers] tax 欠落: " + t.to_repr());
            }
        }
    }

    // The names of kinds not taxable as such, and the phrases of a matter that does not change.
    for (const auto& entry : rs.title_aliases().as_list()) {
        // Entries that are not mappings are skipped, not rejected.
        if (!entry.is_map()) continue;
        for (std::string_view key : {"not_taxable_as_such", "not_taxable_as_offer"}) {
            const RuleValue* name = entry.find(key);
            // A null value is allowed; only a value that is neither null nor text throws.
            if (name && !name->is_null() && !name->is_text()) {
                throw RuleLoadError("ルールの形式が不正です: title_aliases の " + std::string(key) +
                                    " は文字列である必要があります");
            }
        }
    }
    const RuleValue& change = rs.change_agreement();
    // When change_agreement is not a mapping this check is skipped entirely.
    const RuleValue* phrases = change.is_map() ? change.find("no_change_phrases") : nullptr;
    if (phrases && !phrases->is_null() && !phrases->is_list()) {
        throw RuleLoadError("ルールの形式が不正です: change_agreement.no_change_phrases はリストである必要があります");
    }
    return messages;
}

}  // namespace orvanta
