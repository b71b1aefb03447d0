#include "app/multi/multi_document_engine.hpp"

namespace orvanta {}  // namespace orvanta
