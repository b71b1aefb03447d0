#include "app/multi/document_relation_detector.hpp"

namespace orvanta {}  // namespace orvanta
