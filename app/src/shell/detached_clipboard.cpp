/*
 * Hands copied bytes to wl-copy one copy at a time and drops those that a later copy has replaced.
 * A caller takes a ticket first and passes it to hand_over, which waits for its turn, compares the
 * ticket with the latest one and then picks the road; hand_over_text does all of this for text in
 * the background. The State below is shared by all callers, whatever their thread.
 */
#include "shell/detached_clipboard.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "core/async.h"
#include "core/log.h"
#include "core/offline_translation.h"
#include "platform/session_capabilities.h"
#include "shell/clipboard_owner.h"
#include "shell/linux/wayland_data_control.h"
#include "shell/linux/wl_copy.h"

namespace velmora::shell::detached_clipboard {
namespace {

struct State {
  std::mutex mutex;
  std::optional<asio::any_io_executor> executor;  // guarded by mutex
  std::atomic<std::uint64_t> latest{0};
  std::shared_ptr<core::async::AsyncMutex> turns = core::async::AsyncMutex::create();
};

// Never destroyed: a handover may still run while the process exits.
State& state() {
  static State* instance = new State();
  return *instance;
}

struct Road {
  clipboard_owner::Owner owner = clipboard_owner::Owner::this_process;
  std::string program;
};

// Blocks for the registry's round trip the first time in a Wayland session.
Road road() {
  const core::SessionKind session = platform::running_session().kind;
  // Returns before the static below is initialised, so this function does not look for a Wayland
  // registry in an X11 session.
  if (session == core::SessionKind::x11) return {clipboard_owner::Owner::x11, {}};
  static const bool data_control = linux_platform::compositor_offers_data_control();
  std::optional<std::string> program = core::offline_translation::program_in_path("wl-copy");
  Road chosen{clipboard_owner::choose(session, data_control, program.has_value()), program.value_or(std::string())};
  static std::once_flag told;
  std::call_once(told, [&] {
    core::log::line("clipboard-owner", {{"owner", std::string(clipboard_owner::word(chosen.owner))},
                                        {"data_control", data_control ? "yes" : "no"},
                                        {"wl_copy", program ? *program : std::string("none")}});
  });
  return chosen;
}

}  // namespace

void start(asio::any_io_executor executor) {
  std::lock_guard lock(state().mutex);
  state().executor = std::move(executor);
}

// fetch_add gives the old value, so the first ticket is 1 and `latest` equals the newest ticket
// handed out.
std::uint64_t take_ticket() { return state().latest.fetch_add(1) + 1; }

asio::awaitable<Handover> hand_over(std::uint64_t ticket, std::string bytes, std::string mime) {
  if (platform::running_session().kind == core::SessionKind::x11) co_return Handover::not_here;
  auto turn = co_await state().turns->lock();
  if (!turn) co_return Handover::failed;
  // Checked only once the turn is held: with tickets 1 and 2 both taken, copy 1 finds `latest` at
  // 2 and leaves, and copy 2 goes on.
  if (state().latest.load() != ticket) co_return Handover::superseded;
  Road chosen = road();
  if (chosen.owner != clipboard_owner::Owner::wl_copy) co_return Handover::not_here;
  const bool served = co_await linux_platform::run_wl_copy(std::move(chosen.program), std::move(bytes), std::move(mime));
  co_return served ? Handover::served : Handover::failed;
}

void hand_over_text(std::string text) {
  if (text.empty() || platform::running_session().kind == core::SessionKind::x11) return;
  std::optional<asio::any_io_executor> executor;
  {
    std::lock_guard lock(state().mutex);
    executor = state().executor;
  }
  if (!executor) return;
  // Taken here and not in the coroutine, so that tickets follow the order of the calls and not the
  // order in which the executor starts them.
  const std::uint64_t ticket = take_ticket();
  // The lambda captures nothing: its parameters are kept in the coroutine's frame, whereas
  // captures would go with the temporary lambda.
  asio::co_spawn(
      *executor,
      [](std::uint64_t ticket, std::string text) -> asio::awaitable<void> {
        const Handover handed = co_await hand_over(ticket, std::move(text), "text/plain;charset=utf-8");
        if (handed == Handover::failed) core::log::line("clipboard-text-kept-here");
      }(ticket, std::move(text)),
      asio::detached);
}

}  // namespace velmora::shell::detached_clipboard
