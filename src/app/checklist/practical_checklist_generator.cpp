#include "app/checklist/practical_checklist_generator.hpp"

namespace orvanta {

PracticalChecklist generate_checklist(const DeterminationResult& /*result*/) {
    return {};
}

}  // namespace orvanta
