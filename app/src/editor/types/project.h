#pragma once
// The video edit project: how one completed recording becomes a finished video.
// Its one JSON form is written by write_project and read by the readers below;
// the same text is the stored `edit-project.json`, the editor commands'
// argument and reply, and the helper's export request member.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "editor/types/effect.h"
#include "editor/types/read_error.h"
#include "editor/types/records.h"

namespace velmora::editor::types {

// Which group of checks refused a project, in the order they run.
enum class ProjectInvalid : int {
  schema = 0,
  source = 1,  // also the output versions
  audio = 2,
  camera = 3,
  clips = 4,
  crop = 5,
  effects = 6,
};

struct VideoEditProject {
  std::uint32_t schema_version = 2;
  std::uint64_t revision = 0;
  VideoEditSource source;
  std::vector<VideoEditClip> clips;
  NormalizedCrop crop;
  std::optional<VideoCameraLayer> camera;
  std::vector<VideoEditEffect> overlays;
  std::optional<std::uint64_t> cover_frame_ms;
  std::optional<std::vector<VideoOutputVersion>> output_versions;
  std::optional<std::string> active_output_id;
  std::optional<NarrationAudioSettings> narration_audio;

  // Whether the project may be used with the session `session_id` whose folder
  // is `session_folder`. Reads nothing from disk.
  std::expected<void, ProjectInvalid> validate(std::string_view session_id,
                                               const std::filesystem::path& session_folder) const;
  VideoEditProject clone() const { return *this; }
  bool operator==(const VideoEditProject&) const = default;
};

// The versions and the active version: both absent, or 1 to 8 acceptable
// versions one of which is the active one.
bool output_versions_are_valid(const VideoEditProject& project);

// The output length of a clip: its source span over its rate, rounded half away
// from zero; nullopt when not finite, not positive or beyond 2^64.
std::optional<std::uint64_t> clip_output_ms(const VideoEditClip& clip);

// ---- Writing ----------------------------------------------------------------

// Compact JSON, members in declaration order, optional members left out when
// absent (`coverFrameMs` written as null), whole floats as "1.0".
ReadResult<std::string> write_project(const VideoEditProject& project);
inline constexpr std::string_view kInvalidPathText = "path contains invalid UTF-8 characters";

// ---- Reading ----------------------------------------------------------------

// From a value the reader only borrows (command arguments).
ReadResult<VideoEditProject> read_project(const core::json::Json& value);
// From a value the reader consumes (the parsed stored file).
ReadResult<VideoEditProject> read_project(core::json::Json&& value);

ReadResult<VideoEditEffect> read_video_edit_effect(const core::json::Json& value);
ReadResult<VideoEditEffect> read_video_edit_effect(core::json::Json&& value);

ReadResult<VideoCameraLayer> read_camera_layer(const core::json::Json& value);
ReadResult<VideoAudioTrack> read_audio_track(const core::json::Json& value);
ReadResult<NormalizedRect> read_rect(const core::json::Json& value);
ReadResult<VideoCameraPosition> read_camera_position(const core::json::Json& value);
ReadResult<VideoOutputVersion> read_output_version(const core::json::Json& value);

// The `project` argument of an editor command. A refusal is the bridge's
// invalid-argument text naming the argument and the command.
std::expected<VideoEditProject, std::string> read_video_edit_project_argument(const core::json::Json& args,
                                                                               std::string_view command);

}  // namespace velmora::editor::types
