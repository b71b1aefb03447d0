#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/errors.hpp"
#include "app/base/rule_value.hpp"
#include "app/base/term_matcher.hpp"

namespace orvanta {

struct RuleFile {
    std::string_view key;
    std::string_view file_name;
};

// The rule files, in load order.
inline constexpr std::array<RuleFile, 23> RULE_FILES{{
    {"metadata", "00_metadata.yaml"},
    {"document_articles", "01_document_articles.yaml"},
    {"title_aliases", "02_title_aliases.yaml"},
    {"tax_requirement_tags", "03_tax_requirement_tags.yaml"},
    {"article2", "04_article2_contract_for_work.yaml"},
    {"article7", "05_article7_continuous_basic_contract.yaml"},
    {"non_taxable_mandate", "06_non_taxable_mandate.yaml"},
    {"order_acceptance", "07_order_acceptance_rules.yaml"},
    {"change_agreement", "08_change_agreement.yaml"},
    {"reference_rules", "09_reference_rules.yaml"},
    {"amount_rules", "10_amount_rules.yaml"},
    {"tax_rates", "11_tax_rates.yaml"},
    {"reduced_tax_rules", "12_reduced_tax_rules.yaml"},
    {"warning_rules", "13_warning_rules.yaml"},
    {"source_map", "14_source_map.yaml"},
    {"article17_receipt", "15_article17_receipt.yaml"},
    {"article1_contracts", "16_article1_contracts.yaml"},
    {"article13_guarantee", "17_article13_guarantee.yaml"},
    {"article15_assignment_assumption", "18_article15_assignment_assumption.yaml"},
    {"article14_deposit", "19_article14_deposit.yaml"},
    {"article8_deposit_certificate", "20_article8_deposit_certificate.yaml"},
    {"article18_passbook", "21_article18_passbook.yaml"},
    {"article5_merger", "22_article5_merger.yaml"},
}};

// The loaded rule database: read-only after load_rules.
class RuleSet {
public:
    RuleSet(std::vector<RuleValue> contents, std::filesystem::path rules_dir);

    const std::filesystem::path& rules_dir() const { return rules_dir_; }

    // Raw access by RULE_FILES key; an unknown key throws std::out_of_range.
    const RuleValue& operator[](std::string_view key) const;
    // The content, or `fallback` for an unknown key.
    const RuleValue& get(std::string_view key, const RuleValue& fallback = RuleValue::null_value()) const;
    std::vector<std::string> keys() const;

    // Section accessors: an empty file or missing section gives an empty map or list.
    const RuleValue& metadata() const { return whole("metadata"); }
    const RuleValue& title_aliases() const { return nested_list("title_aliases", "title_aliases"); }
    const RuleValue& tags() const { return nested_list("tax_requirement_tags", "tags"); }
    const RuleValue& article2() const { return whole("article2"); }
    const RuleValue& article7() const { return whole("article7"); }
    const RuleValue& non_taxable_mandate() const { return whole("non_taxable_mandate"); }
    const RuleValue& order_acceptance() const { return whole("order_acceptance"); }
    const RuleValue& change_agreement() const { return whole("change_agreement"); }
    const RuleValue& reference_rules() const { return whole("reference_rules"); }
    const RuleValue& amount_rules() const { return whole("amount_rules"); }
    const RuleValue& tax_tables() const { return nested_map("tax_rates", "tax_tables"); }
    const RuleValue& reduced_tax_tables() const { return nested_map("reduced_tax_rules", "reduced_tax_tables"); }
    const RuleValue& reduced_tax_rules_v2() const { return nested_map("reduced_tax_rules", "reduced_tax_rules"); }
    const RuleValue& contract_date_rules() const { return nested_map("reduced_tax_rules", "contract_date"); }
    const RuleValue& warning_rules() const { return nested_list("warning_rules", "warnings"); }
    const RuleValue& article17_receipt() const { return nested_map("article17_receipt", "article17_receipt"); }
    const RuleValue& article1_contracts() const { return nested_map("article1_contracts", "article1_contracts"); }
    const RuleValue& article13_guarantee() const { return nested_map("article13_guarantee", "article13_guarantee"); }
    const RuleValue& article15_assignment_assumption() const {
        return nested_map("article15_assignment_assumption", "article15_assignment_assumption");
    }
    const RuleValue& article14_deposit() const { return nested_map("article14_deposit", "article14_deposit"); }
    const RuleValue& article8_deposit_certificate() const {
        return nested_map("article8_deposit_certificate", "article8_deposit_certificate");
    }
    const RuleValue& article18_passbook() const { return nested_map("article18_passbook", "article18_passbook"); }
    const RuleValue& article5_merger() const { return nested_map("article5_merger", "article5_merger"); }

    // The gatherer of a detector's plain search terms; it reads nothing but the rule set.
    using TermCollector = std::vector<std::string> (*)(const RuleSet&);
    // A matcher over the terms `collect` gathers, built on the first call for `key` and kept with
    // the rule set (its copies share it, as they share its unchanging contents). Each detector uses
    // a key of its own. Safe to call from several threads.
    const TermMatcher& term_matcher(std::string_view key, TermCollector collect) const;

private:
    struct MatcherCache;

    const RuleValue& whole(std::string_view key) const;
    const RuleValue& nested_map(std::string_view key, std::string_view nested) const;
    const RuleValue& nested_list(std::string_view key, std::string_view nested) const;

    std::vector<RuleValue> contents_;
    std::filesystem::path rules_dir_;
    std::shared_ptr<MatcherCache> matchers_;
};

// The default directory: ORVANTA_RULES_DIR, else `rules` beside the executable, else the source tree's.
const std::filesystem::path& DEFAULT_RULES_DIR();

// The resolution itself, with its inputs spelled out so it can be tested.
std::filesystem::path resolve_rules_dir(const char* env_value, const std::filesystem::path& executable,
                                        const std::filesystem::path& source_rules_dir);

// Loads all 23 files or throws RuleLoadError naming the first one that fails. The loaded trees
// are kept in `cache_dir` (default_rule_cache_dir() when not given; an empty path keeps none)
// and taken from there while every rule file and the program are unchanged.
RuleSet load_rules(const std::optional<std::filesystem::path>& rules_dir = std::nullopt,
                   const std::optional<std::filesystem::path>& cache_dir = std::nullopt);

// Parses one YAML text into the value tree; throws RuleLoadError with the parser's description.
RuleValue parse_rule_yaml(std::string_view text, const std::string& path_for_messages);

// The terms every collector gathers, in turn. A misshapen section gives none: its detector meets the
// fault itself, and a term a matcher lacks is still found by a search of its own.
std::vector<std::string> collect_terms(const RuleSet& rules, std::span<const RuleSet::TermCollector> collectors);

}  // namespace orvanta
