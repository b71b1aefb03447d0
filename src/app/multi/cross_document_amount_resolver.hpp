#pragma once

// Amounts carried between related documents as candidates of the target document; one is promoted
// to the target's cross-document primary amount only behind strict guards. A document's own
// amount, tax and risk are never touched; master contracts are shown their individual amounts
// for reference only.

#include <string>
#include <vector>

#include "app/model/result_model.hpp"

namespace orvanta {

// Changes the documents in place; returns the summary lines.
std::vector<std::string> resolve_cross_document_amounts(std::vector<DeterminationResult>& documents,
                                                        const std::vector<DocumentRelation>& relations);

}  // namespace orvanta
