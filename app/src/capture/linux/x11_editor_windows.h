#pragma once
// The X11 form of the capture editors' click-through: each accepted report
// becomes the editor window's input shape, set on a connection of our own from
// the GTK main thread. Clicks outside the shape reach the windows below.

#include <functional>
#include <memory>
#include <string>

#include "capture/editor_pointer/editor_regions.h"
#include "capture_warm/one_shot.h"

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

 private:
  struct Disconnect {
    void operator()(xcb_connection_t* c) const;
  };

  // Posts the update to the main thread. Made outside the coroutine: g++ 12
  // destroys init-captures of lambdas made inside coroutines twice.
  capture_warm::OneShot<std::expected<void, editor_pointer::CapturePanelError>>::Receiver request(
      std::string label, std::vector<platform::types::Rect> regions, std::uint64_t revision);
  std::expected<void, editor_pointer::CapturePanelError> apply(const std::string& label,
                                                               std::vector<platform::types::Rect> regions,
                                                               std::uint64_t revision);
  xcb_connection_t* connection(GdkWindow* gdk);

  shell::Application& app_;
  std::function<bool(const std::string&)> is_editor_;
  editor_pointer::EditorEntries entries_;                     // main thread only
  std::unique_ptr<xcb_connection_t, Disconnect> connection_;  // main thread only
};

}  // namespace velmora::capture::linux
