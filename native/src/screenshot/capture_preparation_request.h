#pragma once
// The request of prepare-capture: freeze every display into one folder.

#include <cstdint>
#include <string>

#include "core/json.h"
#include "protocol/native_failure.h"

namespace velmora::native::screenshot {

struct CapturePreparationRequest {
  std::int64_t schema_version = 1;
  std::string session_id;
  std::string directory;

  static core::json::Result<CapturePreparationRequest> from_json(const core::json::Json& value, std::string_view path);
};

namespace blocking {

// The session folder without trailing slashes, once it is an existing, empty
// folder (not a symbolic link) named after the session. A refused request is
// outputFailed; a folder that cannot be read at all (missing, no access) is an
// unexpected error.
protocol::NativeResult<std::string> validated_directory(const CapturePreparationRequest& request);

}  // namespace blocking

}  // namespace velmora::native::screenshot
