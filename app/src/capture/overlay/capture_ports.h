#pragma once
// What the capture start and the overlay commands need of the desktop and of the
// helper. The running application gives the X11 or the Wayland window forms
// (capture/panel's linux files over the shell) and the helper-backed provider;
// tests give fakes.
//
// Threads: every operation may be called from any thread or coroutine; window
// work is posted to the GTK main thread and its answer comes back on a one-shot
// channel, so nothing here blocks the main loop or the async runtime.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "capture/capture_preparation.h"
#include "capture/overlay/capture_labels.h"
#include "core/async.h"
#include "platform/desktop.h"
#include "platform/types.h"
#include "shell/dock/dock_state.h"

namespace velmora::capture::overlay {

using platform::desktop::CaptureProviderError;
using Context = platform::types::CaptureContextPayload;

// A frame in points of the global desktop space (origin at the primary
// display's top left).
struct PointsFrame {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PointsFrame&) const = default;
};

// Whether other programs may show the window in their captures: none for
// overlays, read-only once the window is an editor.
enum class SharingType : std::uint32_t { none = 0, read_only = 1 };

// The failure of a window operation; never shown, each command says its own.
enum class CapturePanelError {
  Unavailable,  // no such window, the main thread could not be reached, or no answer
  Unsupported,  // the window has no surface of the form's window system
  Failed,       // the operation ran and did not take effect
};

template <class T = void>
using PanelResult = std::expected<T, CapturePanelError>;

class CaptureWindows {
 public:
  virtual ~CaptureWindows() = default;

  // Every web-view window's label.
  virtual std::vector<std::string> labels() = 0;
  // Destroys the interactive windows still waiting for their page's handshake.
  virtual void cancel_pending_windows() = 0;
  // A hidden, undecorated "Velmora" window at `frame` loading `route`;
  // transparent only where a compositing manager runs.
  virtual asio::awaitable<PanelResult<>> create(std::string label, std::string route, PointsFrame frame) = 0;
  // Moves the window over its display and reads the geometry back.
  virtual asio::awaitable<PanelResult<>> cover(std::string label, PointsFrame frame) = 0;
  // Stacking level and the sharing property.
  virtual asio::awaitable<PanelResult<>> surface(std::string label, std::int32_t level, SharingType sharing) = 0;
  // Overlay panel (never activated by the window manager) or ordinary editor.
  virtual asio::awaitable<PanelResult<>> set_mode(std::string label, bool editor) = 0;
  // Maps and raises without changing the keyboard focus.
  virtual asio::awaitable<PanelResult<>> show_selection(std::string label) = 0;
  // Unmaps the windows and answers once the display server has taken them
  // off the screen: whatever it draws after that is drawn without them.
  // show_selection maps them again.
  virtual asio::awaitable<PanelResult<>> withdraw(std::vector<std::string> labels) = 0;
  // Moves the keyboard to the overlay; false when it could not be posted.
  virtual bool focus_selection(std::string label) = 0;
  virtual asio::awaitable<PanelResult<>> focus_selection_and_wait(std::string label) = 0;
  // Editor mode, activation and keyboard focus for the window.
  virtual asio::awaitable<PanelResult<>> promote_editor(std::string label) = 0;
  virtual asio::awaitable<std::optional<std::string>> current_url(std::string label) = 0;
  virtual asio::awaitable<PanelResult<>> navigate(std::string label, std::string url) = 0;
  // Posted; false when they could not be.
  virtual bool close(std::string label) = 0;
  virtual bool destroy(std::string label) = 0;

  // Desktop facts. Compositing: an overlay can be transparent and show the
  // live screen (a compositing manager blends it, and its page draws clear).
  virtual bool compositing() = 0;
  virtual std::optional<PointerPoint> pointer(const Context& context) = 0;
  // The primary display's id in the listing's form.
  virtual std::optional<std::string> main_display_id() = 0;

  // The coordinator window, built once and presented (window presentation).
  virtual asio::awaitable<bool> show_coordinator() = 0;
  // Sends the event to every web view; false when it cannot be sent.
  virtual bool emit(std::string event, core::json::Json payload) = 0;
};

class CaptureHelper {
 public:
  virtual ~CaptureHelper() = default;
  // `prepare-capture` through the capture worker, owned by `owner` in the
  // provider's slot. The decoded, validated reply.
  virtual asio::awaitable<std::expected<capture::capture_preparation::PreparedPayload, CaptureProviderError>>
  prepare_capture(std::string request_base64, std::string owner) = 0;
  virtual asio::awaitable<std::expected<Context, CaptureProviderError>> capture_context() = 0;
  virtual asio::awaitable<void> prewarm_worker() = 0;
  // Skips itself while text recognition holds the model; reports nothing.
  virtual asio::awaitable<void> warm_text_recognition() = 0;
};

// Delays of the start-up warm-ups and waits of the start; tests shorten them.
struct CaptureTimings {
  std::chrono::milliseconds prewarm_delay{2000};
  std::chrono::milliseconds ocr_warm_delay{3000};
  std::chrono::milliseconds warm_retirement{300'000};
  std::chrono::milliseconds warm_bound_wait{2000};
  std::chrono::milliseconds readiness_limit{5000};
};

struct CaptureServices {
  std::shared_ptr<CaptureWindows> windows;
  std::shared_ptr<CaptureHelper> helper;
  asio::any_io_executor tasks;     // where spawned starts and warm-ups run
  asio::any_io_executor blocking;  // file checks and the frozen-frame commit
  // The application's Dock owners; lives as long as the application.
  shell::dock::Dock* dock = nullptr;
  CaptureTimings timings{};
  // Cancelled at exit: the start-up warm-ups still waiting for their delay end
  // then, rather than the pools holding the exit until the delay is over.
  std::shared_ptr<core::async::CancellationSource> closing = core::async::CancellationSource::create();
};

}  // namespace velmora::capture::overlay
