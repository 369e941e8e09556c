/*
 * Runs the handshake that decides when an interactive window appears. build_interactive_window
 * stores a record with a fresh token and gives the same token to the page;
 * present_interactive_window and interactive_window_ready then mark that record from either side,
 * and the one that completes the pair calls present_ready_window. A timer stands in for a page
 * that stays silent. The records are shared under mutex_, which is released around shell calls, so
 * a record is looked up again and its token compared afterwards.
 */
#include "shell/window_presentation/window_presentation.h"

#include "core/json.h"
#include "core/uuid.h"

namespace velmora::shell::window_presentation {
namespace {

// Length of a UUID in text form: 32 hex digits and 4 hyphens make 36.
constexpr std::size_t kTokenLength = 36;
constexpr std::string_view kHistoryEditorPrefix = "history-editor-";

bool is_pin(const std::string& label) { return label.starts_with("pin-"); }
bool is_history_editor(const std::string& label) {
  return label.size() >= kHistoryEditorPrefix.size() && label.starts_with(kHistoryEditorPrefix);
}

}  // namespace

std::string bootstrap_script(settings::Language language, settings::Theme theme, const std::string& token) {
  core::json::Json bootstrap = {
      {"language", std::string(settings::kLanguageWords[static_cast<std::size_t>(language)])},
      {"schemaVersion", 1},
      {"theme", std::string(settings::kThemeWords[static_cast<std::size_t>(theme)])},
      {"token", token},
  };
  // Strings and a small integer: the writer cannot fail on them.
  return "window.__VELMORA_WINDOW_BOOTSTRAP__ = " + core::json::write_sorted(bootstrap).value() + ";";
}

Rgba background_for(const std::string& label, bool dark) {
  if (is_pin(label)) return kPinBackground;
  return dark ? kDarkBackground : kLightBackground;
}

// A failed build drops the record again; a failed background drops the record and destroys the
// window too. Unreadable settings are no failure: language and theme stay at system.
ShellResult<> WindowPresentation::build_interactive_window(shell::WindowOptions options) {
  const std::string label = options.label;
  const std::string token = core::Uuid::v4().to_string();
  settings::Language language = settings::Language::system;
  settings::Theme theme = settings::Theme::system;
  if (auto current = read_settings_()) {
    language = current->language;
    theme = current->theme;
  }
  {
    std::lock_guard lock(mutex_);
    if (!readiness_) readiness_.emplace();
    // The record exists before the page can load, and a rebuild invalidates the
    // earlier page's token.
    (*readiness_)[label] = FirstPresentation{token, false, false};
  }
  options.bootstrap_script = bootstrap_script(language, theme, token);
  if (auto built = shell_.build(options); !built) {
    forget_window(label);
    return built;
  }
  // Only the system theme asks the desktop. If that question fails, dark stays false and the
  // window gets the light background, unless it is a pin.
  bool dark = theme == settings::Theme::dark;
  if (theme == settings::Theme::system) {
    auto prefers = shell_.prefers_dark(label);
    dark = prefers && *prefers;
  }
  if (auto coloured = shell_.set_background(label, background_for(label, dark)); !coloured) {
    forget_window(label);
    shell_.destroy(label);
    return coloured;
  }
  return {};
}

// With neither a pointer monitor nor a primary one, the window is centred and the sizes are not
// applied. A step that fails ends the sequence but leaves the earlier steps in effect.
ShellResult<> WindowPresentation::fit_new_interactive_window(const std::string& label, const WindowSizes& sizes) {
  std::optional<MonitorInfo> monitor = shell_.monitor_under_pointer();
  if (!monitor) monitor = shell_.primary_monitor();
  if (!monitor) return shell_.centre(label);
  FitPlan plan = plan_fit(*monitor, sizes);
  if (auto done = shell_.set_min_inner_size(label, plan.min_size); !done) return done;
  if (auto done = shell_.set_inner_size(label, plan.size); !done) return done;
  return shell_.move_outer(label, plan.position);
}

// Without a record, or with one already ready, the window is presented at once. Otherwise the
// request is only noted, so success does not yet mean that the window is visible.
ShellResult<> WindowPresentation::present_interactive_window(const std::string& label) {
  std::string token;
  {
    std::unique_lock lock(mutex_);
    auto found = readiness_ ? readiness_->find(label) : decltype(readiness_->end()){};
    if (!readiness_ || found == readiness_->end()) {
      lock.unlock();
      return present_ready_window(label);
    }
    FirstPresentation& record = found->second;
    if (record.ready) {
      record.presentation_requested = false;
      lock.unlock();
      return present_ready_window(label);
    }
    bool already = record.presentation_requested;
    record.presentation_requested = true;
    token = record.token;
    // One fallback serves every request, timed from the first.
    if (already) return {};
  }
  // Label and token are captured by value because the window may be rebuilt before the 5000 ms
  // have passed; the differing token then tells fallback to do nothing.
  shell_.after(kPresentationFallback, [this, label, token] { fallback(label, token); });
  return {};
}

// If the window is requested at 0 s and its page reports at 1 s, that report presents it and
// clears the request, so the timer at 5 s finds nothing to do. If the page stays silent, the
// request is still set and the window is presented from here.
void WindowPresentation::fallback(const std::string& label, const std::string& token) {
  bool requested = false;
  {
    std::lock_guard lock(mutex_);
    if (!readiness_) return;
    auto found = readiness_->find(label);
    // Destroyed or rebuilt since: the request belonged to another window.
    if (found == readiness_->end() || found->second.token != token) return;
    requested = found->second.presentation_requested;
    found->second.ready = true;
    found->second.presentation_requested = false;
  }
  if (!requested) return;
  if (present_ready_window(label)) return;
  // The lock was free during the presentation, so the record may have gone or changed and is
  // searched for again. Restoring the request lets a late report from the page try once more.
  std::lock_guard lock(mutex_);
  if (auto found = readiness_->find(label); found != readiness_->end() && found->second.token == token) {
    found->second.presentation_requested = true;
  }
}

ShellResult<> WindowPresentation::present_ready_window(const std::string& label) {
  if (label == "coordinator") {
    if (auto moved = shell_.move_to_current_workspace(label); !moved) return moved;
  }
  auto rect = shell_.outer_rect(label);
  // Failing to read the rectangle or the monitors only skips the position correction; a failed
  // move ends the presentation.
  auto monitors = shell_.monitors();
  if (rect && monitors) {
    std::optional<MonitorInfo> target = shell_.monitor_under_pointer();
    if (!target) target = shell_.primary_monitor();
    if (auto position = bring_back_on_screen(*rect, *monitors, target)) {
      if (auto moved = shell_.move_outer(label, *position); !moved) return moved;
    }
  }
  // The dock is told before the window is shown, and if it refuses, the window is not shown.
  if (!dock_.enter_window(label)) return std::unexpected(ShellFailure{"the activation policy could not be updated"});
  const bool editor = is_history_editor(label);
  if (editor && !dock_.enter_editor(label)) {
    return std::unexpected(ShellFailure{"the activation policy could not be updated"});
  }
  ShellResult<> outcome = shell_.show(label);
  if (outcome) outcome = shell_.unminimize(label);
  if (outcome) outcome = shell_.focus_step(label);
  if (outcome) outcome = shell_.focus(label);
  // The dock entries are taken back only when the window is known to be hidden. If it is visible,
  // or its state cannot be read, they stay, because it may be on the screen.
  if (!outcome) {
    auto visible = shell_.is_visible(label);
    if (visible && !*visible) {
      dock_.leave_window(label);
      if (editor) dock_.leave_editor(label);
    }
  }
  return outcome;
}

// A repeated report with the same token is accepted: it sets the background again, but presents
// only if a failed attempt left its request set.
std::expected<void, bridge::WindowReadyError> WindowPresentation::interactive_window_ready(
    const std::string& label, const std::string& token, bool dark) {
  using bridge::WindowReadyError;
  if (token.size() != kTokenLength) return std::unexpected(WindowReadyError::window_ready_invalid);
  bool requested = false;
  {
    std::lock_guard lock(mutex_);
    if (!readiness_) return std::unexpected(WindowReadyError::window_ready_invalid);
    auto found = readiness_->find(label);
    if (found == readiness_->end() || found->second.token.size() != kTokenLength || found->second.token != token) {
      return std::unexpected(WindowReadyError::window_ready_invalid);
    }
    requested = found->second.presentation_requested;
    found->second.ready = true;
    found->second.presentation_requested = false;
  }
  ShellResult<> outcome = shell_.set_background(label, background_for(label, dark));
  if (outcome && requested) outcome = present_ready_window(label);
  if (outcome) return {};
  {
    // Restored so that a pending fallback still presents the window.
    std::lock_guard lock(mutex_);
    if (auto found = readiness_->find(label); found != readiness_->end() && found->second.token == token) {
      if (requested) found->second.presentation_requested = true;
    }
  }
  return std::unexpected(WindowReadyError::window_presentation_failed);
}

// Destroys windows that were requested but whose page has not reported; ready windows and
// unrequested ones are left alone. Labels are collected under the lock and destroyed after it,
// because forget_window takes the same mutex and erases from the map being walked.
void WindowPresentation::cancel_pending_windows() {
  std::vector<std::string> pending;
  {
    std::lock_guard lock(mutex_);
    if (!readiness_) return;
    for (auto& [label, record] : *readiness_) {
      if (record.ready || !record.presentation_requested) continue;
      record.presentation_requested = false;
      pending.push_back(label);
    }
  }
  // The records go when the shell reports the windows destroyed (forget_window).
  for (const std::string& label : pending) {
    if (shell_.has_window(label)) shell_.destroy(label);
  }
}

void WindowPresentation::forget_window(const std::string& label) {
  std::lock_guard lock(mutex_);
  if (readiness_) readiness_->erase(label);
}

std::optional<FirstPresentation> WindowPresentation::record(const std::string& label) const {
  std::lock_guard lock(mutex_);
  if (!readiness_) return std::nullopt;
  auto found = readiness_->find(label);
  if (found == readiness_->end()) return std::nullopt;
  return found->second;
}

}  // namespace velmora::shell::window_presentation
