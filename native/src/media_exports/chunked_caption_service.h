#pragma once
// Caption transcription over an offline recogniser: the recording's chosen
// audio track is cut into overlapping chunks, each chunk is recognised on its
// own, and the words become cues in a result file beside the request's output.
//
// Work happens in "<output without extension>.caption-work" (0700, removed
// however the command ends); the product is "<output without
// extension>.captions.json" (0600), which appears only by the final move and
// never replaces anything. Outcomes that are not faults (too long, no model,
// no speech, a failed recognition) are statuses of a written result.
//
// It refuses when either name exists already, checks the duration and asks
// the SpeechRecognizerFactory for the language's recogniser (pocketsphinx
// en-US, linux/pocketsphinx_recognizer, when installed; any other language is
// modelUnavailable). For each chunk of caption_chunks, CaptionAudio writes
// chunk.m4a and decodes it to 16 kHz mono, and recognize_chunk runs one
// recogniser task on its own thread under kRecognitionTimeout (70 s);
// confirmed readings merge into a CaptionTranscript and caption_cues groups
// the words (caption_segmentation). The result is written exclusively and
// moved with renameat2(RENAME_NOREPLACE); the reply is {cueCount, status}.

#include <chrono>
#include <memory>
#include <string>

#include "media_exports/caption_audio.h"
#include "media_exports/caption_recognition.h"
#include "media_exports/caption_records.h"
#include "media_exports/caption_service.h"
#include "media_exports/speech_recognizer.h"

namespace velmora::native::media_exports {

inline constexpr std::int64_t kLongestCaptionedMs = 7200000;
inline constexpr std::size_t kMostCues = 2048;
inline constexpr std::size_t kLargestResultBytes = 2097152;

// The two names derived from the nominal output.
struct CaptionFiles {
  std::string work_folder;
  std::string result;
};
CaptionFiles caption_files(const std::string& output_path);

class ChunkedCaptionService final : public CaptionService {
 public:
  ChunkedCaptionService(std::shared_ptr<const CaptionAudio> audio, SpeechRecognizerFactory recognizers,
                        std::chrono::milliseconds recognition_timeout = kRecognitionTimeout)
      : audio_(std::move(audio)), recognizers_(std::move(recognizers)), recognition_timeout_(recognition_timeout) {}

  protocol::NativeResult<core::json::Json> transcribe(const video_edit_models::ValidatedVideoEditExportRequest& request,
                                                 const std::string& language, const std::string& role) const override;

 private:
  protocol::NativeResult<CaptionResultDTO> recognize(const video_edit_models::ValidatedVideoEditExportRequest& request,
                                                const std::string& language, const std::string& role,
                                                const std::string& work_folder) const;

  std::shared_ptr<const CaptionAudio> audio_;
  SpeechRecognizerFactory recognizers_;
  std::chrono::milliseconds recognition_timeout_;
};

}  // namespace velmora::native::media_exports
