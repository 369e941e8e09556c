/*
 * Writes the recovery reply as JSON, keeping the order of tracks and deliverables; an empty list
 * is written as an empty array.
 */
#include "recording/recording_recovery_payload.h"

namespace velmora::native::recording {

using core::json::Json;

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
