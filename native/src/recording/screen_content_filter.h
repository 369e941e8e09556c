#pragma once
// What a recording stream shows: one display with some applications left out,
// or one window on its own, whatever covers it.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace velmora::native::recording {

struct DisplayContentFilter {
  std::string display_id;  // as the listing names it
  // Processes whose windows are painted over with what lies beneath them.
  std::vector<std::int32_t> excluded_pids;
};

struct WindowContentFilter {
  std::uint32_t window_id = 0;  // as the listing names it: the client window
};

using ScreenContentFilter = std::variant<DisplayContentFilter, WindowContentFilter>;

}  // namespace velmora::native::recording
