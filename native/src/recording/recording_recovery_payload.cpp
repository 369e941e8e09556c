#include "recording/recording_recovery_payload.h"

namespace velmora::native::recording {

using core::json::Json;

Json CaptureSessionClock::to_json() const {
  Json j = Json::object();
  if (epoch_host_time_ns) j["epochHostTimeNs"] = *epoch_host_time_ns;
  if (capture_duration_ms) j["captureDurationMs"] = *capture_duration_ms;
  j["programDurationMs"] = program_duration_ms;
  return j;
}

Json CaptureTrackPayload::to_json() const {
  Json j = Json::object();
  j["id"] = id;
  j["kind"] = kind;
  j["mediaType"] = media_type;
  j["path"] = path;
  j["durationMs"] = duration_ms;
  j["sizeBytes"] = size_bytes;
  if (width_pixels) j["widthPixels"] = *width_pixels;
  if (height_pixels) j["heightPixels"] = *height_pixels;
  if (codec) j["codec"] = *codec;
  if (sample_rate_hz) j["sampleRateHz"] = *sample_rate_hz;
  if (channel_count) j["channelCount"] = *channel_count;
  return j;
}

Json CaptureDeliverablePayload::to_json() const {
  return Json{{"id", id},
              {"kind", kind},
              {"path", path},
              {"durationMs", duration_ms},
              {"sizeBytes", size_bytes},
              {"widthPixels", width_pixels},
              {"heightPixels", height_pixels},
              {"codec", codec}};
}

Json RecordingRecoveryPayload::to_json() const {
  Json j = Json::object();
  j["clock"] = clock.to_json();
  j["tracks"] = Json::array();
  for (const auto& t : tracks) j["tracks"].push_back(t.to_json());
  j["deliverables"] = Json::array();
  for (const auto& d : deliverables) j["deliverables"].push_back(d.to_json());
  return j;
}

}  // namespace velmora::native::recording
