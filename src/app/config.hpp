#pragma once

#include <string_view>

namespace orvanta::config {

inline constexpr std::string_view APP_NAME = "Orvanta Zelkora";
inline constexpr std::string_view VENDOR_NAME = "Tavisent";
inline constexpr std::string_view APP_VERSION = "0.1.0";

}  // namespace orvanta::config
