#pragma once

// The contract date: labelled and unlabelled Japanese-era and western dates, and the
// reduced-rate period test.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/rule_value.hpp"
#include "app/base/term_matcher.hpp"
#include "app/model/result_model.hpp"

namespace orvanta {

struct ContractDateAnalysis {
    std::optional<std::chrono::year_month_day> date;
    std::string source_label;  // the label word, or ラベルなし和暦 / ラベルなし西暦 / ラベルなし / 未抽出
    std::vector<std::string> evidence;
    double confidence = 0.0;
    bool is_within_reduced_tax_period = false;
};

// The reduced stamp-duty rates apply to documents made in this period, both days included.
inline constexpr std::chrono::year_month_day REDUCED_TAX_PERIOD_FROM{std::chrono::year{2014}, std::chrono::month{4},
                                                                     std::chrono::day{1}};
inline constexpr std::chrono::year_month_day REDUCED_TAX_PERIOD_UNTIL{std::chrono::year{2027}, std::chrono::month{3},
                                                                      std::chrono::day{31}};

bool is_within_reduced_tax_period(const std::chrono::year_month_day& date);

// YYYY-MM-DD.
std::string iso_date(const std::chrono::year_month_day& date);

// Finds the contract date in the normalised text. `context_rules` holds the words that tell the
// execution date from the dates of a term, a delivery or a range (the reduced-rate rule file's
// contract_date section); without them every unlabelled date may be the contract date. Never raises
// on valid UTF-8.
ContractDateAnalysis extract_contract_date(std::string_view text,
                                           const RuleValue& context_rules = RuleValue::empty_map());
// The same over a scan of the text; one that holds contract_date_words answers fastest.
ContractDateAnalysis extract_contract_date(const TermHits& text,
                                           const RuleValue& context_rules = RuleValue::empty_map());
// The label words a labelled contract date begins with, and the marks the unlabelled dates are
// tried at (an era, 年).
std::vector<std::string> contract_date_words();

// Every valid unlabelled date of the text (era, western and slash forms), in text order.
std::vector<std::chrono::year_month_day> dates_in(std::string_view text);

// The result-model copy: the date as YYYY-MM-DD (empty when none) and the other fields as they are.
ContractDateAnalysisModel to_model(const ContractDateAnalysis& analysis);

}  // namespace orvanta
