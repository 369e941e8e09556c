#pragma once
// The fixed rules of the health monitor: how much free space a recording
// needs, and whether an audio buffer carries sound.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "recording/capture_devices.h"
#include "recording/recording_health.h"

namespace velmora::native::recording {

namespace RecordingHealthPolicy {
// Critical below the larger of 256 MiB and twice the recorded bytes + 128 MiB;
// low below the larger of 1 GiB and twice the recorded bytes + 640 MiB.
// Unknown without a free-space figure or with a negative one.
RecordingStorageHealth storage(std::optional<std::int64_t> free_bytes, std::int64_t source_bytes);
}  // namespace RecordingHealthPolicy

// A mean square above 0.000001 (an RMS level above 0.001 of full scale) over
// the first 4,096 frames; 1 to 8 channels, every sample finite.
bool is_audible(const AudioBuffer& buffer);

// Bytes an unprivileged process may still write on the volume of `folder`;
// none when the volume cannot be asked.
using FreeSpaceProbe = std::function<std::optional<std::int64_t>(const std::filesystem::path& folder)>;
std::optional<std::int64_t> statvfs_free_bytes(const std::filesystem::path& folder);

// The storage health of a session folder: its volume's free space against the
// MP4 files in its "segments" folder (the finalized ones and the one being
// written). Unknown when the folder cannot be listed, holds more than 4,096
// entries, or an MP4 entry is not a regular file. Blocking.
RecordingStorageHealth storage_health(const std::filesystem::path& session_directory, const FreeSpaceProbe& free_space);

}  // namespace velmora::native::recording
