// The audio_waveform request as the helper decodes it from its JSON text, then its checks.
#include "core/json.h"
#include "fuzz_target.h"
#include "media_exports/audio_waveform_request.h"

VELMORA_FUZZ_TARGET(request_audio_waveform) {
  using namespace velmora::native;
  auto request = velmora::core::json::read_document<media_exports::AudioWaveformRequestDTO>(velmora::fuzz::as_text(input));
  if (!request) return;
  (void)request->validated();
}
