/*
 * Serves the ports that command code uses to reach windows, dialogs, clipboard and previews, by
 * carrying the work to the GTK main thread. Calls that need a result go through on_main, which
 * blocks the caller for a bounded time; calls with a reply callback post their work, return at
 * once and answer later. Windows are looked up by label inside the posted work, so no window
 * pointer crosses threads. The one piece of changing state kept here is the preview counter, which
 * decides which of several previews is shown.
 */
#include "startup/desktop_shell_adapter.h"

#include <asio/post.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <source_location>

#include "history/file_actions/linux/quick_look_window.h"
#include "shell/application.h"
#include "shell/current_application/linux/gtk_file_drag.h"
#include "shell/dock/dock_state.h"
#include "shell/file_action_shell.h"
#include "shell/main_thread.h"
#include "shell/media_capture_shell.h"
#include "shell/shares/linux/gtk_file_clipboard.h"
#include "shell/shares/linux/gtk_share_chooser.h"
#include "shell/window_openers.h"

namespace velmora::shell {
// Declared by hand, so these signatures have to be kept in step with the definitions in the files
// named beside them.
void show_error_message(const std::string& title, const std::string& message);  // shell/linux/message_dialog.cpp
bool set_clipboard_text(const std::string& text);                               // shell/linux/clipboard_text.cpp
void stop_web_view_capture(WebKitWebView* view, MediaCapture device);           // shell/linux/media_capture_state.cpp
}  // namespace velmora::shell

