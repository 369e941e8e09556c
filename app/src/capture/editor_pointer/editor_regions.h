#pragma once
// Click-through for screenshot editor windows. The editor covers a whole display
// but only its own parts (image, toolbars, panels) take the mouse; the page
// reports those parts as rectangles normalised to the window, and everything
// outside them lets clicks through to the windows below.
//
// On X11 this is the window's input shape: the server itself routes a click
// outside the shape to the window beneath, and its implicit grab keeps a drag
// that began inside on the editor until the button is released, so nothing has
// to watch the pointer.

#include <asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace velmora::capture::editor_pointer {

inline constexpr std::uint64_t kMaxRevision = 9'007'199'254'740'991;  // 2^53 - 1
inline constexpr std::size_t kMaxRegions = 64;
inline constexpr double kEdgeTolerance = 0.000001;

// Version 1, a revision in 1..2^53-1, at most 64 finite rectangles with
// non-negative origins, positive sizes and ends within the window (with the
// tolerance). An empty list is valid: the whole window takes the mouse.
struct HitRegions {
  std::uint32_t version = 0;
  std::uint64_t revision = 0;
  std::vector<platform::types::Rect> regions;
};

bool is_valid(const HitRegions& input);

struct PixelRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PixelRect&) const = default;
};

// The regions in window pixels, each grown outwards to whole pixels so that a
// region's edges count as inside; none (the full window) for an empty list.
std::optional<std::vector<PixelRect>> input_shape(const std::vector<platform::types::Rect>& regions,
                                                  std::uint32_t window_width, std::uint32_t window_height);

// The latest accepted report per editor window. Main thread only.
class EditorEntries {
 public:
  struct Entry {
    std::vector<platform::types::Rect> regions;
    std::uint64_t revision = 0;
  };
  // False (and nothing changes) for a revision not newer than the stored one.
  bool accept(const std::string& label, std::vector<platform::types::Rect> regions, std::uint64_t revision);
  // True when the label had an entry.
  bool forget(const std::string& label);
  const Entry* find(const std::string& label) const;

 private:
  std::map<std::string, Entry> entries_;
};

enum class CapturePanelError { Unavailable, Unsupported, Failed };

// The window side: whether a window is a capture editor, and applying an
// accepted report to it on the main thread (forgetting the window when its
// input shape cannot be set). Provided by the shell.
class EditorWindows {
 public:
  virtual ~EditorWindows() = default;
  virtual bool is_editor(const std::string& label) = 0;
  virtual asio::awaitable<std::expected<void, CapturePanelError>> update(std::string label,
                                                                       std::vector<platform::types::Rect> regions,
                                                                       std::uint64_t revision) = 0;
};

}  // namespace velmora::capture::editor_pointer
