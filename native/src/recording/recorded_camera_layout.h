#pragma once
// camera-layout.json: the camera layer as the recording left it, read back by
// the editor when it builds the recording's edit project.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/json.h"
#include "protocol/native_failure.h"
#include "video_edit_models/camera_layer.h"

namespace velmora::native::recording {

inline constexpr const char* kCameraLayoutFileName = "camera-layout.json";
inline constexpr std::size_t kMaxCameraLayoutBytes = 4'194'304;

struct RecordedCameraLayout {
  std::int64_t schema_version = 1;
  std::string session_id;
  video_edit_models::VideoCameraLayerDTO camera;

  core::json::Json to_json() const;
  static core::json::Result<RecordedCameraLayout> from_json(const core::json::Json& value, std::string_view path);
  bool operator==(const RecordedCameraLayout&) const = default;
};

// The one error of every layout write: outputFailed, recoverable.
protocol::NativeFailure camera_layout_write_failure();

namespace blocking {

// Compact JSON, at most kMaxCameraLayoutBytes, replacing the file atomically
// (see core/atomic_write.h): a crash leaves the previous complete version.
// A non-finite number or a larger encoding writes nothing.
protocol::NativeResult<void> write_camera_layout(const std::string& path, const RecordedCameraLayout& layout);

// The first write of a recording: refuses when `path` already exists (a
// folder of an earlier recording is never overwritten) and leaves that file
// as it was. The name is claimed with O_EXCL before the atomic write, so two
// writers cannot both pass the check.
protocol::NativeResult<void> create_camera_layout(const std::string& path, const RecordedCameraLayout& layout);

}  // namespace blocking
}  // namespace velmora::native::recording
