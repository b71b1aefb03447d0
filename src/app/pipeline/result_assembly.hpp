#pragma once

// The last stage of the single-document pipeline: review points, evidence lines and the
// result record, with the reduced-rate texts merged in without repeats.

#include "app/model/result_model.hpp"
#include "app/pipeline/pipeline_values.hpp"
#include "app/rules/rule_loader.hpp"

namespace orvanta {

DeterminationResult assemble_result(const PipelineValues& values, const RuleSet& rules);
// The same, taking the values' long lists instead of copying them.
DeterminationResult assemble_result(PipelineValues&& values, const RuleSet& rules);

}  // namespace orvanta
