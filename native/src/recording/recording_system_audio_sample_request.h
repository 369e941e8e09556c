/*
 * Holds the one setting of the request, the display to sample, and declares the parser that fills
 * it from JSON.
 */
#pragma once
// The request of sample-recording-system-audio.

#include <string>

#include "core/json.h"

namespace velmora::native::recording {

struct RecordingSystemAudioSampleRequest {
  std::string display_id;

  static core::json::Result<RecordingSystemAudioSampleRequest> from_json(const core::json::Json& value,
                                                                         std::string_view path);
};

}  // namespace velmora::native::recording
