/*
 * Filters hit-test answers with a separate shown element and miss count for each display id, so
 * misses on one display never clear another's element.
 */
#include "capture/display_tracker/stabilizer.h"

namespace velmora::capture::display_tracker {

AccessibilityElementStabilizer::Outcome AccessibilityElementStabilizer::observe(const std::string& display_id,
                                                                                std::optional<UiElementInfo> element) {
  Entry& entry = entries_[display_id];
  if (!element) {
    if (!entry.shown) {
      entry.misses = 0;
      return Unchanged{};
    }
    if (entry.misses < 255) ++entry.misses;
    if (entry.misses < 2) return Unchanged{};
    entry.misses = 0;
    // With nothing shown, further misses return Unchanged, so Cleared is not repeated.
    entry.shown.reset();
    return Cleared{};
  }
  entry.misses = 0;
  if (entry.shown != element) entry.shown = *element;
  return std::move(*element);
}

}  // namespace velmora::capture::display_tracker
