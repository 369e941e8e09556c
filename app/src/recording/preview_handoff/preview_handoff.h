#pragma once
// Release of the web views' camera and microphone before the native side uses
// the input devices, serialised by one process-wide gate.
//
// Whoever holds a guard of the input gate owns the input devices from the
// native side: the start of a recording waits for it, the system-audio sample
// only tries it. The handoff asks every web view of the application (the
// caller's own included) to stop both captures and waits for each to confirm;
// it never lets a web view capture again.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>
#include <asio/experimental/concurrent_channel.hpp>

#include "bridge/command_error.h"
#include "core/async.h"
#include "shell/desktop_shell.h"

namespace velmora::recording::preview_handoff {

// The one gate of the process over the input devices.
const std::shared_ptr<core::async::AsyncMutex>& input_gate();

// recordingPreviewBusy: the inputs are taken, or a web view did not confirm.
velmora::bridge::CommandError unavailable();

// The one-shot confirmation of one web view. A sender dropped without sending
// tells its receiver that the web view went away.
class ConfirmationSender {
 public:
  using Channel = asio::experimental::concurrent_channel<void(asio::error_code, bool)>;
  explicit ConfirmationSender(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
  ConfirmationSender(const ConfirmationSender&) = delete;
  ConfirmationSender& operator=(const ConfirmationSender&) = delete;
  ~ConfirmationSender();
  void send();

 private:
  std::shared_ptr<Channel> channel_;
  bool sent_ = false;
};

class ConfirmationReceiver {
 public:
  explicit ConfirmationReceiver(std::shared_ptr<ConfirmationSender::Channel> channel) : channel_(std::move(channel)) {}
  // True once confirmed; false when the sender was dropped. The wait ends
  // with the awaiting coroutine when that is cancelled.
  asio::awaitable<bool> confirmed();

 private:
  std::shared_ptr<ConfirmationSender::Channel> channel_;
};

// Shared by the two capture-state changes of one web view, on the main thread
// only (so it is borrowed, never locked). The confirmation goes once, after
// both changes, whichever finishes last.
struct CompletionCounter {
  std::uint8_t remaining = 2;
  std::unique_ptr<ConfirmationSender> sender;
};
void complete(CompletionCounter& counter);

// Schedules the stop of web view `label` on the main thread and returns the
// receiver of its confirmation; unavailable() when the main thread cannot
// take the work.
std::expected<ConfirmationReceiver, velmora::bridge::CommandError> request_webview_stop(
    const std::shared_ptr<shell::DesktopShell>& shell, const std::string& label);

// Waits for the gate, stops every web view and answers the held guard; the
// caller releases it when done. Without a shell no web view exists. Any
// failure releases the gate and answers unavailable().
asio::awaitable<std::expected<core::async::AsyncMutex::Guard, velmora::bridge::CommandError>> stop_previews(
    std::shared_ptr<shell::DesktopShell> shell);

}  // namespace velmora::recording::preview_handoff
