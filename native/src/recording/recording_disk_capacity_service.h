#pragma once
// Free space for recordings: the bytes an unprivileged process may still write
// on the volume of the user's cache folder.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "protocol/native_failure.h"

namespace velmora::native::recording {

using EnvironmentLookup = std::function<std::optional<std::string>(const char*)>;

// $XDG_CACHE_HOME when it is absolute, else $HOME/.cache, else the temporary
// folder ($TMPDIR when absolute, else /tmp).
std::string cache_folder(const EnvironmentLookup& env);

class RecordingDiskCapacityService {
 public:
  virtual ~RecordingDiskCapacityService() = default;
  virtual protocol::NativeResult<std::uint64_t> available_bytes() const = 0;
};

namespace blocking {

// Measures through statvfs on the nearest existing folder of the cache path, so
// a cache folder that has not been made yet still names its volume.
class StatvfsDiskCapacityService final : public RecordingDiskCapacityService {
 public:
  protocol::NativeResult<std::uint64_t> available_bytes() const override;
};

}  // namespace blocking
}  // namespace velmora::native::recording
