#pragma once

// The last stage of the single-document pipeline: review points, evidence lines and the
// result record, with the reduced-rate texts merged in without repeats.

#include "app/model/result_model.hpp"
#include "app/pipeline/pipeline_values.hpp"
#include "app/rules/rule_loader.hpp"

namespace orvanta {

// The result record of the values; their long lists are moved into it.
DeterminationResult assemble_result(PipelineValues values, const RuleSet& rules);

}  // namespace orvanta
