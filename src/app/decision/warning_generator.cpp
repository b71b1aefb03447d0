/*
 * Produces the warning texts for a determination. generate_warnings walks the trigger keys in
 * order, handling each distinct key once, then appends one warning per distinct label and term
 * pair of the referenced documents. Most texts come from the trigger-to-message map built by
 * text_table; the important-change and order-acceptance keys read their own rule sections first.
 * Templates with placeholders go through format_rule_template, which throws RuleLoadError on a
 * malformed template instead of emitting it.
 */
#include "app/decision/warning_generator.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "app/base/errors.hpp"
#include "app/base/text_util.hpp"
#include "app/model/trigger_keys.hpp"

namespace orvanta {

namespace {

constexpr std::string_view DEFAULT_IMPORTANT_CHANGE_TEMPLATE =
    "印紙税上の重要事項（{labels}）の変更に該当する可能性があります。";

// Never returns; the error quotes the whole template.
[[noreturn]] void bad_template(std::string_view tpl, std::string_view what) {
    throw RuleLoadError("ルールのテンプレートが不正です（" + std::string(what) + "）: " + std::string(tpl));
}

// Trigger key -> text; a later entry of the same trigger wins.
std::unordered_map<std::string, std::string> text_table(const RuleSet& rules) {
    // Entries without a trigger all share the empty key.
    std::unordered_map<std::string, std::string> table;
    for (const auto& entry : rules.warning_rules().as_list()) {
        table[text_or(entry, "trigger", "")] = text_or(entry, "message", "");
    }
    return table;
}

// Changes without a label are skipped; with no labels at all the result is empty, so {labels} is
// filled with nothing.
std::string important_change_labels(const std::vector<ImportantChange>& changes) {
    std::vector<std::string> labels;
    for (const auto& c : changes) {
        if (!c.label.empty()) labels.push_back(c.label);
    }
    return join(labels, ", ");
}

}  // namespace

// A single left-to-right pass: each doubled brace emits one brace, and {name} takes the first
// value with that name. A name is read literally up to the next closing brace, so "{a{b}" looks up
// "a{b". Example: "x {labels} {{y}}" with labels=A gives "x A {y}".
std::string format_rule_template(std::string_view tpl, const std::vector<std::pair<std::string, std::string>>& values) {
    std::string out;
    out.reserve(tpl.size());
    for (std::size_t i = 0; i < tpl.size(); ++i) {
        const char c = tpl[i];
        if (c == '}') {
            if (i + 1 < tpl.size() && tpl[i + 1] == '}') {
                out.push_back('}');
                ++i;
                continue;
            }
            bad_template(tpl, "対応する { のない }");
        }
        if (c != '{') {
            out.push_back(c);
            continue;
        }
        if (i + 1 < tpl.size() && tpl[i + 1] == '{') {
            out.push_back('{');
            ++i;
            continue;
        }
        // An empty name, as in "{}", must itself be a key in values.
        const std::size_t close = tpl.find('}', i + 1);
        if (close == std::string_view::npos) bad_template(tpl, "閉じていない {");
        const std::string_view name = tpl.substr(i + 1, close - i - 1);
        const auto it = std::find_if(values.begin(), values.end(), [&](const auto& kv) { return kv.first == name; });
        if (it == values.end()) bad_template(tpl, "未知のプレースホルダ {" + std::string(name) + "}");
        out += it->second;
        // The loop's increment then steps past the closing brace.
        i = close;
    }
    return out;
}

std::vector<std::string> generate_warnings(const std::vector<std::string>& trigger_keys, const RuleSet& rules,
                                           const WarningExtra& extra) {
    const auto texts = text_table(rules);
    std::vector<std::string> out;
    std::unordered_set<std::string> handled;

    for (const auto& key : trigger_keys) {
        // Repeated keys are skipped, so a key's first occurrence fixes its place in the output.
        if (!handled.insert(key).second) continue;
        // The important-change key with no changes falls through to its ordinary table text.
        if (key == trigger_key::IMPORTANT_CHANGE_DETECTED && !extra.important_changes.empty()) {
            std::string tpl = text_or(rules.change_agreement(), "important_change_warning_message", "");
            // An empty template would show a blank warning; the built-in text stands in for it.
            if (tpl.empty()) tpl = DEFAULT_IMPORTANT_CHANGE_TEMPLATE;
            out.push_back(format_rule_template(tpl, {{"labels", important_change_labels(extra.important_changes)}}));
            continue;
        }
        // The acceptance key falls back to the table text when its own message is empty.
        if (key == trigger_key::ORDER_DOC_WITH_ACCEPTANCE_COLUMNS) {
            std::string message = text_or(rules.order_acceptance(), "acceptance_column_message", "");
            if (!message.empty()) {
                out.push_back(std::move(message));
                continue;
            }
        }
        const auto it = texts.find(key);
        // A key with no entry or an empty message produces no warning.
        if (it != texts.end() && !it->second.empty()) out.push_back(it->second);
    }

    const std::string reference_template = text_or(rules.reference_rules(), "warning_template", "");
    std::vector<std::pair<std::string, std::string>> seen;
    for (const auto& hit : extra.reference_hits) {
        std::pair<std::string, std::string> pair{hit.label, hit.term};
        if (std::find(seen.begin(), seen.end(), pair) != seen.end()) continue;
        seen.push_back(std::move(pair));
        // Without a reference template the hits are still deduplicated but produce no warnings.
        if (!reference_template.empty()) {
            out.push_back(format_rule_template(reference_template, {{"label", hit.label}, {"term", hit.term}}));
        }
    }
    return out;
}

}  // namespace orvanta
