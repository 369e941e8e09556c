#pragma once
// One-shot velmora-native calls of the recording side: the device list, the
// permission probes, the system-audio sample and the recovery. Each call is one
// task that owns its helper process and takes no lock of the provider, so calls
// may run beside a recording and beside each other.
//
// Limits of one call: standard output kept up to 65,536 bytes, standard error
// only counted to the same bound, and the caller's time-out from the start. On
// a time-out or any other failure the helper is killed and reaped before the
// call returns. Nothing is retried here.

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "core/child_process.h"
#include "platform/bounded_run.h"
#include "platform/types.h"
#include "recording/provider_error.h"
#include "recording/types/devices.h"

namespace velmora::platform::linux {

using namespace std::chrono_literals;

inline constexpr std::size_t kHelperOutputLimit = 65'536;
inline constexpr auto kPreflightTimeout = 15s;
inline constexpr auto kSpeechRequestTimeout = 300s;
inline constexpr auto kRecoveryTimeout = 7'200s;

template <class T>
using HelperResult = std::expected<T, recording::RecordingProviderError>;

// The collector's verdict on a finished run: the kept standard output when the
// helper ended with exit status 0; Protocol for an oversized output, a pipe
// failure, a time-out, another status or a channel that closed before the end.
HelperResult<std::string> collect_helper_response(platform::RunResult run);

// Runs `command` under `timeout` and answers its standard output. A helper that
// cannot be started is HelperUnavailable; everything else is Protocol.
asio::awaitable<HelperResult<std::string>> bounded_helper_response(core::child_process::Command command,
                                                                   std::chrono::steady_clock::duration timeout);

// The helper as a command with `arguments`; HelperUnavailable when its path is
// not an absolute one.
HelperResult<core::child_process::Command> helper_command(const std::filesystem::path& helper,
                                                          std::vector<std::string> arguments);

// A permission word from a successful reply, within `timeout`.
asio::awaitable<HelperResult<platform::types::PermissionStatus>> invoke_helper_within(
    std::filesystem::path helper, std::vector<std::string> arguments, std::chrono::steady_clock::duration timeout);

asio::awaitable<HelperResult<platform::types::PermissionStatus>> invoke_preflight(std::filesystem::path helper,
                                                                                  std::vector<std::string> arguments);

// Input Monitoring as the helper sees it: X11 has no gate for it, so the
// helper answers from the display it can reach.
asio::awaitable<HelperResult<platform::types::PermissionStatus>> interaction_permission_status(
    std::filesystem::path helper);

// Microphones and cameras within `timeout` (15 s but in tests), checked by the
// device rules (microphones first); a list that breaks them is Protocol.
asio::awaitable<HelperResult<recording::types::RecordingInputDevices>> input_devices(
    std::filesystem::path helper, std::chrono::steady_clock::duration timeout = kPreflightTimeout);

// The level of one display's system audio within 15 s: finite rms and peak
// from 0 to 4.0 and at most 10,000,000 samples, else Protocol.
asio::awaitable<HelperResult<recording::types::RecordingAudioLevel>> sample_system_audio(std::filesystem::path helper,
                                                                              std::string display_id);

}  // namespace velmora::platform::linux
