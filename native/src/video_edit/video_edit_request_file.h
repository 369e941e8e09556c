#pragma once
// Reads an edit request handed over as a file in the exports folder.

#include <string>

#include "cli/native_failure.h"
#include "video_edit/video_edit_exporter.h"

namespace velmora::native::video_edit {

class VideoEditRequestFile {
 public:
  virtual ~VideoEditRequestFile() = default;
  // Refusals are VideoEditExportError::invalidProject; platform read errors
  // pass through.
  virtual cli::NativeResult<VideoEditExportRequest> read(const std::string& path) const = 0;
};

class UnavailableVideoEditRequestFile final : public VideoEditRequestFile {
 public:
  cli::NativeResult<VideoEditExportRequest> read(const std::string&) const override {
    return cli::unavailable<VideoEditExportRequest>();
  }
};

}  // namespace velmora::native::video_edit
