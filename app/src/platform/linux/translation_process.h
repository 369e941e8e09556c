#pragma once
// A helper run with bytes on its standard input and its standard output read
// directly: `translate-text` (a framed request), `render-hdr` (nothing) and
// wl-copy (the copied item, shell/linux/wl_copy).

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "core/async.h"
#include "core/child_process.h"
#include "platform/desktop.h"
#include "platform/linux/one_shot_run.h"

namespace velmora::platform::linux::translation_process {

inline constexpr std::size_t max_request_bytes = 524'288;

// The 4-byte big-endian length followed by the JSON. Longer requests are refused
// with ProtocolFailed before any helper starts.
std::expected<std::string, CaptureProviderError> frame_request(std::string_view json);

// Starts `command`, writes `input` and closes standard input, reads standard
// output to its end (at most 4 MiB) and waits for the exit. Standard error is
// discarded. `cancel` already set starts nothing; set during the run, it kills
// the helper. On every path but a complete read the helper is killed and reaped
// before this returns.
asio::awaitable<std::expected<RunOutcome, CaptureProviderError>> run(
    core::child_process::Command command, std::string input, std::chrono::steady_clock::duration timeout,
    std::shared_ptr<core::async::CancellationSource> cancel);

}  // namespace velmora::platform::linux::translation_process
