#pragma once
// Where a window's own coordinates lie on the screen. Extents in window
// coordinates cost an application little; in screen coordinates a web view's
// web process asks its UI process where the view is, a round trip for every
// element. Only a subtree another application embeds is given a window: its
// root, listed under an element on another bus (a web process's root under the
// web view of its UI process), is the reference, and the elements listed under
// it on its own bus share its origin (a web process answers all of them from
// one view, however deep the frames). The reference answers in both kinds; when
// they agree on a positive size, the other elements' window extents moved by
// the difference are their screen extents (the same numbers: both kinds come
// from the same rectangle). Otherwise, and for every element outside such a
// subtree (a toolkit's own windows, whose popups and menus have origins of
// their own), extents are asked in screen coordinates.

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

#include "capture/accessibility/linux/atspi_calls.h"

namespace velmora::capture::accessibility::linux {

struct PixelOffset {
  std::int64_t dx = 0;
  std::int64_t dy = 0;
  bool operator==(const PixelOffset&) const = default;
};

// The screen position of the window coordinates' origin, from one element's
// extents in both kinds; none unless both were answered with one positive size.
std::optional<PixelOffset> window_origin(const Reply& screen, const Reply& window);

// Window extents moved to the screen; other replies as they are.
Reply moved_to_screen(Reply window_extents, PixelOffset origin);

class WindowOrigin {
 public:
  enum class State { unknown, known, unusable };

  explicit WindowOrigin(BusObject reference) : reference_(std::move(reference)) {}

  const BusObject& reference() const { return reference_; }
  State state() const { return state_; }
  std::optional<PixelOffset> offset() const { return offset_; }
  // Once, from the reference's extents in both kinds.
  void learn(const Reply& screen, const Reply& window);

 private:
  BusObject reference_;
  State state_ = State::unknown;
  std::optional<PixelOffset> offset_;
};

// The window of every element listed in one job.
class WindowOrigins {
 public:
  // `child` was listed under `parent` (none: under an application). An element
  // keeps the window it was given first.
  void adopt(const BusObject* parent, const BusObject& child);
  // None for an element outside an embedded subtree or never listed.
  WindowOrigin* of(const BusObject& object) const;
  void clear() { windows_.clear(); }

 private:
  std::unordered_map<BusObject, std::shared_ptr<WindowOrigin>, ObjectHash, SameObject> windows_;
};

}  // namespace velmora::capture::accessibility::linux
