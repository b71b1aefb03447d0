#pragma once

// Small rule sets for tests, built in memory: every rule file empty except the YAML texts given.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/rules/rule_loader.hpp"
#include "test_support.hpp"

namespace orvanta::test {

using RuleFiles = std::vector<std::pair<std::string_view, std::string>>;

// `files` maps RULE_FILES keys ("article2", "tax_rates", ...) to YAML text.
inline RuleSet make_rules(const RuleFiles& files) {
    std::vector<RuleValue> contents;
    for (const auto& rf : RULE_FILES) {
        RuleValue v;
        for (const auto& [key, yaml] : files) {
            if (key == rf.key) v = parse_rule_yaml(yaml, std::string(rf.file_name));
        }
        contents.push_back(std::move(v));
    }
    return RuleSet(std::move(contents), "in-memory");
}

// The shipped text of one rule file, to combine with test-made files.
inline std::string shipped_rule_text(std::string_view file_name) {
    return read_file(shipped_rules_dir() / file_name);
}

// The shipped tax tables and reduced-rate rules, plus `files`.
inline RuleSet make_rules_with_shipped_tax(RuleFiles files = {}) {
    files.emplace_back("tax_rates", shipped_rule_text("11_tax_rates.yaml"));
    files.emplace_back("reduced_tax_rules", shipped_rule_text("12_reduced_tax_rules.yaml"));
    return make_rules(files);
}

}  // namespace orvanta::test
