#pragma once
// Interactive windows (coordinator, settings, history, quick history, history
// editors, pins) are built hidden, their page gets a one-time token with the
// user's theme and language, and a window is shown only once somebody asked for
// it and its page reported that it rendered (or 5 s after the first request, so
// a page that never answers still appears).
//
// Thread ownership: the readiness map has its own mutex, held only to read or
// change records and never across a shell request. Every shell request happens
// on the main thread.

#include <chrono>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "bridge/window_ready_error.h"
#include "settings/app_settings.h"
#include "shell/dock/dock_state.h"
#include "shell/window_presentation/presentation_shell.h"

namespace velmora::shell::window_presentation {

inline constexpr std::chrono::milliseconds kPresentationFallback{5000};

inline constexpr Rgba kLightBackground{0xF5, 0xF4, 0xF0, 0xFF};
inline constexpr Rgba kDarkBackground{0x1B, 0x27, 0x33, 0xFF};
inline constexpr Rgba kPinBackground{0x07, 0x09, 0x0E, 0xFF};

struct FirstPresentation {
  std::string token;
  bool ready = false;
  bool presentation_requested = false;
  bool operator==(const FirstPresentation&) const = default;
};

// "window.__VELMORA_WINDOW_BOOTSTRAP__ = {...};" with the stored theme and
// language (not resolved ones) and the token.
std::string bootstrap_script(settings::Language language, settings::Theme theme, const std::string& token);

// Pins are always dark; otherwise the appearance decides.
Rgba background_for(const std::string& label, bool dark);

class WindowPresentation {
 public:
  // `read_settings` gives the current settings, or nothing when they cannot be read.
  WindowPresentation(PresentationShell& shell, dock::Dock& dock,
                     std::function<std::optional<settings::AppSettings>()> read_settings)
      : shell_(shell), dock_(dock), read_settings_(std::move(read_settings)) {}

  ShellResult<> build_interactive_window(shell::WindowOptions options);
  ShellResult<> fit_new_interactive_window(const std::string& label, const WindowSizes& sizes);
  ShellResult<> present_interactive_window(const std::string& label);
  ShellResult<> present_ready_window(const std::string& label);
  std::expected<void, bridge::WindowReadyError> interactive_window_ready(const std::string& label,
                                                                           const std::string& token, bool dark);
  void cancel_pending_windows();
  void forget_window(const std::string& label);

  std::optional<FirstPresentation> record(const std::string& label) const;

 private:
  void fallback(const std::string& label, const std::string& token);

  PresentationShell& shell_;
  dock::Dock& dock_;
  std::function<std::optional<settings::AppSettings>()> read_settings_;
  mutable std::mutex mutex_;
  // Absent until the first interactive window is built.
  std::optional<std::map<std::string, FirstPresentation>> readiness_;  // guarded by mutex_
};

}  // namespace velmora::shell::window_presentation
