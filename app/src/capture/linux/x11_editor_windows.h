#pragma once
// The X11 form of the capture editors' click-through: each accepted report
// becomes the editor window's input shape, set on a connection of our own from
// the GTK main thread. Clicks outside the shape reach the windows below. This is
// the only place that sets an editor's input shape, so a page's report and a
// scrolling capture over the editor cannot undo each other.

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "capture/editor_pointer/editor_regions.h"
#include "capture/editor_pointer/editor_shapes.h"
#include "capture/warm/one_shot.h"

typedef struct xcb_connection_t xcb_connection_t;
typedef struct _GdkWindow GdkWindow;

namespace velmora::shell {
class Application;
}

namespace velmora::capture::linux {

class X11EditorWindows final : public editor_pointer::EditorWindows,
                               public std::enable_shared_from_this<X11EditorWindows> {
 public:
  // `is_editor` answers from the Dock owners; any thread.
  X11EditorWindows(shell::Application& app, std::function<bool(const std::string&)> is_editor);

  bool is_editor(const std::string& label) override;
  asio::awaitable<std::expected<void, editor_pointer::CapturePanelError>> update(
      std::string label, std::vector<platform::types::Rect> regions, std::uint64_t revision) override;

  // Main thread, from the window-destroyed hook: drops the window's entry.
  void forget(const std::string& label);

  // Main thread. On, the window lets every pointer event through whatever its
  // page reports, and is not drawn over `hole` (global points) at all; off, it
  // is whole again and takes its reported shape (the whole window when it
  // reported none). False when the window or its shapes cannot be reached.
  bool pass_through(const std::string& label, bool on, std::optional<platform::types::Rect> hole = std::nullopt);

 private:
  struct Disconnect {
    void operator()(xcb_connection_t* c) const;
  };

  // Posts the update to the main thread. Made outside the coroutine: g++ 12
  // destroys init-captures of lambdas made inside coroutines twice.
  capture::warm::OneShot<std::expected<void, editor_pointer::CapturePanelError>>::Receiver request(
      std::string label, std::vector<platform::types::Rect> regions, std::uint64_t revision);
  std::expected<void, editor_pointer::CapturePanelError> apply(const std::string& label,
                                                               std::vector<platform::types::Rect> regions,
                                                               std::uint64_t revision);
  // The label's X window, if it has one.
  GdkWindow* x11_window(const std::string& label);
  // Sets the window's shape to what `shapes_` holds for it; forgets its report
  // when that fails, so the next report is applied.
  std::expected<void, editor_pointer::CapturePanelError> reshape(const std::string& label);
  xcb_connection_t* connection(GdkWindow* gdk);
  // Sets the shape again each time the window is mapped: see the definition.
  void reshape_on_map(const std::string& label);

  shell::Application& app_;
  std::function<bool(const std::string&)> is_editor_;
  editor_pointer::EditorShapes shapes_;                       // main thread only
  std::set<std::string> reshaped_on_map_;                     // main thread only
  std::unique_ptr<xcb_connection_t, Disconnect> connection_;  // main thread only
};

}  // namespace velmora::capture::linux
