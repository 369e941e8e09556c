#pragma once
// Smooths the hit-test worker's answers before they reach the pages: a single
// missed hit test (the pointer between two elements, a slow application) never
// clears the element on screen; the second miss in a row does.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "platform/types.h"

namespace velmora::capture::display_tracker {

using platform::types::UiElementInfo;

class AccessibilityElementStabilizer {
 public:
  struct Unchanged {
    bool operator==(const Unchanged&) const = default;
  };
  struct Cleared {
    bool operator==(const Cleared&) const = default;
  };
  using Outcome = std::variant<Unchanged, Cleared, UiElementInfo>;

  Outcome observe(const std::string& display_id, std::optional<UiElementInfo> element);

 private:
  struct Entry {
    std::optional<UiElementInfo> shown;
    std::uint8_t misses = 0;  // saturates at 255
  };
  std::map<std::string, Entry> entries_;
};

}  // namespace velmora::capture::display_tracker
