#pragma once
// One helper command in a process slot made for that run alone, so no other
// helper work can make it busy or cancel it.

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "core/child_process.h"
#include "platform/desktop.h"
#include "platform/linux/one_shot_run.h"

namespace velmora::platform::linux {

// velmora-native at `helper` with exactly `arguments`; SpawnFailed for a path
// that is empty or relative (nothing is ever looked up in PATH).
std::expected<core::child_process::Command, CaptureProviderError> helper_command_at(
    const std::filesystem::path& helper, std::vector<std::string> arguments);

// Runs `command` bounded by `timeout` on a strand of the calling executor.
asio::awaitable<std::expected<RunOutcome, CaptureProviderError>> run_in_own_slot(
    core::child_process::Command command, std::chrono::steady_clock::duration timeout);

}  // namespace velmora::platform::linux
