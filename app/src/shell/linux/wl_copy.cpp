#include "shell/linux/wl_copy.h"

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "core/child_process.h"
#include "core/log.h"
#include "platform/linux/translation_process.h"

namespace velmora::shell::linux_platform {
namespace {

std::string failure_word(platform::desktop::CaptureProviderError::Kind kind) {
  using Kind = platform::desktop::CaptureProviderError::Kind;
  switch (kind) {
    case Kind::spawn_failed: return "spawn";
    case Kind::timed_out: return "timed-out";
    default: return "run";
  }
}

}  // namespace

asio::awaitable<bool> run_wl_copy(std::string program, std::string bytes, std::string mime) {
  core::child_process::Command command{std::move(program), {"--type", std::move(mime)}};
  // A wl-copy that fails before reading the item must fail the write, not end velmora.
  core::child_process::ignore_sigpipe();
  // The run races its end against the deadline: both halves on one strand.
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  std::expected<platform::linux::RunOutcome, platform::desktop::CaptureProviderError> ran = co_await asio::co_spawn(
      strand, platform::linux::translation_process::run(std::move(command), std::move(bytes), kWlCopyTimeout, nullptr),
      asio::use_awaitable);
  if (!ran) {
    core::log::line("clipboard-wl-copy-failed", {{"error", failure_word(ran.error().kind)}});
    co_return false;
  }
  if (!ran->exit_success) {
    core::log::line("clipboard-wl-copy-failed", {{"error", "exit"}});
    co_return false;
  }
  co_return true;
}

}  // namespace velmora::shell::linux_platform