namespace velmora::startup {
namespace {

// The adapter is the shell's side of every port it serves: it speaks the shell's words.
using namespace shell;

constexpr auto kMainThreadWait = std::chrono::seconds(5);

// Runs `work` on the main thread and answers its result, or `fallback` when the
// main loop does not get to it in time.
template <class T, class F>
T on_main(F work, T fallback, std::source_location from = std::source_location::current()) {
  // On the main thread the work runs in place: waiting here would block the very loop that has to
  // run it, and the call would end in the fallback.
  if (main_thread::is_current()) return work();
  // Shared between the waiter and the task, so a task that runs after the waiter gave up still has
  // a valid promise to fill.
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  main_thread::post([promise, work = std::move(work)]() mutable { promise->set_value(work()); }, from);
  // A timeout does not cancel the task. It may still run later with its result dropped, so a
  // fallback of false means "not known to be done", and work must own copies of what it uses
  // rather than refer to the caller's locals.
  if (future.wait_for(kMainThreadWait) != std::future_status::ready) return fallback;
  return future.get();
}

class ApplicationShell final : public DesktopShell,
                               public FileActionShell,
                               public MediaCaptureShell,
                               public std::enable_shared_from_this<ApplicationShell> {
 public:
  ApplicationShell(Application& app, dock::Dock* dock, InteractiveWindows windows)
      : app_(app), dock_(dock), windows_(windows) {}

  // Handed to the application on the calling thread, without a trip through the main loop.
  void emit(const std::string& event, const core::json::Json& payload) override { app_.emit(event, payload); }

  std::vector<std::string> window_labels() override {
    return on_main([this] { return app_.window_labels(); }, std::vector<std::string>{});
  }

  void request_restart() override { app_.request_restart(); }

  // True says only that the task was posted, not that it has run. The caller's source location is
  // passed on, so the post carries the place that asked.
  bool run_on_main(std::function<void()> task, std::source_location from) override {
    main_thread::post(std::move(task), from);
    return true;
  }

  // Capture editors and history editors alike enter the editor bookkeeping when
  // they are presented, and leave it when they are destroyed.
  bool is_tracked_capture_editor(const std::string& label) override { return dock_ != nullptr && dock_->is_editor(label); }

  // Must be called on the main thread. `done` runs before this returns true; when the window or
  // its web view is gone the answer is false and `done` is not called.
  bool stop_media_capture(const std::string& label, MediaCapture device,
                          const std::function<void()>& done) override {
    main_thread::assert_current();
    WebWindow* window = app_.window(label);
    if (window == nullptr || window->web_view() == nullptr) return false;
    stop_web_view_capture(window->web_view(), device);
    done();
    return true;
  }

  bool build_interactive_window(const InteractiveWindowSpec& spec) override {
    return on_main(
        [this, spec] {
          if (windows_.presentation == nullptr) return false;
          WindowOptions options;
          options.label = spec.label;
          options.url = "velmora://localhost/" + spec.route;
          options.title = spec.title;
          options.width = static_cast<int>(spec.width);
          options.height = static_cast<int>(spec.height);
          options.min_width = static_cast<int>(spec.min_width);
          options.min_height = static_cast<int>(spec.min_height);
          options.resizable = true;
          return windows_.presentation->build_interactive_window(options).has_value();
        },
        false);
  }

  bool fit_new_interactive_window(const std::string& label, LogicalSize preferred,
                                  LogicalSize minimum) override {
    return on_main(
        [this, label, preferred, minimum] {
          if (windows_.presentation == nullptr) return false;
          window_presentation::WindowSizes sizes{static_cast<double>(preferred.width),
                                                 static_cast<double>(preferred.height),
                                                 static_cast<double>(minimum.width),
                                                 static_cast<double>(minimum.height)};
          return windows_.presentation->fit_new_interactive_window(label, sizes).has_value();
        },
        false);
  }

  bool present_interactive_window(const std::string& label) override {
    return on_main(
        [this, label] {
          // The window may have been closed since the caller got its label, so it is looked up
          // again here, on the main thread.
          if (windows_.presentation == nullptr || app_.window(label) == nullptr) return false;
          return windows_.presentation->present_interactive_window(label).has_value();
        },
        false);
  }

  void destroy_window(const std::string& label) override {
    main_thread::post([this, label] {
      // Looked up when the task runs; a label whose window has already gone is simply ignored.
      if (WebWindow* window = app_.window(label)) window->destroy();
    });
  }

  std::string editor_window_title() override {
    return windows_.openers != nullptr ? windows_.openers->editor_window_title() : std::string("Velmora Editor");
  }

  void show_error_dialog(const std::string& title, const std::string& message) override {
    main_thread::post([title, message] { show_error_message(title, message); });
  }

  bool copy_text(const std::string& text) override {
    return on_main([text] { return set_clipboard_text(text); }, false);
  }

  bool begin_file_drag(const std::string& label, FileDragRequest request,
                       std::function<void(FileDragAnswer)> reply) override {
    main_thread::post([this, label, request = std::move(request), reply = std::move(reply)]() mutable {
      WebWindow* window = app_.window(label);
      // A web view is a GTK widget; the shell keeps its type opaque.
      auto* view = window != nullptr ? reinterpret_cast<GtkWidget*>(window->web_view()) : nullptr;
      current_application::linux_platform::begin_file_drag(view, std::move(request), std::move(reply));
    });
    // The drag has not begun yet at this point; its outcome travels through `reply`.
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

  // The picture is decoded on the blocking pool, the window made on the main
  // thread. Of two previews asked for in quick succession the later one is
  // shown; the earlier one answers as shown, since it was replaced.
  bool show_quick_look(const std::string& path, PreviewTexts texts, std::function<void(bool)> reply) override {
    // Taken at the call, before any decoding, so the order of the requests counts and not the
    // order in which their pictures finish.
    const std::uint64_t request = ++preview_requests_;
    // The weak pointer keeps queued work from prolonging the adapter's life. If the adapter is
    // gone by the time the picture is decoded, nothing is shown.
    asio::post(app_.pools().blocking(), [self = weak_from_this(), path, texts = std::move(texts), request,
                                         reply = std::move(reply)]() mutable {
      auto media = history::file_actions::linux_platform::blocking::load_preview(path);
      main_thread::post([self, media = std::move(media), texts = std::move(texts), request,
                         reply = std::move(reply)]() mutable {
        auto shell = self.lock();
        if (!shell) return;
        // If preview 1 is still decoding when preview 2 is asked for, the counter reads 2 when 1
        // arrives here; 1 differs, so its picture is dropped.
        if (request != shell->preview_requests_.load()) {
          reply(true);
          return;
        }
        // The closed preview gives up its presence; a replaced one closes first.
        auto closed = [dock = shell->dock_] {
          // Works on the dock pointer alone, since the preview can be closed after the adapter has
          // gone; the dock has to outlive the preview window.
          if (dock != nullptr) dock->leave_window(kQuickLookOwner);
        };
        if (!history::file_actions::linux_platform::show_quick_look(std::move(media), std::move(texts), closed)) {
          reply(false);
          return;
        }
        // Entered only once the new preview is up. The replaced preview leaves under the same
        // owner name, so its leave has to come before this enter. Without a dock there is no
        // presence to take and the answer is true.
        reply(shell->dock_ == nullptr || shell->dock_->enter_window(kQuickLookOwner).has_value());
      });
    });
    return true;
  }

  bool copy_file_reference(const std::string& path, std::function<void(bool)> reply) override {
    main_thread::post([path, reply = std::move(reply)] { reply(shares::linux_platform::copy_file_reference(path)); });
    return true;
  }

 private:
  static constexpr const char* kQuickLookOwner = "native-quick-look";

  Application& app_;
  dock::Dock* dock_;
  InteractiveWindows windows_;
  // Atomic because requests raise it on the calling thread while the main thread compares against
  // it. The first request gets number 1.
  std::atomic<std::uint64_t> preview_requests_{0};
};

}  // namespace

// The adapter has to be owned by a shared_ptr: show_quick_look takes a weak pointer to itself,
// which would be empty otherwise, and no preview would ever appear.
std::shared_ptr<shell::DesktopShell> make_desktop_shell(shell::Application& app, shell::dock::Dock* dock,
                                                       InteractiveWindows windows) {
  return std::make_shared<ApplicationShell>(app, dock, windows);
}

}  // namespace velmora::startup
