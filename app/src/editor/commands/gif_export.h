#pragma once
// The GIF export: the project's MP4 render (reused when its revision is
// unchanged) is converted by the helper into a hidden GIF in the session's
// `exports` folder, checked against the GIF limits and the GIF signature, and
// only then copied to the user's destination. The hidden GIF never outlives
// the command.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "editor/commands/video_export.h"

namespace velmora::editor::commands {

inline constexpr std::uint64_t kGifMaxEditedMs = 15'000;

// "GIF exports are limited to 15 seconds, 720 pixels, 10 FPS, 150 frames, and 25 MiB."
CommandError gif_limit_error();

namespace blocking {

// The reply must name `expected` and keep the limits, and the file must be a
// regular file of the announced size that starts with a GIF signature.
std::expected<void, CommandError> validate_gif_payload(const helper::ExportPayload& payload,
                                                       const std::filesystem::path& expected);

}  // namespace blocking

asio::awaitable<std::expected<ExportOutcome, CommandError>> export_video_project_gif(
    ExportContext context, std::string session_id, std::optional<std::string> operation_id,
    types::VideoEditProject project, std::filesystem::path destination);

}  // namespace velmora::editor::commands
