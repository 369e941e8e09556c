#pragma once
// The check a caption job, a caption export and a versions export apply to the
// web interface's project before using it: it must be the stored project's
// recording, whole source included, and valid for that session.

#include <expected>
#include <string>

#include <asio/awaitable.hpp>

#include "editor/commands/editor_job.h"

namespace velmora::editor::captions {

inline constexpr std::size_t kMaxClips = 4'096;
inline constexpr std::size_t kMaxOverlays = 2'048;

// "The recording is not a valid video editing source." for a malformed id, too
// many clips or overlays, another source, or an invalid project; the stored
// project's own loading error when it cannot be loaded. Blocks on files: await
// it on the blocking pool.
asio::awaitable<std::expected<void, commands::CommandError>> validate_project(commands::EditorJobContext& context,
                                                                            std::string session_id,
                                                                            const types::VideoEditProject& project);

// The part after the identifier and size checks, against a stored project
// already loaded.
std::expected<void, commands::CommandError> matches_stored(const types::VideoEditProject& stored,
                                                           std::string_view session_id,
                                                           const types::VideoEditProject& project);

}  // namespace velmora::editor::captions
