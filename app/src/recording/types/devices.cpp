/*
 * Turns device lists and audio levels from JSON into plain structs and back, and holds the limit
 * checks on them. The readers look at form and apply no limits; the two check functions do that on
 * the finished structs, so a caller has to read first and then check. Reading ends at the first
 * member that fails, and that error goes to the caller instead of a half-filled struct.
 */
#include "recording/types/devices.h"

#include <cmath>

#include "core/try.h"
#include "core/unicode_text.h"
#include "recording/types/field_words.h"
#include "recording/types/settings.h"

namespace velmora::recording::types {
namespace {
// The order matters: the array form is matched by position, so ["mic0", "Desk mic", true] reads as
// id, name and isDefault.
constexpr std::string_view kDeviceMembers[] = {"id", "name", "isDefault"};
constexpr std::string_view kDevicesMembers[] = {"microphones", "cameras"};
constexpr std::string_view kLevelMembers[] = {"rms", "peak", "sampleCount"};

// Sizes count bytes, not characters: a name of 341 three-byte characters takes 1023 bytes and
// fits, while 342 take 1026 and are refused.
bool valid_device(const RecordingInputDevice& d) {
  return !d.id.empty() && d.id.size() <= kMaxDeviceTextBytes && d.name.size() <= kMaxDeviceTextBytes &&
         !core::unicode_text::is_blank(d.name);
}

// A missing key and a value that is not an array give different errors, while an empty array is a
// valid list without devices. One bad entry fails the whole list, and its index is joined to the
// path so that the error points at it.
Result<std::vector<RecordingInputDevice>> read_device_list(const Fields& f, std::string_view key) {
  const Json* v = f.find(key);
  if (v == nullptr) return core::json::fail(JsonErrorCode::missing_member, f.member_path(key));
  if (!v->is_array()) return core::json::fail(JsonErrorCode::not_an_array, f.member_path(key));
  std::vector<RecordingInputDevice> out;
  for (std::size_t i = 0; i < v->size(); ++i)
    out.push_back(VELMORA_TRY(read_input_device((*v)[i], core::json::path_join(f.member_path(key), i))));
  return out;
}
}  // namespace

Result<RecordingInputDevice> read_input_device(const Json& value, std::string_view path) {
  auto f = VELMORA_TRY(Fields::object_or_array(value, path, kDeviceMembers));
  VELMORA_TRY_VOID(f.array_size(3, 3));
  RecordingInputDevice d;
  d.id = VELMORA_TRY(f.required<std::string>("id"));
  d.name = VELMORA_TRY(f.required<std::string>("name"));
  d.is_default = VELMORA_TRY(f.required<bool>("isDefault"));
  return d;
}

Result<RecordingInputDevices> read_input_devices(const Json& value, std::string_view path) {
  auto f = VELMORA_TRY(Fields::object_or_array(value, path, kDevicesMembers));
  VELMORA_TRY_VOID(f.array_size(2, 2));
  RecordingInputDevices d;
  d.microphones = VELMORA_TRY(read_device_list(f, "microphones"));
  d.cameras = VELMORA_TRY(read_device_list(f, "cameras"));
  return d;
}

Result<RecordingAudioLevel> read_audio_level(const Json& value, std::string_view path) {
  auto f = VELMORA_TRY(Fields::object_or_array(value, path, kLevelMembers));
  VELMORA_TRY_VOID(f.array_size(3, 3));
  RecordingAudioLevel l;
  l.rms = VELMORA_TRY(f.required<double>("rms"));
  l.peak = VELMORA_TRY(f.required<double>("peak"));
  l.sample_count = VELMORA_TRY(f.required<std::uint64_t>("sampleCount"));
  return l;
}

Json to_json(const RecordingInputDevice& d) {
  Json j = Json::object();
  j["id"] = d.id;
  j["name"] = d.name;
  j["isDefault"] = d.is_default;
  return j;
}

Json to_json(const RecordingInputDevices& d) {
  Json mics = Json::array();
  for (const auto& m : d.microphones) mics.push_back(to_json(m));
  Json cams = Json::array();
  for (const auto& c : d.cameras) cams.push_back(to_json(c));
  Json j = Json::object();
  j["microphones"] = std::move(mics);
  j["cameras"] = std::move(cams);
  return j;
}

Json to_json(const RecordingAudioLevel& l) {
  Json j = Json::object();
  j["rms"] = l.rms;
  j["peak"] = l.peak;
  j["sampleCount"] = l.sample_count;
  return j;
}

bool check_input_devices(const RecordingInputDevices& d) {
  // 64 devices of one kind pass and 65 fail; empty lists pass.
  if (d.microphones.size() > kMaxDevicesPerKind || d.cameras.size() > kMaxDevicesPerKind) return false;
  for (const auto& m : d.microphones) {
    if (!valid_device(m)) return false;
  }
  for (const auto& c : d.cameras) {
    if (!valid_device(c)) return false;
  }
  return true;
}

bool check_audio_level(const RecordingAudioLevel& l) {
  // Has to be tested separately: NaN compares false in both < 0 and > kMaxAudioLevel, so the range
  // test below would let it through.
  if (!std::isfinite(l.rms) || !std::isfinite(l.peak)) return false;
  if (l.rms < 0 || l.rms > kMaxAudioLevel || l.peak < 0 || l.peak > kMaxAudioLevel) return false;
  return l.sample_count <= kMaxAudioSampleCount;
}

}  // namespace velmora::recording::types
