/*
 * Keeps the tray's menu, tooltip and icon in step with the settings, the recording and the
 * history, and turns chosen menu items into desktop actions. The menu entries are the shared
 * state: after installation, changes to them are posted through the main-thread hook, and the
 * complete list is then handed to the tray again. Events gather their data first and post a small
 * change without waiting, while a settings update rebuilds everything and waits for the outcome. A
 * small holder at the end forwards settings updates to whichever tray is attached.
 */
#include "lifecycle/tray/status_tray.h"

#include <future>

#include "core/log.h"
#include "core/uuid.h"
#include "lifecycle/tray/tray_icons.h"
#include "shell/native_texts.h"

namespace velmora::lifecycle::tray {

namespace {

using settings::ShortcutError;
using recording::types::RecordingPhase;
using shell::NativeLanguage;
using shell::TrayStrings;

constexpr std::string_view kIdleTooltip = "Velmora";

ShortcutError unregistration_failed() { return ShortcutError{ShortcutError::Kind::UnregistrationFailed, {}}; }

shell::TrayIcon idle_icon() {
  return shell::TrayIcon{"velmora-tray-idle", kTrayIconSize, kTrayIconSize, idle_status_icon(), false};
}
shell::TrayIcon recording_icon() {
  return shell::TrayIcon{"velmora-tray-recording", kTrayIconSize, kTrayIconSize, recording_status_icon(), false};
}

// "pin-" and the identifier in canonical lower-case text.
bool is_pin_label(std::string_view label) {
  if (!label.starts_with("pin-")) return false;
  auto id = label.substr(4);
  auto parsed = core::Uuid::parse(id);
  // Comparing the text written back with the input rejects spellings that parse but are not
  // canonical, such as upper-case digits.
  return parsed && parsed->to_string() == id;
}

// Looks at the top level only, not inside submenus. The pointer goes into the vector, so use it
// before the entries are replaced.
shell::TrayMenuItem* find(std::vector<shell::TrayMenuItem>& entries, std::string_view id) {
  for (auto& entry : entries) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

}  // namespace

void StatusTray::install() {
  // Without a settings hook or readable settings the tray still appears, built from the default
  // settings.
  auto current = hooks_.read_settings ? hooks_.read_settings() : std::nullopt;
  const settings::AppSettings settings = current.value_or(settings::AppSettings{});
  const TrayStrings& strings = shell::tray_strings(settings.language);
  shell::TrayMenuItem recent = hooks_.recent_items ? hooks_.recent_items(settings.language) : shell::TrayMenuItem{};
  entries_ = tray_entries(settings, recording_menu_state(std::nullopt, false, strings), std::move(recent));
  // A weak reference, so the callback stored in the tray does not keep this object alive. It also
  // means the object must already be owned by a shared_ptr when it is installed.
  tray_.on_item_chosen([weak = weak_from_this()](const std::string& id) {
    if (auto self = weak.lock()) self->choose(id);
  });
  publish();
  tray_.set_tooltip(std::string(kIdleTooltip));
  tray_.set_icon(idle_icon());
  tray_.set_visible(true);
  // The flag is set last and under the lock that an update takes, so an update arriving before the
  // menu is in place is refused instead of mixing with the set-up.
  std::lock_guard lock(update_mutex_);
  installed_ = true;
}

void StatusTray::publish() { tray_.set_menu(entries_); }

void StatusTray::choose(const std::string& id) {
  auto phase = [this]() -> std::optional<Phase> {
    auto read = actions_.recording_phase();
    // An unreadable phase is treated as no session, so the pause and stop items do nothing.
    if (!read) return std::nullopt;
    return *read;
  };
  if (id == tray_id::screenshot) {
    actions_.spawn_capture_request(capture::overlay::CaptureWorkflow::screenshot, false);
  } else if (id == tray_id::capture_text) {
    actions_.spawn_capture_request(capture::overlay::CaptureWorkflow::text, false);
  } else if (id == tray_id::recording) {
    actions_.spawn_capture_request(capture::overlay::CaptureWorkflow::recording, false);
  } else if (id == tray_id::toggle_recording_controls) {
    actions_.set_recording_controls_visible(!actions_.recording_controls_visible());
  } else if (id == tray_id::pause_recording) {
    auto current = phase();
    if (current == RecordingPhase::recording) actions_.send_recording_control(RecordingControl::pause, RecordingPhase::pausing);
    else if (current == RecordingPhase::paused) actions_.send_recording_control(RecordingControl::resume, RecordingPhase::resuming);
  } else if (id == tray_id::stop_recording) {
    // Needs a session but not a particular phase, unlike the pause item; whether a stop is
    // acceptable is left to the control call.
    if (!phase()) return;
    // Resources are sampled only after an accepted stop and when both hooks are present.
    if (actions_.send_recording_control(RecordingControl::stop, RecordingPhase::stopping) && hooks_.run_blocking &&
        hooks_.sample_recording_resources) {
      // ps may take its time: never on the main loop.
      hooks_.run_blocking(hooks_.sample_recording_resources);
    }
  } else if (id == tray_id::cancel_recording) {
    actions_.request_recording_cancel_confirmation();
  } else if (id == tray_id::history) {
    actions_.open_history_window();
  } else if (id == tray_id::history_quick) {
    actions_.open_quick_history_window();
  } else if (id == tray_id::hide_pins) {
    pins(true);
  } else if (id == tray_id::restore_pins) {
    pins(false);
  } else if (id == tray_id::settings) {
    actions_.open_settings_window();
  } else if (id == tray_id::permission) {
    actions_.show_permission_help();
  } else if (id == tray_id::quit) {
    actions_.quit(0);
  } else if (hooks_.dispatch_recent) {
    // Any id not matched above is taken for an entry of the recent items, so a new fixed item
    // needs its own branch before this one.
    hooks_.dispatch_recent(id);
  }
}

void StatusTray::pins(bool hide) {
  bool failed = false;
  for (const std::string& label : actions_.window_labels()) {
    if (!is_pin_label(label)) continue;
    bool done = hide ? actions_.hide_pin(label) : actions_.restore_pin(label);
    // One failure does not end the loop: with three pins and the second failing, the third is
    // still handled and the failure is reported once.
    failed = failed || !done;
  }
  if (failed && hooks_.report_failure) hooks_.report_failure();
}

void StatusTray::on_event(const std::string& event, const core::json::Json& payload) {
  auto post = [this](std::function<void(StatusTray&)> change) {
    if (!hooks_.post_main) return;
    hooks_.post_main([weak = weak_from_this(), change = std::move(change)] {
      // The check for a retired tray is made when the task runs, since the tray can be retired or
      // destroyed between posting and running.
      if (auto self = weak.lock(); self && !self->retired_) change(*self);
    });
  };
  if (event == "recording-state-changed") {
    auto snapshot = recording::types::read_snapshot(payload, "");
    if (!snapshot) return;
    auto current = hooks_.read_settings ? hooks_.read_settings() : std::nullopt;
    // Unreadable settings fall back to English here, and the pause shortcut is then passed on as
    // unset.
    const TrayStrings& strings = current ? shell::tray_strings(current->language) : tray_strings_for(NativeLanguage::en);
    std::optional<std::string> pause_shortcut;
    if (current) pause_shortcut = current->shortcuts[settings::ShortcutAction::pauseResumeRecording];
    // The phase comes from the event itself, not from a new query, so the menu shows the state
    // that was announced.
    auto state = recording_menu_state(snapshot->phase, actions_.recording_controls_visible(), strings);
    std::string tooltip = state.recording_active ? std::string(strings.recording_tooltip) : std::string(kIdleTooltip);
    // Captures copies because the change runs later, when the locals of this call are gone.
    post([state, pause_shortcut, tooltip](StatusTray& self) {
      apply_recording_state(self.entries_, state, pause_shortcut);
      self.publish();
      self.tray_.set_tooltip(tooltip);
      self.tray_.set_icon(state.recording_active ? recording_icon() : idle_icon());
      // Done on every inactive snapshot and not only on the change from active to inactive, so the
      // close request can be repeated.
      if (!state.recording_active) self.actions_.close_recording_border_window();
    });
  } else if (event == "recording-control-visibility-changed") {
    if (!payload.is_boolean()) return;
    const bool visible = payload.get<bool>();
    auto current = hooks_.read_settings ? hooks_.read_settings() : std::nullopt;
    const TrayStrings& strings = current ? shell::tray_strings(current->language) : tray_strings_for(NativeLanguage::en);
    auto phase = actions_.recording_phase();
    std::string label(strings.show_recording_controls);
    bool enabled = false;
    // The first test is for a failed read, the second for no session. With a paused recording and
    // visible controls the item reads as hide and is enabled; without a live recording it reads as
    // show and is disabled.
    if (phase && *phase && !recording::types::is_settled(**phase)) {
      label = visible ? strings.hide_recording_controls : strings.show_recording_controls;
      enabled = true;
    }
    post([label, enabled](StatusTray& self) {
      if (auto* toggle = find(self.entries_, tray_id::toggle_recording_controls)) {
        toggle->label = label;
        toggle->enabled = enabled;
      }
      self.publish();
    });
  } else if (event == "history-updated") {
    auto refill = [weak = weak_from_this(), post]() {
      // The strong reference also protects the copied post helper, which holds a raw pointer to
      // this object and is called below.
      auto self = weak.lock();
      if (!self) return;
      auto current = self->hooks_.read_settings ? self->hooks_.read_settings() : std::nullopt;
      auto language = current.value_or(settings::AppSettings{}).language;
      if (!self->hooks_.recent_items) return;
      shell::TrayMenuItem submenu = self->hooks_.recent_items(language);
      post([submenu = std::move(submenu)](StatusTray& tray) {
        // Replaced by position, not by id, so the menu builder must keep the recent items at this
        // index. The size check covers a menu that has not been built yet.
        if (tray.entries_.size() > kRecentItemsPosition) tray.entries_[kRecentItemsPosition] = submenu;
        tray.publish();
      });
    };
    // The list is fetched through the blocking hook, and only the finished submenu is posted back.
    if (hooks_.run_blocking) hooks_.run_blocking(std::move(refill));
  }
}

std::expected<void, ShortcutError> StatusTray::update(const settings::AppSettings& settings) {
  // Held until the posted change has been applied, so two updates cannot interleave. As the call
  // waits for the main loop, it must not be made from there.
  std::lock_guard lock(update_mutex_);
  if (!installed_ || !hooks_.post_main) return std::unexpected(unregistration_failed());
  const TrayStrings& strings = shell::tray_strings(settings.language);
  shell::TrayMenuItem recent = hooks_.recent_items ? hooks_.recent_items(settings.language) : shell::TrayMenuItem{};
  auto read = actions_.recording_phase();
  std::optional<Phase> phase = read ? *read : std::nullopt;
  auto state = recording_menu_state(phase, actions_.recording_controls_visible(), strings);

  auto done = std::make_shared<std::promise<bool>>();
  auto outcome = done->get_future();
  // Capturing the reference by value would copy the whole set of strings; the pointer carries only
  // its address.
  const TrayStrings* text = &strings;
  bool posted = hooks_.post_main([self = shared_from_this(), settings, state, phase, done, text,
                                  recent = std::move(recent)]() mutable {
    if (self->retired_) {
      // The waiting caller needs an answer even when nothing is applied, so a retired tray reports
      // failure.
      done->set_value(false);
      return;
    }
    const TrayStrings& strings = *text;
    self->entries_ = tray_entries(settings, state, std::move(recent));
    self->publish();
    self->tray_.set_tooltip(state.recording_active ? std::string(strings.recording_tooltip) : std::string(kIdleTooltip));
    bool titled = true;
    for (const std::string& label : self->actions_.window_labels()) {
      auto title = retitled_window(label, strings, phase);
      // Windows without a new title are skipped, and the first refused title ends the loop. The
      // menu and tooltip are already changed by then and are not rolled back, although the caller
      // gets an error.
      if (title && !self->actions_.set_window_title(label, *title)) {
        titled = false;
        break;
      }
    }
    done->set_value(titled);
  });
  // Returns before the wait, because a task that was not accepted would never fulfil the promise.
  if (!posted) return std::unexpected(unregistration_failed());
  // The main loop always runs a posted task or drops it (a broken promise).
  bool applied = false;
  try {
    applied = outcome.get();
  } catch (const std::future_error&) {
    applied = false;
  }
  if (!applied) return std::unexpected(unregistration_failed());
  return {};
}

void StatusTrayMenu::attach(std::shared_ptr<StatusTray> tray) {
  std::lock_guard lock(mutex_);
  // Replaces the tray attached before; a null pointer detaches it, and later updates then fail.
  tray_ = std::move(tray);
}

std::expected<void, ShortcutError> StatusTrayMenu::update(const settings::AppSettings& settings) {
  std::shared_ptr<StatusTray> tray;
  {
    // Only the pointer is copied under the lock. The update can wait for the main loop, and
    // holding the lock that long would block an attach.
    std::lock_guard lock(mutex_);
    tray = tray_;
  }
  if (!tray) return std::unexpected(unregistration_failed());
  return tray->update(settings);
}

}  // namespace velmora::lifecycle::tray
