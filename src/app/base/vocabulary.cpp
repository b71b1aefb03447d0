/*
 * Stream output for RiskLevel, ArticleLevel and AmountStatus, each forwarding to its constexpr
 * to_text so a stream shows exactly the JSON text.
 */
#include "app/base/vocabulary.hpp"

#include <ostream>

namespace orvanta {

std::ostream& operator<<(std::ostream& out, RiskLevel level) {
    return out << to_text(level);
}
std::ostream& operator<<(std::ostream& out, ArticleLevel level) {
    return out << to_text(level);
}
std::ostream& operator<<(std::ostream& out, AmountStatus status) {
    return out << to_text(status);
}

}  // namespace orvanta
