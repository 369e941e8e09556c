#pragma once
// The X11 side of the recording screen stream: one XCB connection of its own,
// used only by the stream's grab thread. It grabs the source rectangle through
// MIT-SHM, tells from DAMAGE and the pointer whether anything changed, draws
// the XFixes cursor, and repaints the windows kept out of a display recording
// from the Composite pixmaps of the windows beneath them, or from the root's
// background where nothing lies beneath (root_background).
//
// The target is a RandR monitor or a window's frame (a window is grabbed from
// its named Composite pixmap); the root's children are redirected with
// XCB_COMPOSITE_REDIRECT_AUTOMATIC so those pixmaps exist. Kept out are the
// windows carrying sharing property 0, our overlays, the excluded pids, and
// every window whose WM_TRANSIENT_FOR chain reaches one of them (tooltips,
// menus); the region arithmetic is recording/exclusion_repair_plan. The
// excluded shapes also go to the ExcludedScreenArea the interaction recorder
// reads. A destroyed window target, a broken connection or a lost monitor is a
// reason for the stream to end.

#include <expected>
#include <memory>
#include <optional>

#include "protocol/native_failure.h"
#include "recording/excluded_screen_area.h"
#include "recording/overlay_window_registry.h"
#include "recording/recording_screen_stream.h"
#include "screenshot/screen.h"

namespace velmora::native::linux_platform {

enum class GrabOutcome {
  delivered,  // the frame holds a new picture
  skipped,    // nothing to show now (the window is unmapped, say)
};

class ScreenStreamGrabber {
 public:
  // Connects, finds the target, redirects the root's children and starts
  // watching. Blocking.
  static protocol::NativeResult<std::unique_ptr<ScreenStreamGrabber>> open(
      const recording::ScreenContentFilter& filter, const recording::StreamConfiguration& configuration,
      std::shared_ptr<const recording::OverlayWindowRegistry> overlays,
      std::shared_ptr<recording::ExcludedScreenArea> covered = nullptr);
  // A grabber of `area` (root pixels) of the screen as shown, without the
  // windows kept out of captures and without the cursor: a screenshot's one
  // picture. Blocking.
  static protocol::NativeResult<std::unique_ptr<ScreenStreamGrabber>> open_area(const screenshot::PixelRect& area);
  ~ScreenStreamGrabber();

  // The connection's descriptor, readable when events wait.
  int fd() const;
  // Reads every waiting event; a reason when the stream must end.
  std::optional<recording::ScreenStreamStopReason> handle_events();
  // Whether the picture may have changed since the last grab.
  bool changed();
  // Pixel size of the frames.
  std::int32_t width() const;
  std::int32_t height() const;
  // Grabs into `frame` (sized by the grabber). `previous` is the last frame
  // delivered, whose repaired pixels stand in for a window that cannot be read.
  std::expected<GrabOutcome, recording::ScreenStreamStopReason> grab(recording::ScreenFrame& frame,
                                                                     const recording::ScreenFrame* previous);

  struct State;

 private:
  explicit ScreenStreamGrabber(std::unique_ptr<State> state);
  static protocol::NativeResult<std::unique_ptr<ScreenStreamGrabber>> open_target(
      const recording::ScreenContentFilter* filter, const screenshot::PixelRect* area,
      const recording::StreamConfiguration& configuration,
      std::shared_ptr<const recording::OverlayWindowRegistry> overlays,
      std::shared_ptr<recording::ExcludedScreenArea> covered);
  std::unique_ptr<State> state_;
};

}  // namespace velmora::native::linux_platform
