#pragma once
// export_video_captions: the project's captions written as an SRT file at a
// destination the user chose. It needs no helper, no lock and no job count.

#include <expected>
#include <filesystem>
#include <string>

#include <asio/awaitable.hpp>

#include "editor/commands/editor_job.h"

namespace velmora::editor::captions {

// The project checks of a caption job, then the SRT write. Blocks on files:
// await it on the blocking pool.
asio::awaitable<std::expected<void, commands::CommandError>> export_video_captions(
    commands::EditorJobContext& context, std::string session_id, types::VideoEditProject project,
    std::filesystem::path destination);

}  // namespace velmora::editor::captions
