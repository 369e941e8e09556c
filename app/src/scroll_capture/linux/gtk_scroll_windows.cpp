/*
 * Carries out the window operations of a scrolling capture on the shell's GTK windows, which it
 * finds by label. Most operations are wrapped in on_main, which moves them to the main thread and
 * makes the caller wait for the result. No window pointer is kept between calls: the controller is
 * looked up afresh each time, and a missing one gives false or an empty result. build_controller
 * therefore has to succeed before configure_panel, show_controller or focus_controller can do
 * anything.
 */
#include "scroll_capture/linux/gtk_scroll_windows.h"

#include <gtk/gtk.h>

#include <future>
#include <type_traits>

#include "shell/application.h"
#include "shell/main_thread.h"
#include "shell/web_window.h"
#include "window_presentation/external_activation.h"

namespace velmora::scroll_capture::linux {

namespace {

constexpr std::string_view kPageBase = "velmora://localhost/";

// Runs `work` on the main thread and answers its result; `fallback` when the
// main loop never runs it.
template <class F, class R = std::invoke_result_t<F>>
R on_main(F work, R fallback) {
  // On the main thread the work runs directly: posting it and then waiting would block the very
  // loop that has to run it.
  if (shell::main_thread::is_current()) return work();
  // The caller holds its own reference to the promise while it waits. A task dropped without
  // running thus ends in the timeout and the fallback, not in a broken_promise exception.
  auto promise = std::make_shared<std::promise<R>>();
  auto answer = promise->get_future();
  shell::main_thread::post([promise, work = std::move(work)]() mutable { promise->set_value(work()); });
  if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return fallback;
  return answer.get();
}

const std::string kController(kControllerLabel);

}  // namespace

bool GtkScrollWindows::window_exists(const std::string& label) {
  return on_main([&] { return app_.window(label) != nullptr; }, false);
}

bool GtkScrollWindows::is_tracked_capture_editor(const std::string& label) {
  // An unset callback counts as "not an editor"; calling an empty std::function would throw.
  return on_main([&] { return is_editor_ && is_editor_(label); }, false);
}

bool GtkScrollWindows::activate_application(std::int32_t pid) {
  // Refused before the cast to unsigned, which would turn -1 into 4294967295.
  if (pid <= 0) return false;
  auto activated = window_presentation::activate_external_application(static_cast<std::uint32_t>(pid));
  // An activation not confirmed within five seconds counts as failed. This wait happens on the
  // calling thread, without on_main.
  if (activated.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return false;
  return activated.get();
}

bool GtkScrollWindows::build_controller(const ControllerSpec& spec) {
  return on_main(
      [&] {
        shell::WindowOptions options;
        options.label = kController;
        options.url = std::string(kPageBase) + spec.route;
        options.title = std::string(kControllerTitle);
        // The casts drop fractions: a width of 320.9 becomes 320. The position below is cut the
        // same way.
        options.width = static_cast<int>(spec.frame.width);
        options.height = static_cast<int>(spec.frame.height);
        options.resizable = false;
        options.decorations = false;
        options.always_on_top = true;
        options.skip_taskbar = true;
        auto made = app_.create_window(options);
        if (!made) return false;
        shell::WebWindow* window = *made;
        GtkWindow* gtk = GTK_WINDOW(window->widget());
        // GTK expects the type hint before a window becomes visible, so it belongs here, ahead of
        // show_controller.
        gtk_window_set_type_hint(gtk, GDK_WINDOW_TYPE_HINT_UTILITY);
        gtk_window_stick(gtk);
        gtk_window_set_deletable(gtk, FALSE);
        window->move_to({static_cast<int>(spec.frame.x), static_cast<int>(spec.frame.y)});
        return true;
      },
      false);
}

bool GtkScrollWindows::configure_panel() {
  return on_main(
      [&] {
        shell::WebWindow* window = app_.window(kController);
        if (window == nullptr) return false;
        GtkWindow* gtk = GTK_WINDOW(window->widget());
        gtk_window_set_skip_pager_hint(gtk, TRUE);
        gtk_window_set_skip_taskbar_hint(gtk, TRUE);
        gtk_window_set_keep_above(gtk, TRUE);
        return true;
      },
      false);
}

bool GtkScrollWindows::show_controller() {
  return on_main(
      [&] {
        shell::WebWindow* window = app_.window(kController);
        if (window == nullptr) return false;
        window->show();
        // Repeats the request from build_controller now that the window is shown. Sticking sets a
        // state and does not toggle it, so asking twice is harmless.
        gtk_window_stick(GTK_WINDOW(window->widget()));
        return true;
      },
      false);
}

bool GtkScrollWindows::focus_controller() {
  return on_main(
      [&] {
        shell::WebWindow* window = app_.window(kController);
        if (window == nullptr) return false;
        window->focus();
        return true;
      },
      false);
}

void GtkScrollWindows::close_controller() {
  // Waited for, so that a capture begun right after cannot be taken by the
  // destroy hook of the controller it replaces. No caller holds the store's lock.
  (void)on_main(
      [&] {
        shell::WebWindow* window = app_.window(kController);
        if (window == nullptr) return false;
        window->destroy();
        return true;
      },
      false);
}

std::optional<ControllerRect> GtkScrollWindows::controller_frame() {
  // The lambda names its return type because its branches return nullopt and a ControllerRect,
  // from which no common type can be deduced.
  return on_main(
      [&]() -> std::optional<ControllerRect> {
        shell::WebWindow* window = app_.window(kController);
        if (window == nullptr) return std::nullopt;
        const auto position = window->position();
        const auto size = window->size();
        // A window without a real size is reported like a missing one, so callers never get an
        // empty rectangle.
        if (size.width <= 0 || size.height <= 0) return std::nullopt;
        return ControllerRect{static_cast<double>(position.x), static_cast<double>(position.y),
                              static_cast<double>(size.width), static_cast<double>(size.height)};
      },
      std::optional<ControllerRect>{});
}

bool GtkScrollWindows::set_ignores_cursor(const std::string& label, bool ignore) {
  // The helper's region grab reads the screen, our windows included: the owner
  // is not drawn over the region while it lets the pointer through, so the
  // frames show the application being scrolled and none of the editor.
  std::optional<platform::types::Rect> hole = ignore && region_of_ ? region_of_(label) : std::nullopt;
  // The region was looked up on the calling thread, as region_of may run on any; pass_through has
  // to run on the main one. When `ignore` is false the hole is empty, and an unset pass_through
  // makes the answer false.
  return on_main([&] { return pass_through_ && pass_through_(label, ignore, hole); }, false);
}

void GtkScrollWindows::show_and_focus(const std::string& label) {
  (void)on_main(
      [&] {
        shell::WebWindow* window = app_.window(label);
        if (window == nullptr) return false;
        window->show();
        window->focus();
        return true;
      },
      false);
}

bool GtkScrollWindows::emit_to(const std::string& label, const std::string& event, const core::json::Json& payload) {
  // True means that the window existed at this check and the event was handed on, not that the
  // page has handled it.
  if (!window_exists(label)) return false;
  app_.emit_to(label, event, payload);
  return true;
}

}  // namespace velmora::scroll_capture::linux
