#pragma once
// The X11 form of the capture editors' click-through: each accepted report
// becomes the editor window's input shape, sent on a connection of our own from
// the GTK main thread; the server's answer is waited for on the blocking pool,
// so a busy X server never holds the main loop. Clicks outside the shape reach
// the windows below. This is
// the only place that sets an editor's input shape, so a page's report and a
// scrolling capture over the editor cannot undo each other.

#include <functional>
#include <future>
#include <memory>
#include <set>
#include <string>

#include "capture/editor_pointer/editor_regions.h"
#include "capture/editor_pointer/editor_shapes.h"
#include "capture/linux/xcb_input_shape.h"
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
  using Connection = std::shared_ptr<xcb_connection_t>;
  // Shape requests sent for a window, not answered yet; the connection is
  // kept for the wait.
  struct Sent {
    std::string label;
    Connection connection;
    std::vector<ShapeRequest> requests;
  };
  using Outcome = std::expected<void, editor_pointer::CapturePanelError>;
  // What the main thread answers a report with: nothing to wait for (an old
  // report), the requests sent, or why none could be.
  using Applied = std::expected<std::optional<Sent>, editor_pointer::CapturePanelError>;

  // Posts the update to the main thread. Made outside the coroutine: g++ 12
  // destroys init-captures of lambdas made inside coroutines twice.
  capture::warm::OneShot<Applied>::Receiver request(std::string label, std::vector<platform::types::Rect> regions,
                                                    std::uint64_t revision);
  Applied apply(const std::string& label, std::vector<platform::types::Rect> regions, std::uint64_t revision);
  // The label's X window, if it has one.
  GdkWindow* x11_window(const std::string& label);
  // Sends the window's shape as `shapes_` holds it; forgets its report when
  // that fails, so the next report is applied.
  std::expected<Sent, editor_pointer::CapturePanelError> reshape(const std::string& label);
  // Any thread: waits for the server's answers to `sent`; a refusal is logged
  // and the window's report forgotten on the main thread.
  static Outcome check(std::weak_ptr<X11EditorWindows> owner, const Sent& sent);
  // The wait for `sent`, to run on the blocking pool. Made outside the
  // coroutine, for the reason above.
  std::function<Outcome()> waiter(Sent sent);
  // Main thread: has `sent` checked on the blocking pool, nobody waiting.
  void check_later(Sent sent);
  Connection connection(GdkWindow* gdk);
  // Sets the shape again each time the window is mapped: see the definition.
  void reshape_on_map(const std::string& label);

  shell::Application& app_;
  std::function<bool(const std::string&)> is_editor_;
  editor_pointer::EditorShapes shapes_;    // main thread only
  std::set<std::string> reshaped_on_map_;  // main thread only
  // Opened on the blocking pool at construction (connecting and asking for
  // SHAPE are round trips); again on the main thread after an error.
  std::shared_future<Connection> opening_;
  Connection connection_;  // main thread only
};

}  // namespace velmora::capture::linux
