#pragma once
// Small checks on image bytes from a page or a file, without decoding pixels.
// All are pure except png_color_space, which reads a file (blocking).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "bridge/command_error.h"

namespace velmora::capture::session {

inline constexpr std::size_t kImageByteLimit = 209'715'200;
inline constexpr std::size_t kColorSpaceScanWindow = 262'144;

// A size within the limit and the signature of the expected format (nothing
// beyond the signature is checked).
std::expected<void, bridge::CommandError> validate_image_bytes(std::string_view bytes, bool jpeg);

// (width, height) from the PNG header or the first JPEG frame header; none when
// the bytes do not carry a readable, non-zero size.
std::optional<std::pair<std::uint32_t, std::uint32_t>> image_dimensions(std::string_view bytes, bool jpeg);

// The accepted colour text in canonical form (the loupe's six formats), or none.
std::optional<std::string> normalized_color_text(std::string_view text);

namespace blocking {

// "display-p3" when the file's first 256 KiB name Display P3 (any ASCII case,
// with or without the space), else "srgb"; an unreadable file is "srgb".
std::string png_color_space(const std::filesystem::path& path);

}  // namespace blocking

}  // namespace velmora::capture::session
