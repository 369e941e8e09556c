#pragma once
// The check a job runs before it renders a project the page sent without
// saving it: the project must be for the stored project's very source and be
// valid for that session. Used by the versions export and caption generation.
//
// Blocking: it reads the stored project.

#include <expected>
#include <string_view>

#include "editor/commands/video_editor_service.h"

namespace velmora::editor::commands::blocking {

inline constexpr std::size_t kCheckedOverlayLimit = 2'048;
inline constexpr std::size_t kCheckedClipLimit = 4'096;

// "The recording is not a valid video editing source." for every refusal but
// a failure to read the stored project, which is answered as the store's.
std::expected<void, CommandError> validate_against_stored(const VideoEditorService& editor,
                                                          std::string_view session_id,
                                                          const types::VideoEditProject& project);

}  // namespace velmora::editor::commands::blocking
