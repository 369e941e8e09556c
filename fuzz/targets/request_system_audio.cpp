// The sample-recording-system-audio request as the helper decodes it from its
// JSON text: one display id, with nothing to check beyond its reading.
#include "core/json.h"
#include "fuzz_target.h"
#include "recording/recording_system_audio_sample_request.h"

VELMORA_FUZZ_TARGET(request_system_audio) {
  (void)velmora::core::json::read_document<velmora::native::recording::RecordingSystemAudioSampleRequest>(
      velmora::fuzz::as_text(input));
}
