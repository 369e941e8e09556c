/*
 * Adapts the running Application to the interfaces that command bodies call. Work on windows,
 * dialogs and the clipboard becomes a main-thread task in one of two ways: on_main waits for the
 * result and gives a fallback when time runs out, while a bare post returns at once and, where a
 * result is wanted, answers later through a reply callback. Windows are named by label and looked
 * up inside the task, so one that closed in the meantime is found missing instead of being used.
 */
#include "shell/desktop_shell_adapter.h"

#include <chrono>
#include <future>
#include <source_location>

#include "current_application/linux/gtk_file_drag.h"
#include "dock/dock_state.h"
#include "linux_delivery/linux/quick_look_window.h"
#include "shares/linux/gtk_file_clipboard.h"
#include "shares/linux/gtk_share_chooser.h"
#include "shell/application.h"
#include "shell/main_thread.h"
#include "state/file_action_shell.h"
#include "state/media_capture_shell.h"

namespace velmora::shell {

void show_error_message(const std::string& title, const std::string& message);  // linux/message_dialog.cpp
bool set_clipboard_text(const std::string& text);                             // linux/clipboard_text.cpp
void stop_web_view_capture(WebKitWebView* view, state::MediaCapture device);    // linux/media_capture_state.cpp

namespace {

constexpr auto kMainThreadWait = std::chrono::seconds(5);

// Runs `work` on the main thread and answers its result, or `fallback` when the
// main loop does not get to it in time.
template <class T, class F>
T on_main(F work, T fallback, std::source_location from = std::source_location::current()) {
  // On the main thread the work runs in place: posting it and then waiting would block the very
  // loop that has to run it.
  if (main_thread::is_current()) return work();
  // The task shares the promise with this frame, so a task that runs after the caller gave up
  // still has a live promise to fill.
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  main_thread::post([promise, work = std::move(work)]() mutable { promise->set_value(work()); }, from);
  // Giving up does not withdraw the task: a build_interactive_window that answers false after five
  // seconds may still open its window later.
  if (future.wait_for(kMainThreadWait) != std::future_status::ready) return fallback;
  return future.get();
}

class ApplicationShell final : public state::DesktopShell,
                               public state::FileActionShell,
                               public state::MediaCaptureShell {
 public:
  ApplicationShell(Application& app, dock::Dock* dock) : app_(app), dock_(dock) {}

  void emit(const std::string& event, const core::json::Json& payload) override { app_.emit(event, payload); }

  std::vector<std::string> window_labels() override {
    // An empty list means either no window or no answer in time.
    return on_main([this] { return app_.window_labels(); }, std::vector<std::string>{});
  }

  void request_restart() override { app_.request_restart(); }

  bool run_on_main(std::function<void()> task) override {
    main_thread::post(std::move(task));
    // True says that the task was posted, not that it has run.
    return true;
  }

  bool is_tracked_capture_editor(const std::string&) override { return false; }

  bool stop_media_capture(const std::string& label, state::MediaCapture device,
                          const std::function<void()>& done) override {
    // This operation does not change threads itself: it must be called on the main thread, and
    // `done` runs before it returns. When the answer is false, `done` is not called.
    main_thread::assert_current();
    WebWindow* window = app_.window(label);
    if (window == nullptr || window->web_view() == nullptr) return false;
    stop_web_view_capture(window->web_view(), device);
    done();
    return true;
  }

  bool build_interactive_window(const state::InteractiveWindowSpec& spec) override {
    // The spec is captured by value, since the task can run after the caller has timed out and its
    // own spec is gone.
    return on_main(
        [this, spec] {
          WindowOptions options;
          options.label = spec.label;
          // The slash is supplied here, so a route is given without one in front.
          options.url = "velmora://localhost/" + spec.route;
          options.title = spec.title;
          options.width = static_cast<int>(spec.width);
          options.height = static_cast<int>(spec.height);
          options.min_width = static_cast<int>(spec.min_width);
          options.min_height = static_cast<int>(spec.min_height);
          return app_.create_window(options).has_value();
        },
        false);
  }

  bool fit_new_interactive_window(const std::string& label, state::LogicalSize preferred,
                                  state::LogicalSize minimum) override {
    return on_main(
        [this, label, preferred, minimum] {
          WebWindow* window = app_.window(label);
          if (window == nullptr) return false;
          // The minimum goes first, so that the preferred size is set with the limit already in
          // place.
          window->set_min_size({static_cast<int>(minimum.width), static_cast<int>(minimum.height)});
          window->set_size({static_cast<int>(preferred.width), static_cast<int>(preferred.height)});
          return true;
        },
        false);
  }

  bool present_interactive_window(const std::string& label) override {
    return on_main(
        [this, label] {
          WebWindow* window = app_.window(label);
          if (window == nullptr) return false;
          window->show();
          window->focus();
          return true;
        },
        false);
  }

  void destroy_window(const std::string& label) override {
    main_thread::post([this, label] {
      if (WebWindow* window = app_.window(label)) window->destroy();
    });
  }

  std::string editor_window_title() override { return "Velmora Editor"; }

  void show_error_dialog(const std::string& title, const std::string& message) override {
    main_thread::post([title, message] { show_error_message(title, message); });
  }

  bool copy_text(const std::string& text) override {
    return on_main([text] { return set_clipboard_text(text); }, false);
  }

  bool begin_file_drag(const std::string& label, state::FileDragRequest request,
                       std::function<void(state::FileDragAnswer)> reply) override {
    // `reply` moves into the task and from there into the drag, so the true below only says that
    // the request was posted. A missing window goes on as a null view.
    main_thread::post([this, label, request = std::move(request), reply = std::move(reply)]() mutable {
      WebWindow* window = app_.window(label);
      // A web view is a GTK widget; the shell keeps its type opaque.
      auto* view = window != nullptr ? reinterpret_cast<GtkWidget*>(window->web_view()) : nullptr;
      current_application::linux_platform::begin_file_drag(view, std::move(request), std::move(reply));
    });
    return true;
  }

  bool show_share_chooser(const std::string& label, const std::string& path,
                          std::function<void(bool)> reply) override {
    main_thread::post([this, label, path, reply = std::move(reply)]() mutable {
      WebWindow* window = app_.window(label);
      auto* parent = window != nullptr ? reinterpret_cast<GtkWindow*>(window->widget()) : nullptr;
      shares::linux_platform::show_share_chooser(parent, path, std::move(reply));
    });
    return true;
  }

  bool show_quick_look(const std::string& path, std::function<void(bool)> reply) override {
    // Captures the dock pointer instead of `this`, because `closed` outlives the task and needs
    // nothing else from the adapter.
    main_thread::post([dock = dock_, path, reply = std::move(reply)] {
      // The closed preview gives up its presence; a replaced one closes first.
      auto closed = [dock] {
        if (dock != nullptr) dock->leave_window(kQuickLookOwner);
      };
      // The preview is shown before the dock is entered: showing closes a replaced preview, whose
      // `closed` would otherwise take away the presence just gained. A preview that fails to open
      // gains none.
      if (!linux_delivery::linux_platform::show_quick_look(path, closed)) {
        reply(false);
        return;
      }
      reply(dock == nullptr || dock->enter_window(kQuickLookOwner).has_value());
    });
    return true;
  }

  bool copy_file_reference(const std::string& path, std::function<void(bool)> reply) override {
    main_thread::post([path, reply = std::move(reply)] { reply(shares::linux_platform::copy_file_reference(path)); });
    return true;
  }

 private:
  // Entering and leaving must use the same owner name, or a closed preview would leave its
  // presence behind.
  static constexpr const char* kQuickLookOwner = "native-quick-look";

  Application& app_;
  dock::Dock* dock_;
};

}  // namespace

std::shared_ptr<state::DesktopShell> make_desktop_shell(Application& app, dock::Dock* dock) {
  return std::make_shared<ApplicationShell>(app, dock);
}

}  // namespace velmora::shell
