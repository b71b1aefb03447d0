#pragma once

// The practical checklist a finished determination ends with: what the user verifies before
// relying on it. A pure conversion of the result.

#include "app/model/result_model.hpp"

namespace orvanta {

PracticalChecklist generate_checklist(const DeterminationResult& result);

}  // namespace orvanta
