/*
 * Converts the camera layout to and from JSON and puts it on disk. The first write of a recording
 * claims the file name and then goes through the ordinary write, which later rewrites call
 * directly. Failures are logged with their own cause, but callers get the same error for each of
 * them.
 */
#include "recording/recorded_camera_layout.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <span>

#include "core/atomic_write.h"
#include "core/log.h"
#include "core/try.h"

namespace velmora::native::recording {

using core::json::Fields;
using core::json::Json;
using core::json::Result;

Json RecordedCameraLayout::to_json() const {
  Json j = Json::object();
  j["schemaVersion"] = schema_version;
  j["sessionId"] = session_id;
  j["camera"] = camera.to_json();
  return j;
}

Result<RecordedCameraLayout> RecordedCameraLayout::from_json(const Json& value, std::string_view path) {
  // All three fields are required; the first one missing or of the wrong type ends the read with
  // its error, and no partial layout is returned.
  const Fields f = VELMORA_TRY(Fields::object(value, path));
  RecordedCameraLayout out;
  out.schema_version = VELMORA_TRY(f.required<std::int64_t>("schemaVersion"));
  out.session_id = VELMORA_TRY(f.required<std::string>("sessionId"));
  out.camera = VELMORA_TRY(f.required<video_edit_models::VideoCameraLayerDTO>("camera"));
  return out;
}

protocol::NativeFailure camera_layout_write_failure() {
  return protocol::NativeFailure{protocol::NativeServiceError{protocol::NativeErrorCode::outputFailed,
                                                    "The screenshot could not be written to its temporary output.",
                                                    true}};
}

namespace blocking {

protocol::NativeResult<void> write_camera_layout(const std::string& path, const RecordedCameraLayout& layout) {
  const auto text = core::json::write(layout.to_json());
  if (!text) {
    core::log::line("camera-layout-encode-failed");
    return std::unexpected(camera_layout_write_failure());
  }
  // The limit itself is allowed: 4,194,304 bytes are written, 4,194,305 are refused before the
  // file is touched.
  if (text->size() > kMaxCameraLayoutBytes) {
    core::log::line("camera-layout-too-large", {{"bytes", std::to_string(text->size())}});
    return std::unexpected(camera_layout_write_failure());
  }
  const auto written = core::atomic_write::write_file(path, std::as_bytes(std::span(*text)));
  if (!written) {
    core::log::line("camera-layout-write-failed", {{"step", core::atomic_write::message(written.error())}});
    return std::unexpected(camera_layout_write_failure());
  }
  return {};
}

protocol::NativeResult<void> create_camera_layout(const std::string& path, const RecordedCameraLayout& layout) {
  int fd = -1;
  do {
    // O_EXCL makes the existence check and the creation one step, and a symbolic link at the name
    // is refused too. The empty file only holds the name; the content arrives by path in the
    // atomic write, so the descriptor is not needed for it.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    core::log::line("camera-layout-create-failed", {{"call", "open"}, {"errno", std::to_string(errno)}});
    return std::unexpected(camera_layout_write_failure());
  }
  ::close(fd);
  auto written = write_camera_layout(path, layout);
  // The claim is ours alone, so dropping it cannot remove anything else.
  if (!written) ::unlink(path.c_str());
  // With the claim removed after a failed write, a later attempt is not refused because of its own
  // empty leftover.
  return written;
}

}  // namespace blocking
}  // namespace velmora::native::recording
