#pragma once
// load_video_project: the stored edit project of a completed recording, made
// the first time from what the recording left in its session folder.

#include <expected>
#include <string>

#include <asio/awaitable.hpp>

#include "editor/commands/editor_errors.h"
#include "editor/helper/source_inspection.h"
#include "editor/session/session_store.h"
#include "recording/session/session_store.h"

namespace velmora::editor::commands {

inline constexpr std::uint64_t kCameraLayoutLimitBytes = 4'194'304;

// Loads, upgrades or creates the project of `session_id`. The caller holds the
// load lock for the whole call. File work here blocks: run it on a pool thread.
asio::awaitable<std::expected<types::VideoEditProject, CommandError>> load_video_project_with(
    helper::VideoSourceInspector& inspector, const recording::session::RecordingSessionStore& recordings,
    const session::VideoEditSessionStore& edits, std::string session_id);

// The camera layer in `camera-layout.json`: nullopt when the file does not
// exist, "The video edit project is invalid or out of date." when it is there
// but unusable. Recorded positions past `duration_ms` are dropped.
std::expected<std::optional<types::VideoCameraLayer>, CommandError> read_camera_layout(
    const std::filesystem::path& file, std::string_view session_id, std::uint64_t duration_ms);

}  // namespace velmora::editor::commands
