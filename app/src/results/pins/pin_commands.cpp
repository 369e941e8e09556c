/*
 * Carries pin requests from pages and menu events to the pin windows on the main thread. Pinning
 * blocks its thread on a future, while the menu and zoom commands are coroutines that wait on a
 * one-slot channel for a reply. Each command first checks its caller or its input and turns a
 * missing shell or missing windows into the pin error. Pinning works in a fixed order: the session
 * file is written, then archived, then shown, and a pin that fails to open has its history item
 * deleted again.
 */
#include "results/pins/pin_commands.h"

#include <future>
#include <memory>
#include <optional>

#include <asio/co_spawn.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "capture/session/atomic_write.h"
#include "capture/session/image_checks.h"
#include "capture/session/session_error.h"
#include "commands/app_state.h"
#include "history/commands.h"
#include "history/recent.h"
#include "history/service.h"
#include "shell/native_texts.h"

namespace velmora::results::pins {

namespace {

using commands::AppState;
using bridge::AppStatePtr;
using bridge::CommandError;
using bridge::CommandResult;
using bridge::Unit;

// Nothing is an outcome of success.
using Outcome = std::optional<CommandError>;
using Reply = std::function<void(Outcome)>;

// Settings that can't be read fall back to the language of default-constructed settings, so menus
// and titles still get texts.
settings::Language language_of(AppState& state) {
  auto current = state.settings.get();
  return current ? current->language : settings::AppSettings{}.language;
}

// Runs `work` on the main thread with the pin windows and a reply that may be
// called later; waits with no time-out. A task dropped unanswered, or no shell,
// is the pin failure.
asio::awaitable<CommandResult<Unit>> on_main(AppStatePtr state, std::function<void(PinWindows&, Reply)> work) {
  using Channel = asio::experimental::concurrent_channel<void(asio::error_code, Outcome)>;
  auto executor = co_await asio::this_coro::executor;
  // The reply is sent from the main thread while the coroutine receives on its own executor, hence
  // the concurrent channel. Its single slot lets a reply arrive before the receive has started.
  auto channel = std::make_shared<Channel>(executor, 1);
  // Shared by the posted task and every copy of its reply. When the last copy goes without a
  // successful send, the destructor closes the channel, and the waiting receive ends with an
  // error.
  struct Sender {
    std::shared_ptr<Channel> channel;
    bool sent = false;
    ~Sender() {
      if (!sent) channel->close();
    }
  };
  auto sender = std::make_shared<Sender>();
  sender->channel = channel;
  auto shell = state->desktop();
  auto windows = installed_pin_windows();
  // The task holds its own reference to the windows, so they outlive an uninstall that happens
  // before it runs. Just the first reply counts; later ones find `sent` set and are ignored.
  bool posted = shell && windows && shell->run_on_main([sender, windows, work = std::move(work)]() mutable {
    work(*windows, [sender](Outcome outcome) {
      if (!sender->sent) sender->sent = sender->channel->try_send(asio::error_code{}, std::move(outcome));
    });
  });
  // Drops the coroutine's own reference. If it were kept, a discarded task could never bring the
  // count to zero, the channel would stay open and the receive below would wait forever.
  sender.reset();
  if (!posted) co_return std::unexpected(pin_error());
  // as_tuple delivers a closed channel as an error value here instead of an exception.
  auto [error, outcome] = co_await channel->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
  if (error) co_return std::unexpected(pin_error());
  if (outcome) co_return std::unexpected(std::move(*outcome));
  co_return Unit{};
}

// The main-thread part of pinning: any failure leaves no window behind.
std::expected<void, CommandError> open_pin(PinWindows& windows, const std::string& label, const PinWindowSpec& spec) {
  // Remembered before building, so a later failure destroys just the window made by this call; a
  // pin that was already open stays.
  bool existed = windows.exists(label);
  if (!existed && !windows.build(spec)) return std::unexpected(pin_error());
  if (!windows.keep_aspect(label, spec.aspect) || !windows.present(label)) {
    if (!existed) windows.destroy(label);
    return std::unexpected(pin_error());
  }
  return {};
}

// Blocks the calling thread until the result is set, unlike on_main. Call it from a worker thread:
// on the main thread it could wait for work that only that same thread can run.
std::expected<void, CommandError> run_blocking_on_main(AppState& state,
                                                       std::function<std::expected<void, CommandError>(PinWindows&)> work) {
  auto shell = state.desktop();
  auto windows = installed_pin_windows();
  if (!shell || !windows) return std::unexpected(pin_error());
  auto answer = std::make_shared<std::promise<std::expected<void, CommandError>>>();
  auto outcome = answer->get_future();
  if (!shell->run_on_main([answer, windows, work = std::move(work)] { answer->set_value(work(*windows)); }))
    return std::unexpected(pin_error());
  try {
    return outcome.get();
  } catch (const std::future_error&) {
    return std::unexpected(pin_error());  // the main loop dropped the task
  }
}

}  // namespace

// The returned lookup refers to `state` without owning it, so it must not outlive it. A missing
// library and a failed database read come back as different errors.
ImageLookup history_image_lookup(AppState& state) {
  return [&state](const std::string& id) -> std::expected<Size, CommandError> {
    auto library = state.history.get();
    if (!library) {
      return std::unexpected(
          CommandError(bridge::PublicErrorCode::internal, "Local history is temporarily unavailable.", true));
    }
    auto item = library->database().get(id);
    if (!item) {
      return std::unexpected(
          history::commands::from_service_error(history::service::HistoryServiceError::database(item.error())));
    }
    return image_size(item->width_pixels, item->height_pixels);
  };
}

CommandResult<Unit> pin_result(bridge::CallingWindow window, AppStatePtr state, std::string session_id,
                               bridge::ImageBytes png) {
  if (auto valid = capture::session::validate_image_bytes(png.bytes, false); !valid) return std::unexpected(valid.error());
  auto size = capture::session::image_dimensions(png.bytes, false);
  if (!size) return std::unexpected(pin_error());
  // Only the caller's own session (or one no window owns): another window's
  // image is neither overwritten nor archived.
  auto paths = state->sessions.get_for_caller(session_id, window.label);
  if (!paths) return std::unexpected(capture::session::to_command_error(paths.error()));
  if (auto written = capture::session::blocking::atomic_write(paths->rendered, png.bytes); !written)
    return std::unexpected(written.error());
  auto library = state->history.get();
  if (!library) {
    return std::unexpected(
        CommandError(bridge::PublicErrorCode::internal, "Local history is temporarily unavailable.", true));
  }
  // Archiving takes the path of the rendered file, not the bytes, so the write above has to be
  // finished first.
  auto item = library->archive_screenshot(paths->rendered.string(), history::types::HistoryMimeType::png, size->first,
                                          size->second, std::nullopt);
  if (!item) return std::unexpected(history::commands::from_service_error(item.error()));

  // Going from item id to label and back checks that the id is one a pin label can carry. If it
  // isn't, `opened` keeps its initial error and the cleanup below removes the item.
  auto id = pin_id(pin_label(item->id));
  std::expected<void, CommandError> opened = std::unexpected(pin_error());
  if (id) {
    Size image = image_size(item->width_pixels, item->height_pixels);
    Size base = base_size(image);
    PinWindowSpec spec{pin_label(*id), pin_route(*id),
                       std::string(shell::tray_strings(language_of(*state)).pin_title), base, minimum_size(base),
                       image};
    // The pin opens where its screenshot was taken, when the session knows it.
    if (auto target = state->captured_targets.get(session_id))
      spec.origin = std::pair{target->rect_points.x, target->rect_points.y};
    opened = run_blocking_on_main(*state, [spec](PinWindows& windows) { return open_pin(windows, spec.label, spec); });
  }
  // The new history item is deleted whichever step failed, and the result of the deletion is
  // ignored: the caller gets the pin error either way. The rendered session file stays.
  if (!opened) {
    (void)library->delete_item(item->id, true);
    return std::unexpected(pin_error());
  }
  // Announced only once the pin is open, so listeners aren't told of an item that is about to be
  // deleted.
  state->emit_history_updated();
  return Unit{};
}

asio::awaitable<CommandResult<Unit>> show_pin_controls(bridge::AppHandle app, bridge::CallingWindow window) {
  // The window's own label names the pin, so a page can ask for its own pin's menu and no other; a
  // label that is no pin label is refused.
  if (auto id = pin_id(window.label); !id) co_return std::unexpected(id.error());
  auto state = app.state();
  if (!state) co_return std::unexpected(pin_error());
  // Named before the await: g++ 12 mishandles lambda temporaries inside co_await.
  std::function<void(PinWindows&, Reply)> work = [state, label = window.label](PinWindows& windows, Reply reply) {
    auto menu = control_menu(windows, label, control_labels(language_of(*state)));
    if (!menu) return reply(menu.error());
    // The chosen callback can run after this task has returned. A weak pointer means the menu
    // doesn't keep the state alive, and a choice made after the state has gone does nothing.
    std::weak_ptr<AppState> weak = state;
    auto chosen = [weak](const std::string& id) {
      if (auto live = weak.lock()) (void)dispatch_pin_control(*live, id);
    };
    // The reply may run inside popup_menu (a menu that fails at once), or later.
    auto shared = std::make_shared<Reply>(std::move(reply));
    // Both the closed callback and the failure branch may answer; the first reply wins. If the
    // callback is dropped without being run, the command ends with the pin error.
    if (!windows.popup_menu(label, std::move(*menu), chosen, [shared] { (*shared)(std::nullopt); }))
      (*shared)(pin_error());
  };
  co_return co_await on_main(state, std::move(work));
}

asio::awaitable<CommandResult<Unit>> adjust_pin_zoom(bridge::AppHandle app, bridge::CallingWindow window,
                                                     std::string direction) {
  if (auto id = pin_id(window.label); !id) co_return std::unexpected(id.error());
  // Checked before posting, so a page can reach the zoom actions here but not others such as
  // "close" or "mouse".
  if (!is_zoom_action(direction)) co_return std::unexpected(pin_error());
  auto state = app.state();
  if (!state) co_return std::unexpected(pin_error());
  std::function<void(PinWindows&, Reply)> work = [state, label = window.label, direction](PinWindows& windows,
                                                                                          Reply reply) {
    // The lookup's reference to the state holds because this lambda owns a shared pointer to it
    // and control_action finishes before the lambda returns.
    auto done = control_action(windows, label, direction, history_image_lookup(*state));
    reply(done ? Outcome{} : Outcome{done.error()});
  };
  co_return co_await on_main(state, std::move(work));
}

// True means the id was a pin control and is dealt with, not that the action succeeded; failures
// go to the history's failure report instead.
bool dispatch_pin_control(AppState& state, std::string_view id) {
  auto windows = installed_pin_windows();
  if (!windows) {
    // Without windows the id is still parsed, so a foreign id returns false, while a pin control
    // is reported as failed and counts as handled.
    if (!parse_control_id(id)) return false;
    history::recent::report_failure(state);
    return true;
  }
  return dispatch_control(*windows, id, history_image_lookup(state),
                          [&state] { history::recent::report_failure(state); });
}

}  // namespace velmora::results::pins
