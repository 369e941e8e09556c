#pragma once
// The edit export pipeline: checks the files around the request, prepares
// narration when asked, builds the composition, renders (or copies the kept
// samples) into a hidden temporary file beside the output, validates it and
// only then moves it into place, never over an existing file.
//
// The kept samples are copied instead of rendered when the project needs no
// compositor and plays its audio as recorded (composition_rules'
// requires_transcoding) and EditMedia::can_copy_clips agrees; with several
// source tracks the copy encodes their one mix (export_audio_mix) in place of
// the tracks it would copy. The MP4 is checked by validate_output
// (output_validation) before the renameat2(RENAME_NOREPLACE).

#include <memory>
#include <string>

#include "media_exports/narration_audio_service.h"
#include "video_edit/video_edit_exporter.h"
#include "video_edit_exporter/composition_builder.h"
#include "video_edit_exporter/edit_media.h"
#include "video_edit_exporter/output_validation.h"

namespace velmora::native::video_edit_exporter {

// ".velmora-export-<output stem>-<UPPER-CASE UUID>.mp4" in the output's folder,
// a new UUID each call.
std::string temporary_output_path(const std::string& output_path);

namespace blocking {

class LocalVideoEditExporter final : public video_edit::VideoEditExporter {
 public:
  LocalVideoEditExporter(std::shared_ptr<const EditMedia> media, std::shared_ptr<const WrittenMediaReader> written,
                         std::shared_ptr<const media_exports::NarrationAudioService> narration,
                         InteractionEventLoader load_events);

  // Request faults (a missing or empty source, an existing output or
  // temporary file, a missing folder) are invalidRequest and touch nothing;
  // after them every failure removes the temporary file and is reported as
  // its own export error, or exportFailed.
  protocol::NativeResult<video_edit_models::VideoEditExportPayload> export_edit(
      const video_edit_models::ValidatedVideoEditExportRequest& request) const override;

 private:
  protocol::NativeResult<video_edit_models::VideoEditExportPayload> render_and_move(
      const video_edit_models::ValidatedVideoEditExportRequest& request, const std::string& temporary) const;

  std::shared_ptr<const EditMedia> media_;
  std::shared_ptr<const WrittenMediaReader> written_;
  std::shared_ptr<const media_exports::NarrationAudioService> narration_;
  InteractionEventLoader load_events_;
};

}  // namespace blocking

}  // namespace velmora::native::video_edit_exporter
