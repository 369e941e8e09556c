/*
 * Gets the web views to let go of their capture devices and answers a held gate guard once all
 * have confirmed. stop_previews takes the gate, schedules one stop per window label through
 * request_webview_stop, and only then waits for the answers. On the main thread two capture
 * handlers share a counter, and the one that finishes last sends on the channel the coroutine
 * reads.
 */
#include "recording/preview_handoff/preview_handoff.h"

#include <vector>

#include <asio/experimental/as_tuple.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "shell/media_capture_shell.h"

namespace velmora::recording::preview_handoff {

using velmora::bridge::CommandError;

const std::shared_ptr<core::async::AsyncMutex>& input_gate() {
  static const std::shared_ptr<core::async::AsyncMutex> gate = core::async::AsyncMutex::create();
  return gate;
}

CommandError unavailable() {
  return CommandError(velmora::bridge::PublicErrorCode::recording_preview_busy,
                      "Recording preview inputs have not finished stopping. Try again.", true);
}

ConfirmationSender::~ConfirmationSender() {
  // Closing ends a pending receive with an error; without it the receiver would wait on a
  // confirmation that can no longer come.
  if (!sent_ && channel_) channel_->close();
}

void ConfirmationSender::send() {
  if (sent_ || !channel_) return;
  sent_ = true;
  channel_->try_send(asio::error_code{}, true);
}

asio::awaitable<bool> ConfirmationReceiver::confirmed() {
  // as_tuple delivers the error as a value, so a closed channel gives false instead of an
  // exception.
  auto [error, sent] = co_await channel_->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
  co_return !error && sent;
}

void complete(CompletionCounter& counter) {
  const std::uint8_t previous = counter.remaining;
  // Holds at 0 rather than wrapping to 255. From 2, the first call leaves 1 and sends nothing; the
  // second sees 1 and sends.
  counter.remaining = previous == 0 ? 0 : previous - 1;
  if (previous <= 1) {
    if (auto sender = std::exchange(counter.sender, nullptr)) sender->send();
  }
}

std::expected<ConfirmationReceiver, CommandError> request_webview_stop(const std::shared_ptr<shell::DesktopShell>& shell,
                                                                       const std::string& label) {
  // One buffered slot, so the main thread never waits for the receiver.
  auto channel = std::make_shared<ConfirmationSender::Channel>(asio::system_executor(), 1);
  // The outer shared_ptr keeps the closure below copyable, which a captured unique_ptr would not;
  // running it moves the sender into the counter.
  auto sender = std::make_shared<std::unique_ptr<ConfirmationSender>>(std::make_unique<ConfirmationSender>(channel));
  bool scheduled = shell->run_on_main([shell, label, sender] {
    shell::MediaCaptureShell* captures = shell::media_captures_of(shell);
    auto counter = std::make_shared<CompletionCounter>(CompletionCounter{2, std::move(*sender)});
    std::function<void()> handler = [counter] { complete(*counter); };
    // A web view that is gone runs neither handler: the counter, and with it
    // the unsent confirmation, is dropped here.
    if (captures == nullptr) return;
    captures->stop_media_capture(label, shell::MediaCapture::camera, handler);
    captures->stop_media_capture(label, shell::MediaCapture::microphone, handler);
  });
  if (!scheduled) return std::unexpected(unavailable());
  return ConfirmationReceiver(std::move(channel));
}

asio::awaitable<std::expected<core::async::AsyncMutex::Guard, CommandError>> stop_previews(
    std::shared_ptr<shell::DesktopShell> shell) {
  auto guard = co_await input_gate()->lock();
  if (!guard) co_return std::unexpected(unavailable());
  if (!shell) co_return std::move(*guard);
  std::vector<ConfirmationReceiver> receivers;
  for (const std::string& label : shell->window_labels()) {
    auto receiver = request_webview_stop(shell, label);
    if (!receiver) co_return std::unexpected(receiver.error());
    receivers.push_back(std::move(*receiver));
  }
  // Every stop is scheduled by now, so a slow web view does not hold back the request to the next.
  for (auto& receiver : receivers) {
    if (!co_await receiver.confirmed()) co_return std::unexpected(unavailable());
  }
  co_return std::move(*guard);
}

}  // namespace velmora::recording::preview_handoff
