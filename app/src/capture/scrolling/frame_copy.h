#pragma once
// The first frame of a capture begun from an existing screenshot is that
// screenshot: a hard link when the file system allows it, else a private copy
// that never replaces an existing file.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <utility>

#include "bridge/command_error.h"

namespace velmora::capture::scrolling::blocking {

// The PNG's pixel size (width, height).
std::expected<std::pair<std::uint32_t, std::uint32_t>, bridge::CommandError> clone_initial_png(
    const std::filesystem::path& source, const std::filesystem::path& destination);

}  // namespace velmora::capture::scrolling::blocking
