#pragma once
// The last gate before a render is moved into place: the written file must be
// a non-empty movie with a positive duration, a first video stream in the
// expected codec shown at exactly the render size, and only AAC audio. The
// reply payload is measured from the same reads.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/media_probe.h"
#include "protocol/native_failure.h"
#include "video_edit/video_effect_rasterizer.h"
#include "video_edit_models/edit_enums.h"
#include "video_edit_models/export_payload.h"

namespace velmora::native::video_edit_exporter {

// What the container of a written render says, read without decoding.
struct WrittenVideoStream {
  std::string codec_tag;  // the sample entry's four characters: "avc1", "hvc1", ...
  std::int64_t width = 0;
  std::int64_t height = 0;
  media::AffineTransform transform;
};

struct WrittenMedia {
  bool regular_file = false;
  std::int64_t size_bytes = 0;
  std::optional<double> duration_seconds;
  std::vector<WrittenVideoStream> video;  // in container order
  std::vector<bool> audio_is_aac;         // per audio stream, in container order
};

class WrittenMediaReader {
 public:
  virtual ~WrittenMediaReader() = default;
  // Blocking. A file that is not a regular file is answered, not refused.
  virtual protocol::NativeResult<WrittenMedia> read(const std::string& path) const = 0;
};

// exportFailed for the first check that fails.
protocol::NativeResult<video_edit_models::VideoEditExportPayload> validate_output(
    const WrittenMedia& media, const std::string& path, const video_edit::RenderSize& expected_size,
    video_edit_models::RecordingCodec expected_codec);

}  // namespace velmora::native::video_edit_exporter
