#pragma once
// The input shape each capture editor window should have. The page's latest
// report decides, except while the window lets every pointer event through
// (a scrolling capture runs over it): the page keeps reporting as its layout
// changes, and those reports are kept for later, but the window's shape stays
// empty until it is let go. Without this, the report the page sends when its
// editor layer hides would give the window its whole area back and swallow the
// scrolling meant for the application underneath.
//
// Passing through may also cut a hole out of the window's bounding shape: the
// window is not drawn there at all, so the screen there (and so every frame a
// scrolling capture grabs from it) shows the application below and nothing of
// ours, whatever the page last drew.
//
// Main thread only.

#include <cstdint>
#include <optional>
#include <map>
#include <string>
#include <vector>

#include "capture/editor_pointer/editor_regions.h"

namespace velmora::capture::editor_pointer {

class EditorShapes {
 public:
  // False (and nothing changes) for a revision not newer than the stored one.
  bool accept(const std::string& label, std::vector<platform::types::Rect> regions, std::uint64_t revision);
  void pass_through(const std::string& label, bool on, std::optional<PixelRect> hole = std::nullopt);
  bool passes_through(const std::string& label) const;

  // Empty while the window passes everything through; otherwise the latest
  // report's shape, none (the whole window) without a report or for an empty one.
  std::optional<std::vector<PixelRect>> shape(const std::string& label, std::uint32_t window_width,
                                              std::uint32_t window_height) const;

  // The window minus its hole while it passes through with one; none (the whole
  // window) otherwise.
  std::optional<std::vector<PixelRect>> bounding(const std::string& label, std::uint32_t window_width,
                                                 std::uint32_t window_height) const;

  // Drops the report only, so that the next one is applied whatever its
  // revision (after the shape could not be set).
  void forget_report(const std::string& label);
  // The window is gone.
  void forget(const std::string& label);

 private:
  EditorEntries reports_;
  std::map<std::string, std::optional<PixelRect>> passing_through_;  // with its hole
};

}  // namespace velmora::capture::editor_pointer
