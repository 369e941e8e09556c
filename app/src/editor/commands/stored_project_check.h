#pragma once
// The check a job runs before it uses a project the page sent without saving
// it: the project must be for the stored project's very source and be valid
// for that session. Used by the versions export, caption jobs and narration.

#include <expected>
#include <string_view>

#include "editor/commands/video_editor_service.h"

namespace velmora::editor::commands {

inline constexpr std::size_t kCheckedOverlayLimit = 2'048;
inline constexpr std::size_t kCheckedClipLimit = 4'096;

// Whether the session id is one and the project within the checked sizes.
bool within_checked_limits(std::string_view session_id, const types::VideoEditProject& project);

// "The recording is not a valid video editing source." unless `project` is for
// `stored`'s source and valid for the session.
std::expected<void, CommandError> matches_stored(const types::VideoEditProject& stored, std::string_view session_id,
                                                 const types::VideoEditProject& project);

namespace blocking {

// Both checks against the stored project, read here; a failure to read it is
// answered as the store's.
std::expected<void, CommandError> validate_against_stored(const VideoEditorService& editor,
                                                          std::string_view session_id,
                                                          const types::VideoEditProject& project);

}  // namespace blocking
}  // namespace velmora::editor::commands
