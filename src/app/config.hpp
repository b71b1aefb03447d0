/*
 * Compile-time identity strings for the application (name, Japanese subtitle, version, build tag
 * and vendor), each a string_view constant usable in constant expressions.
 */
#pragma once

#include <string_view>

namespace orvanta::config {

inline constexpr std::string_view APP_NAME = "Orvanta Zelkora";
inline constexpr std::string_view APP_SUBTITLE = "契約書・注文書・注文請書・変更覚書の印紙税一次判定";
inline constexpr std::string_view APP_VERSION = "0.9.0";
inline constexpr std::string_view APP_BUILD = "rc1";
inline constexpr std::string_view APP_VENDOR = "Tavisent";
// Kept for code written before APP_VENDOR existed.
inline constexpr std::string_view VENDOR_NAME = APP_VENDOR;

}  // namespace orvanta::config
