#include "app/core/normalizer.hpp"

namespace orvanta {

std::string normalize(std::string_view text) { return std::string(text); }

std::int64_t parse_kansuji(std::string_view) { return 0; }

}  // namespace orvanta
