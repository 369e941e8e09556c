// The system_audio request as the helper decodes it from its JSON text.
#include "core/json.h"
#include "fuzz_target.h"
#include "recording/recording_system_audio_sample_request.h"

VELMORA_FUZZ_TARGET(request_system_audio) {
  using namespace velmora::native;
  auto request = velmora::core::json::read_document<recording::RecordingSystemAudioSampleRequest>(velmora::fuzz::as_text(input));
  if (!request) return;
  
}
