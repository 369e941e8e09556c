#pragma once
// Microphones and cameras the helper lists, and the level of a system-audio
// sample, with the checks the main application applies before passing them on.

#include <cstdint>
#include <string>
#include <vector>

#include "core/json.h"

namespace velmora::recording::types {

struct RecordingInputDevice {
  std::string id;    // PulseAudio source name or V4L2 device name
  std::string name;  // shown to the user
  bool is_default = false;
  bool operator==(const RecordingInputDevice&) const = default;
};

struct RecordingInputDevices {
  std::vector<RecordingInputDevice> microphones;
  std::vector<RecordingInputDevice> cameras;
  bool operator==(const RecordingInputDevices&) const = default;
};

struct RecordingAudioLevel {
  double rms = 0;
  double peak = 0;
  std::uint64_t sample_count = 0;
  bool operator==(const RecordingAudioLevel&) const = default;
};

inline constexpr std::size_t kMaxDevicesPerKind = 64;
inline constexpr std::size_t kMaxDeviceTextBytes = 1024;
inline constexpr double kMaxAudioLevel = 4.0;
inline constexpr std::uint64_t kMaxAudioSampleCount = 10'000'000;

core::json::Result<RecordingInputDevice> read_input_device(const core::json::Json& value, std::string_view path);
core::json::Result<RecordingInputDevices> read_input_devices(const core::json::Json& value, std::string_view path);
core::json::Result<RecordingAudioLevel> read_audio_level(const core::json::Json& value, std::string_view path);

core::json::Json to_json(const RecordingInputDevice& device);
core::json::Json to_json(const RecordingInputDevices& devices);
core::json::Json to_json(const RecordingAudioLevel& level);

// The checks in their order: counts, then each microphone and each camera.
bool check_input_devices(const RecordingInputDevices& devices);
bool check_audio_level(const RecordingAudioLevel& level);

}  // namespace velmora::recording::types
