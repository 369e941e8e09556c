#pragma once
// The editor's one-shot helper runs. Each media job starts its own
// `velmora-native` child beside captures and beside other jobs; the run reads
// at most 65,536 bytes of standard output, only counts standard error to the
// same limit, and kills the child on a time-out or a cancel, then gives it at
// most 2 s to end.

#include <chrono>
#include <expected>
#include <memory>
#include <string>

#include <asio/awaitable.hpp>

#include "bridge/command_error.h"
#include "core/async.h"
#include "core/child_process.h"

namespace velmora::platform {

inline constexpr std::size_t kEditorOutputLimit = 65'536;
// The time after a kill that the editor waits for the child to end.
inline constexpr std::chrono::seconds kExitGrace{2};

enum class VideoEditorProviderError {
  Unsupported,
  Unavailable,      // the helper could not be started
  InvalidRequest,   // refused before any helper ran, or cancelled
  InvalidResponse,
  ResponseTooLarge,
  TimedOut,
};

// The failure of a project load or inspection, as the web interface reads it.
velmora::bridge::CommandError map_editor_provider_error(VideoEditorProviderError error);

struct RunOutcome {
  bool exit_success = false;  // a termination with exit code 0 was seen
  std::string output;
};

using RunResult = std::expected<RunOutcome, VideoEditorProviderError>;

// Runs `command` until it ends, `timeout` passes or `cancel` turns true (a run
// cancelled before it starts starts nothing). Runs on the calling coroutine's
// executor, on a strand of its own.
asio::awaitable<RunResult> run_bounded_cancellable(core::child_process::Command command,
                                                   std::chrono::steady_clock::duration timeout,
                                                   std::shared_ptr<core::async::CancellationSource> cancel);

// The same, never cancelled.
asio::awaitable<RunResult> run_bounded(core::child_process::Command command,
                                       std::chrono::steady_clock::duration timeout);

}  // namespace velmora::platform
