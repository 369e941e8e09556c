#pragma once
// The permission questions velmora-native answers (input monitoring, speech):
// one run of the helper with a time-out, whose one-line reply carries a
// `permission` word. Any reply but a successful version-1 envelope with that
// member is a protocol failure; the helper's own error is not passed on.

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "platform/types.h"
#include "recording/provider_error.h"

namespace velmora::permissions {

using namespace std::chrono_literals;

inline constexpr auto kPreflightTimeout = 15s;
inline constexpr auto kSpeechRequestTimeout = 300s;

asio::awaitable<std::expected<platform::types::PermissionStatus, recording::RecordingProviderError>>
invoke_helper_within(std::filesystem::path helper, std::vector<std::string> arguments,
                     std::chrono::steady_clock::duration timeout);

inline asio::awaitable<std::expected<platform::types::PermissionStatus, recording::RecordingProviderError>>
invoke_preflight(std::filesystem::path helper, std::vector<std::string> arguments) {
  return invoke_helper_within(std::move(helper), std::move(arguments), kPreflightTimeout);
}

}  // namespace velmora::permissions
