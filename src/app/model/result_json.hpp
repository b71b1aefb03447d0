#pragma once

// The JSON form of the result records, apart from the records so that only its users (the CLI
// and the tests) compile the JSON library.

#include <iosfwd>
#include <nlohmann/json.hpp>

#include "app/base/rule_value.hpp"
#include "app/model/result_model.hpp"

namespace orvanta {

using Json = nlohmann::ordered_json;

// JSON forms: keys in field order, absent values as null.
Json to_json(const RuleValue& v);
Json to_json(const Tag& v);
Json to_json(const ContractFormation& v);
Json to_json(const ArticleCandidate& v);
Json to_json(const AmountCandidate& v);
Json to_json(const CrossDocKeys& v);
Json to_json(const CrossDocumentAmountCandidate& v);
Json to_json(const ChangeAmountAnalysis& v);
Json to_json(const DocumentRelation& v);
Json to_json(const ContractDateAnalysisModel& v);
Json to_json(const ReducedTaxAnalysis& v);
Json to_json(const PracticalChecklistItem& v);
Json to_json(const PracticalChecklist& v);
Json to_json(const DeterminationResult& v);
Json to_json(const MultiDeterminationResult& v);

// The bytes of to_json(v).dump(indent, ' ', false, replace), written as they are made: the
// result's lists (a long text's thousands of amounts) are not first built into one JSON tree and
// one string. `indent` < 0 writes the compact form.
void write_json(std::ostream& out, const DeterminationResult& v, int indent);
void write_json(std::ostream& out, const MultiDeterminationResult& v, int indent);

}  // namespace orvanta
