#pragma once
// Exports a recording as an animated GIF.

#include <memory>

#include "media/media_probe.h"
#include "media_exports/gif_export_request.h"
#include "media_exports/gif_media.h"
#include "protocol/native_failure.h"
#include "video_edit_models/export_payload.h"

namespace velmora::native::media_exports {

using GifExportRequest = GifExportRequestDTO;

class GifExporter {
 public:
  virtual ~GifExporter() = default;
  // Checks the request, then exports: the NativeExportPayload.
  virtual protocol::NativeResult<core::json::Json> export_gif(const GifExportRequest& request) const = 0;
};

namespace blocking {

// Writes a hidden temporary GIF beside the output, reads it back, and only
// then moves it into place without ever replacing a file: the files are
// checked with lstat, MediaProbe gives the duration and displayed size,
// gif_export_policy fixes frames, delays and size, the temporary is created
// O_EXCL|O_NOFOLLOW and filled by the GifFrameEncoder, and the move is
// renameat2(RENAME_NOREPLACE).
class LocalGifExporter final : public GifExporter {
 public:
  LocalGifExporter(std::shared_ptr<const native::media::MediaProbe> probe,
                   std::shared_ptr<const GifFrameEncoder> encoder, std::shared_ptr<const GifFileReader> reader)
      : probe_(std::move(probe)), encoder_(std::move(encoder)), reader_(std::move(reader)) {}

  protocol::NativeResult<core::json::Json> export_gif(const GifExportRequest& request) const override;

  // The payload of a finished export (the same record as an edit export's), or its error.
  std::expected<video_edit_models::VideoEditExportPayload, protocol::GifExportError> run(const ValidatedGifExportRequest& request) const;

 private:
  std::shared_ptr<const native::media::MediaProbe> probe_;
  std::shared_ptr<const GifFrameEncoder> encoder_;
  std::shared_ptr<const GifFileReader> reader_;
};

// ".velmora-gif-write-<UUID>.gif" in the output's folder, a new UUID each call.
std::string temporary_output_path(const std::string& output_path);
// Removes the temporary file and every regular file named "." + its name + "-…"
// beside it; never fails.
void remove_temporary_artifacts(const std::string& temporary_path);

}  // namespace blocking

}  // namespace velmora::native::media_exports
