/*
 * Runs the two file actions as coroutines: check the file, hand the request to the shell's file
 * actions with a reply object, wait for the reply, and turn the way it ended into a result. A file
 * that fails the check returns before the shell is asked for anything.
 */
#include "shell/shares/shares.h"

#include <chrono>

#include "shell/main_thread_reply.h"

namespace velmora::shell::shares {

namespace {

constexpr auto kShareWait = std::chrono::seconds(600);
constexpr auto kCopyWait = std::chrono::seconds(10);

std::expected<void, ShareProviderError> outcome_of(const MainReply<bool>& reply) {
  switch (reply.end) {
    case ReplyEnd::answered:
      if (*reply.value) return {};
      return std::unexpected(ShareProviderError::failed);
    case ReplyEnd::not_started: return std::unexpected(ShareProviderError::main_thread_unavailable);
    case ReplyEnd::closed: return std::unexpected(ShareProviderError::no_answer);
    // A time-out gives the same result as an answer of false.
    case ReplyEnd::timed_out: break;
  }
  return std::unexpected(ShareProviderError::failed);
}

}  // namespace

asio::awaitable<std::expected<void, ShareProviderError>> share_path(std::shared_ptr<DesktopShell> shell,
                                                                    std::string label, std::string path) {
  if (auto valid = validate_share_media_path(path); !valid) co_return std::unexpected(valid.error());
  // The lambda captures by reference; the parameters it uses were taken by value and live in the
  // coroutine's frame, so they last through the suspension.
  auto reply = co_await await_main_reply<bool>(
      [&](ReplyTo<bool> answer) { auto* actions = file_actions_of(shell);
        return actions != nullptr && actions->show_share_chooser(label, path, std::move(answer)); },
      kShareWait);
  co_return outcome_of(reply);
}

asio::awaitable<std::expected<void, ShareProviderError>> copy_file_path(std::shared_ptr<DesktopShell> shell,
                                                                        std::string path) {
  if (auto valid = validate_file_copy_path(path); !valid) co_return std::unexpected(valid.error());
  auto reply = co_await await_main_reply<bool>(
      [&](ReplyTo<bool> answer) { auto* actions = file_actions_of(shell);
        // The null test comes first, so a shell without file actions makes the lambda return false
        // without a call.
        return actions != nullptr && actions->copy_file_reference(path, std::move(answer)); },
      kCopyWait);
  co_return outcome_of(reply);
}

}  // namespace velmora::shell::shares
