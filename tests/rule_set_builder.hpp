#pragma once

// Rule sets built in memory from YAML texts written in the test itself, so each case shows the
// rules it runs on. Every rule file not given stays empty, as an empty file would.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/rules/rule_loader.hpp"
#include "test_support.hpp"

namespace orvanta::test {

// The YAML text of one rule file, under its RULE_FILES key ("article2", "tax_rates", ...).
struct RuleText {
    RuleText(std::string_view key, std::string_view yaml) : key(key), yaml(yaml) {}
    std::string_view key;
    std::string yaml;
};
using RuleFiles = std::vector<RuleText>;

// A key that names no rule file, or one given twice, throws: a typo must not leave a test
// running on empty rules.
inline RuleSet make_rules(const RuleFiles& files) {
    for (std::size_t i = 0; i < files.size(); ++i) {
        bool known = false;
        for (const auto& rf : RULE_FILES) known = known || rf.key == files[i].key;
        if (!known) throw std::invalid_argument("no rule file has the key " + std::string(files[i].key));
        for (std::size_t j = 0; j < i; ++j) {
            if (files[j].key == files[i].key)
                throw std::invalid_argument("rule file given twice: " + std::string(files[i].key));
        }
    }
    std::vector<RuleValue> contents;
    for (const auto& rf : RULE_FILES) {
        RuleValue v;
        for (const auto& f : files) {
            if (f.key == rf.key) v = parse_rule_yaml(f.yaml, std::string(rf.file_name));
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
