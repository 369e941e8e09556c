#pragma once
// Names every client of the desktop portal (org.freedesktop.portal.Desktop on
// the session bus) shares: the service, its object and where a Request lives.

#include <string>
#include <string_view>

namespace velmora::core::desktop_portal {

inline constexpr const char* kService = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPath = "/org/freedesktop/portal/desktop";
inline constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
inline constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";

// The portal's request path for `token` from the sender `unique_name`:
// ":1.42" becomes ".../request/1_42/token".
std::string request_path(std::string_view unique_name, std::string_view token);

}  // namespace velmora::core::desktop_portal
