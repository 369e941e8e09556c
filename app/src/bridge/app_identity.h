/*
 * Holds the product name, version and bundle identifier as compile-time string constants.
 */
#pragma once
namespace velmora::bridge {
inline constexpr const char* kProductName = "Velmora";
inline constexpr const char* kVersion = "1.3.19";
inline constexpr const char* kBundleIdentifier = "com.velmora.desktop";
}  // namespace velmora::bridge
