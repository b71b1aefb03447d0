#include "app/multi/cross_document_amount_resolver.hpp"

namespace orvanta {}  // namespace orvanta
