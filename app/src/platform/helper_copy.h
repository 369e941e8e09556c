#pragma once
// Puts an image file on the clipboard through velmora-native's `copy`, whose
// detached owner keeps serving it after the helper's reply.

#include <expected>
#include <filesystem>
#include <string_view>

#include <asio/awaitable.hpp>

#include "platform/desktop.h"

namespace velmora::platform {

asio::awaitable<std::expected<void, platform::desktop::CaptureProviderError>> copy_image_file(
    std::filesystem::path helper, std::string path);

}  // namespace velmora::platform
