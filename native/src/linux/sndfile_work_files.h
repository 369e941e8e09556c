#pragma once
// Narration work files as Core Audio Format files of interleaved 32-bit float
// PCM at 48,000 Hz, through libsndfile.

#include <memory>
#include <string>

#include "media_exports/narration_samples.h"
#include "protocol/native_failure.h"

namespace velmora::native::linux_platform {

// Opens without following a link at the last component.
protocol::NativeResult<std::unique_ptr<media_exports::NarrationSampleReader>> open_work_file(const std::string& path);

// Creates a new file (mode 0600): an existing entry or a link there is refused,
// so a work file is always one this run made.
protocol::NativeResult<std::unique_ptr<media_exports::NarrationSampleWriter>> create_work_file(const std::string& path,
                                                                                         int channels);

}  // namespace velmora::native::linux_platform
