#include "capture/panel/linux/shell_capture_windows.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "capture/overlay/capture_labels.h"
#include "capture/panel/linux/main_thread_calls.h"
#include "shell/application.h"
#include "shell/window_presentation/window_presentation.h"

namespace velmora::capture::panel::linux {
namespace {

using capture::overlay::CapturePanelError;
using capture::overlay::PanelResult;

// A running page whose web process a new overlay joins: another capture window
// (the pre-warmed one, or this capture's first), else the coordinator. Starting
// a web process per display took seconds on a loaded machine, longer than the
// pages' readiness limit.
std::string process_peer(const std::vector<std::string>& labels) {
  std::string peer;
  for (const auto& label : labels) {
    if (label.starts_with(capture::overlay::kCaptureLabelPrefix)) return label;
    if (label == "coordinator") peer = label;
  }
  return peer;
}

}  // namespace

std::vector<std::string> ShellCaptureWindows::labels() {
  return on_main_sync(
      weak_from_this(), [this] { return parts_.app.window_labels(); }, std::vector<std::string>{});
}

void ShellCaptureWindows::cancel_pending_windows() {
  post_alive([this] { parts_.presentation.cancel_pending_windows(); });
}

shell::WindowOptions ShellCaptureWindows::overlay_options(const std::string& label, const std::string& route,
                                                          int width, int height, bool transparent) {
  shell::WindowOptions options;
  options.label = label;
  options.url = std::string(kOverlayPage) + route;
  options.title = "Velmora";
  options.width = width;
  options.height = height;
  options.resizable = false;
  options.decorations = false;
  options.skip_taskbar = true;
  options.transparent = transparent;
  options.share_process_with = process_peer(parts_.app.window_labels());
  return options;
}

asio::awaitable<std::optional<std::string>> ShellCaptureWindows::current_url(std::string label) {
  auto work = [this, label]() -> std::optional<std::string> {
    shell::WebWindow* window = parts_.app.window(label);
    if (!window) return std::nullopt;
    const char* uri = webkit_web_view_get_uri(window->web_view());
    if (!uri) return std::nullopt;
    return std::string(uri);
  };
  auto fallback = std::optional<std::string>{};
  co_return co_await on_main(weak_from_this(), std::move(work), std::move(fallback));
}

asio::awaitable<PanelResult<>> ShellCaptureWindows::navigate(std::string label, std::string url) {
  if (!url.starts_with(kOverlayPage)) co_return std::unexpected(CapturePanelError::Failed);
  auto work = [this, label, url]() -> PanelResult<> {
    shell::WebWindow* window = parts_.app.window(label);
    if (!window) return std::unexpected(CapturePanelError::Unavailable);
    window->load(url);
    return {};
  };
  auto fallback = PanelResult<>{std::unexpected(CapturePanelError::Unavailable)};
  co_return co_await on_main(weak_from_this(), std::move(work), std::move(fallback));
}

// The hide sends the unmap; the display server's answer to the sync comes
// after it has handled every request before it, so the windows are off its
// screen by then and its next frame is drawn without them.
asio::awaitable<PanelResult<>> ShellCaptureWindows::withdraw(std::vector<std::string> labels) {
  auto work = [this, labels]() -> PanelResult<> {
    for (const auto& label : labels)
      if (shell::WebWindow* window = parts_.app.window(label)) window->hide();
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_sync(display);
    return {};
  };
  co_return co_await panel_call(std::move(work));
}

bool ShellCaptureWindows::close(std::string label) {
  post_alive([this, label] {
    if (shell::WebWindow* window = parts_.app.window(label)) window->request_close();
  });
  return true;
}

asio::awaitable<bool> ShellCaptureWindows::show_coordinator() {
  auto work = [this] { return parts_.show_coordinator(); };
  auto fallback = false;
  co_return co_await on_main(weak_from_this(), std::move(work), std::move(fallback));
}

bool ShellCaptureWindows::emit(std::string event, core::json::Json payload) {
  parts_.app.emit(std::move(event), std::move(payload));
  return true;
}

}  // namespace velmora::capture::panel::linux
