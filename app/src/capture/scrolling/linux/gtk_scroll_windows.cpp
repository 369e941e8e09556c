#include "capture/scrolling/linux/gtk_scroll_windows.h"

#include <gtk/gtk.h>

#include <atomic>
#include <future>
#include <source_location>
#include <type_traits>

#include "shell/application.h"
#include "shell/main_thread.h"
#include "shell/web_window.h"
#include "shell/window_presentation/external_activation.h"

namespace velmora::capture::scrolling::linux {

namespace {

constexpr std::string_view kPageBase = "velmora://localhost/";

// One call handed to the main thread. Whoever claims it first decides: the
// main loop by starting it, or the caller by giving up on it.
template <class R>
struct MainCall {
  enum class Claim { waiting, running, abandoned };
  std::atomic<Claim> claim{Claim::waiting};
  std::promise<R> answer;

  bool start() {
    Claim expected = Claim::waiting;
    return claim.compare_exchange_strong(expected, Claim::running);
  }
  bool abandon() {
    Claim expected = Claim::waiting;
    return claim.compare_exchange_strong(expected, Claim::abandoned);
  }
};

// Runs `work` on the main thread and answers its result; `fallback` when the
// main loop has not started it within `time_out`. `work` must own everything
// it reads: it may run after the caller is gone, and then it does nothing.
// The main-loop watchdog names the turn by the caller's line.
template <class F, class R = std::invoke_result_t<F&>>
R on_main(F work, R fallback, std::chrono::milliseconds time_out,
          std::source_location from = std::source_location::current()) {
  if (shell::main_thread::is_current()) return work();
  auto call = std::make_shared<MainCall<R>>();
  auto answer = call->answer.get_future();
  shell::main_thread::post([call, work = std::move(work)]() mutable {
    if (call->start()) call->answer.set_value(work());
  }, from);
  if (answer.wait_for(time_out) == std::future_status::ready) return answer.get();
  if (call->abandon()) return fallback;
  // Started just now: its answer is on its way.
  return answer.get();
}

const std::string kController(kControllerLabel);

}  // namespace

bool GtkScrollWindows::window_exists(const std::string& label) {
  return on_main([parts = parts_, label] { return parts->app.window(label) != nullptr; }, false, time_out_);
}

bool GtkScrollWindows::is_tracked_capture_editor(const std::string& label) {
  return on_main([parts = parts_, label] { return parts->is_editor && parts->is_editor(label); }, false, time_out_);
}

bool GtkScrollWindows::activate_application(std::int32_t pid) {
  if (pid <= 0) return false;
  auto activated = shell::window_presentation::activate_external_application(static_cast<std::uint32_t>(pid));
  if (activated.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return false;
  return activated.get();
}

bool GtkScrollWindows::build_controller(const ControllerSpec& spec) {
  return on_main(
      [parts = parts_, spec] {
        shell::WindowOptions options;
        options.label = kController;
        options.url = std::string(kPageBase) + spec.route;
        options.title = std::string(kControllerTitle);
        options.width = static_cast<int>(spec.frame.width);
        options.height = static_cast<int>(spec.frame.height);
        options.resizable = false;
        options.decorations = false;
        options.always_on_top = true;
        options.skip_taskbar = true;
        auto made = parts->app.create_window(options);
        if (!made) return false;
        shell::WebWindow* window = *made;
        GtkWindow* gtk = GTK_WINDOW(window->widget());
        gtk_window_set_type_hint(gtk, GDK_WINDOW_TYPE_HINT_UTILITY);
        gtk_window_stick(gtk);
        gtk_window_set_deletable(gtk, FALSE);
        window->move_to({static_cast<int>(spec.frame.x), static_cast<int>(spec.frame.y)});
        return true;
      },
      false, time_out_);
}

bool GtkScrollWindows::configure_panel() {
  return on_main(
      [parts = parts_] {
        shell::WebWindow* window = parts->app.window(kController);
        if (window == nullptr) return false;
        GtkWindow* gtk = GTK_WINDOW(window->widget());
        gtk_window_set_skip_pager_hint(gtk, TRUE);
        gtk_window_set_skip_taskbar_hint(gtk, TRUE);
        gtk_window_set_keep_above(gtk, TRUE);
        return true;
      },
      false, time_out_);
}

bool GtkScrollWindows::show_controller() {
  return on_main(
      [parts = parts_] {
        shell::WebWindow* window = parts->app.window(kController);
        if (window == nullptr) return false;
        window->show();
        gtk_window_stick(GTK_WINDOW(window->widget()));
        return true;
      },
      false, time_out_);
}

bool GtkScrollWindows::focus_controller() {
  return on_main(
      [parts = parts_] {
        shell::WebWindow* window = parts->app.window(kController);
        if (window == nullptr) return false;
        window->focus();
        return true;
      },
      false, time_out_);
}

void GtkScrollWindows::close_controller() {
  // Waited for, so that a capture begun right after cannot be taken by the
  // destroy hook of the controller it replaces. No caller holds the store's lock.
  (void)on_main(
      [parts = parts_] {
        shell::WebWindow* window = parts->app.window(kController);
        if (window == nullptr) return false;
        window->destroy();
        return true;
      },
      false, time_out_);
}

std::optional<ControllerRect> GtkScrollWindows::controller_frame() {
  return on_main(
      [parts = parts_]() -> std::optional<ControllerRect> {
        shell::WebWindow* window = parts->app.window(kController);
        if (window == nullptr) return std::nullopt;
        const auto position = window->position();
        const auto size = window->size();
        if (size.width <= 0 || size.height <= 0) return std::nullopt;
        return ControllerRect{static_cast<double>(position.x), static_cast<double>(position.y),
                              static_cast<double>(size.width), static_cast<double>(size.height)};
      },
      std::optional<ControllerRect>{}, time_out_);
}

bool GtkScrollWindows::set_ignores_cursor(const std::string& label, bool ignore) {
  // The helper's region grab reads the screen, our windows included: the owner
  // is not drawn over the region while it lets the pointer through, so the
  // frames show the application being scrolled and none of the editor.
  std::optional<platform::types::Rect> hole = ignore && region_of_ ? region_of_(label) : std::nullopt;
  return on_main(
      [parts = parts_, label, ignore, hole] { return parts->pass_through && parts->pass_through(label, ignore, hole); },
      false, time_out_);
}

void GtkScrollWindows::show_and_focus(const std::string& label) {
  (void)on_main(
      [parts = parts_, label] {
        shell::WebWindow* window = parts->app.window(label);
        if (window == nullptr) return false;
        window->show();
        window->focus();
        return true;
      },
      false, time_out_);
}

bool GtkScrollWindows::emit_to(const std::string& label, const std::string& event, const core::json::Json& payload) {
  if (!window_exists(label)) return false;
  parts_->app.emit_to(label, event, payload);
  return true;
}

}  // namespace velmora::capture::scrolling::linux
