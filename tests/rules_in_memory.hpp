#pragma once

// Rule sets built from YAML text in the test itself, so each case shows the rules it runs on.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/rules/rule_loader.hpp"

namespace orvanta::testing {

// Files not named stay empty, as an empty file would.
inline RuleSet rules_from_yaml(std::initializer_list<std::pair<std::string_view, std::string_view>> files) {
    std::vector<RuleValue> contents(RULE_FILES.size());
    for (const auto& [key, yaml] : files) {
        for (std::size_t i = 0; i < RULE_FILES.size(); ++i) {
            if (RULE_FILES[i].key == key) contents[i] = parse_rule_yaml(yaml, std::string(RULE_FILES[i].file_name));
        }
    }
    return RuleSet(std::move(contents), {});
}

}  // namespace orvanta::testing
