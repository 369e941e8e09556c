#pragma once
// What the command line says about start-up.

#include <span>
#include <string_view>

namespace velmora::startup {

// True when any argument (the program path included) is exactly
// "--show-coordinator": no prefix match, no other letter case, no "=value".
bool show_coordinator_flag(std::span<const char* const> arguments);

// The coordinator appears at start when asked for, when a configured shortcut did
// not register (so the user sees the problem), or on the very first start.
constexpr bool show_coordinator_at_start(bool flag, bool shortcuts_ok, bool settings_missing) {
  return flag || !shortcuts_ok || settings_missing;
}

}  // namespace velmora::startup
