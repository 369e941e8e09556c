#pragma once
// What the overlay window forms of every window system share: the shell's own
// windows, pages and events, reached on the GTK main thread. The X11 and the
// Wayland forms add how a window covers its display, takes the keyboard and
// becomes an editor.

#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "capture/overlay/capture_ports.h"
#include "capture/panel/linux/main_thread_calls.h"
#include "shell/main_thread.h"
#include "shell/window_options.h"

namespace velmora::shell {
class Application;
}
namespace velmora::shell::window_presentation {
class WindowPresentation;
}

namespace velmora::capture::panel::linux {

struct ShellParts {
  shell::Application& app;
  shell::window_presentation::WindowPresentation& presentation;
  // Builds (once) and presents the coordinator; main thread.
  std::function<bool()> show_coordinator;
};

inline constexpr std::string_view kOverlayPage = "velmora://localhost/";

class ShellCaptureWindows : public capture::overlay::CaptureWindows,
                            public std::enable_shared_from_this<ShellCaptureWindows> {
 public:
  explicit ShellCaptureWindows(ShellParts parts) : parts_(std::move(parts)) {}

  std::vector<std::string> labels() override;
  void cancel_pending_windows() override;
  asio::awaitable<std::optional<std::string>> current_url(std::string label) override;
  asio::awaitable<capture::overlay::PanelResult<>> navigate(std::string label, std::string url) override;
  asio::awaitable<capture::overlay::PanelResult<>> withdraw(std::vector<std::string> labels) override;
  bool close(std::string label) override;
  asio::awaitable<bool> show_coordinator() override;
  bool emit(std::string event, core::json::Json payload) override;

 protected:
  // A main-thread task of these windows, dropped when they are gone by then.
  template <class F>
  void post_alive(F task) {
    shell::main_thread::post([owner = weak_from_this(), task = std::move(task)]() mutable {
      if (auto alive = owner.lock()) task();
    });
  }

  // Runs `work` (answering a PanelResult<>) on the main thread; Unavailable
  // when it cannot run there any more.
  template <class F>
  asio::awaitable<capture::overlay::PanelResult<>> panel_call(
      F work, std::source_location from = std::source_location::current()) {
    return on_main(weak_from_this(), std::move(work),
                   capture::overlay::PanelResult<>{std::unexpected(capture::overlay::CapturePanelError::Unavailable)},
                   from);
  }

  // A hidden, undecorated overlay window of `width` x `height` loading
  // `route`, joining a running page's web process. Main thread.
  shell::WindowOptions overlay_options(const std::string& label, const std::string& route, int width, int height,
                                       bool transparent);

  ShellParts parts_;
};

}  // namespace velmora::capture::panel::linux
