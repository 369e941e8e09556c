/*
 * Opens the application's interactive windows by label: an existing window is presented again, a
 * new one is built hidden, fitted to a display and then presented. The history and settings
 * openers go through open(), which reduces a failure to false so that each caller reports its own
 * public error. The coordinator window runs the same three steps itself and hands back the shell's
 * own error. The commands that take a caller open the new window before they destroy the
 * coordinator, so a failed open leaves the user with a window.
 */
#include "shell/window_openers.h"

#include "shell/native_texts.h"

namespace velmora::shell {
namespace {

using bridge::CommandError;
using bridge::PublicErrorCode;

constexpr std::string_view kPageBase = "velmora://localhost/";

CommandError history_unavailable() {
  return CommandError(PublicErrorCode::history_unavailable, "The capture history window could not be opened.", true);
}
CommandError settings_unavailable() {
  return CommandError(PublicErrorCode::settings_invalid, "The Velmora settings window could not be opened.", true);
}
CommandError recovery_unavailable() {
  return CommandError(PublicErrorCode::recording_failed, "The recovery center could not be opened.", true);
}

}  // namespace

// The label alone decides between reuse and build. For an existing window the route, title and
// sizes in the spec are ignored, and whatever should change in it has to come from on_existing.
bool WindowOpeners::open(const Spec& spec, const std::function<bool()>& on_existing) {
  if (shell_.has_window(spec.label)) {
    // Presenting comes first, so on_existing runs only once the window has been presented; an
    // empty on_existing counts as success.
    if (!presentation_.present_interactive_window(spec.label)) return false;
    return !on_existing || on_existing();
  }
  shell::WindowOptions options;
  options.label = spec.label;
  options.url = std::string(kPageBase) + spec.route;
  options.title = spec.title;
  // The cast drops any fraction. The specs passed in here are whole numbers, so 1040 x 720 arrives
  // unchanged.
  options.width = static_cast<int>(spec.sizes.preferred_width);
  options.height = static_cast<int>(spec.sizes.preferred_height);
  options.min_width = static_cast<int>(spec.sizes.min_width);
  options.min_height = static_cast<int>(spec.sizes.min_height);
  options.resizable = true;
  if (!presentation_.build_interactive_window(options)) return false;
  // A window built but not fitted is destroyed: no half-sized hidden window stays.
  if (!presentation_.fit_new_interactive_window(spec.label, spec.sizes)) {
    shell_.destroy(spec.label);
    return false;
  }
  return presentation_.present_interactive_window(spec.label).has_value();
}

std::expected<void, CommandError> WindowOpeners::open_history_window() {
  auto settings = hooks_.read_settings();
  // Unreadable settings do not stop the window from opening; its title falls back to English.
  std::string title(settings ? tray_strings(settings->language).history_title : tray_strings_for(NativeLanguage::en).history_title);
  // The sizes are preferred width and height, then minimum width and height: 1040 x 720, not below
  // 760 x 520. The empty function means an open window is just presented.
  if (!open({"history", "index.html?view=history", title, {1040, 720, 760, 520}}, {})) {
    return std::unexpected(history_unavailable());
  }
  return {};
}

std::expected<void, CommandError> WindowOpeners::open_quick_history_window() {
  auto settings = hooks_.read_settings();
  std::string title(settings ? tray_strings(settings->language).history_title : tray_strings_for(NativeLanguage::en).history_title);
  // A label of its own lets this smaller window exist beside the full history window, although
  // both share a title and an error.
  if (!open({"history-quick", "index.html?view=history&quick=1", title, {620, 480, 420, 320}}, {})) {
    return std::unexpected(history_unavailable());
  }
  return {};
}

// Route and request serve opposite cases: the route is used only when the window is built, the
// request only when it already exists. A caller that wants the same result in both cases must fill
// in both.
std::expected<void, CommandError> WindowOpeners::open_settings_window_route(const std::string& route,
                                                                           const SettingsRouteRequest& request) {
  auto settings = hooks_.read_settings();
  std::string title(settings ? tray_strings(settings->language).settings_title
                             : tray_strings_for(NativeLanguage::en).settings_title);
  // Only an open window gets the request as an event: a new one reads its route.
  auto on_existing = [&]() -> bool {
    // None matches neither branch, so the open window comes forward without an event.
    if (std::holds_alternative<SettingsRouteRequest::Update>(request.value)) {
      hooks_.emit_to("settings", "settings-update-requested", nullptr);
    } else if (const auto* section = std::get_if<SettingsRouteRequest::Section>(&request.value)) {
      hooks_.emit_to("settings", "settings-section-requested", section->name);
    }
    // emit_to returns nothing, so a lost event cannot turn an already presented window into a
    // failed open.
    return true;
  };
  if (!open({"settings", route, title, {760, 700, 680, 560}}, on_existing)) {
    return std::unexpected(settings_unavailable());
  }
  return {};
}

window_presentation::ShellResult<> WindowOpeners::show_coordinator_window() {
  const std::string label = "coordinator";
  if (!shell_.has_window(label)) {
    shell::WindowOptions options;
    options.label = label;
    options.url = std::string(kPageBase) + "index.html";
    options.title = "Velmora";
    options.width = 440;
    options.height = 520;
    if (auto built = presentation_.build_interactive_window(options); !built) return built;
    // Placed on the display under the pointer like every interactive window; a
    // window that cannot be fitted does not stay behind hidden.
    if (auto fitted = presentation_.fit_new_interactive_window(label, {440, 520, 360, 360}); !fitted) {
      shell_.destroy(label);
      return fitted;
    }
  }
  // Reached both by a window that already existed and by one just built and fitted.
  return presentation_.present_interactive_window(label);
}

std::expected<void, bridge::CommandError> WindowOpeners::show_coordinator() {
  // The shell's failure text is dropped here; the caller gets the public internal code instead.
  if (!show_coordinator_window())
    return std::unexpected(bridge::CommandError(bridge::PublicErrorCode::internal,
                                                  "The capture controls could not be opened.", true));
  return {};
}

// Settings are read at each call, so a title asked for after a language change uses the new
// language. Without settings the fixed English title is used.
std::string WindowOpeners::editor_window_title() {
  auto settings = hooks_.read_settings();
  return std::string(settings ? tray_strings(settings->language).editor_title : "Velmora Editor");
}

std::string WindowOpeners::recording_window_title() {
  auto settings = hooks_.read_settings();
  return std::string(settings ? tray_strings(settings->language).recording_title : "Velmora Recording");
}

void WindowOpeners::close_recording_border_window() {
  // A close request rather than destroy(), so the application's close rules still apply. Nothing
  // is sent when there is no border window.
  if (shell_.has_window("recording-border")) hooks_.request_close("recording-border");
}

std::expected<void, CommandError> WindowOpeners::show_history(const std::string& caller) {
  if (auto opened = open_history_window(); !opened) return opened;
  // Only the coordinator gives way to the window it opened; other callers stay open. It is
  // destroyed directly, without a close request.
  if (caller == "coordinator") shell_.destroy("coordinator");
  return {};
}

std::expected<void, CommandError> WindowOpeners::show_settings(const std::string& caller) {
  // The empty request holds None, so a settings window that is already open stays on its current
  // page.
  if (auto opened = open_settings_window_route("index.html?view=settings", {}); !opened) return opened;
  if (caller == "coordinator") shell_.destroy("coordinator");
  return {};
}

// Recovery has no window of its own: it presents the coordinator, and only the reported error
// differs from show_coordinator().
std::expected<void, CommandError> WindowOpeners::show_recovery_center() {
  if (!show_coordinator_window()) return std::unexpected(recovery_unavailable());
  return {};
}

std::expected<void, bridge::WindowReadyError> WindowOpeners::interactive_window_ready(const std::string& caller,
                                                                                      const std::string& token,
                                                                                      bool dark) {
  return presentation_.interactive_window_ready(caller, token, dark);
}

}  // namespace velmora::shell
