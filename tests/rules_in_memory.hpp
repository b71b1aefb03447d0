#pragma once

// Rule sets built from YAML text in the test itself, so each case shows the rules it runs on.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "rule_set_builder.hpp"

namespace orvanta::test {

// Files not named stay empty, as an empty file would.
inline RuleSet rules_from_yaml(std::initializer_list<std::pair<std::string_view, std::string_view>> files) {
    RuleFiles texts;
    for (const auto& [key, yaml] : files) texts.emplace_back(key, std::string(yaml));
    return make_rules(texts);
}

}  // namespace orvanta::test
