/*
 * Reads the request from JSON: the value must be an object with a displayId string, and the first
 * step that fails returns its error.
 */
#include "recording/recording_system_audio_sample_request.h"

#include "core/try.h"

namespace velmora::native::recording {

core::json::Result<RecordingSystemAudioSampleRequest> RecordingSystemAudioSampleRequest::from_json(
    const core::json::Json& value, std::string_view path) {
  auto f = VELMORA_TRY(core::json::Fields::object(value, path));
  RecordingSystemAudioSampleRequest r;
  r.display_id = VELMORA_TRY(f.required<std::string>("displayId"));
  return r;
}

}  // namespace velmora::native::recording
