#pragma once
// Reads an edit request handed over as a file in a recording's exports folder.
// It takes only a file that lies where the main application writes it and looks
// as it writes it; it never writes, renames or deletes the file.

#include <string>

#include "protocol/native_failure.h"
#include "video_edit_models/export_request.h"

namespace velmora::native::video_edit {

class VideoEditRequestFile {
 public:
  virtual ~VideoEditRequestFile() = default;
  // The decoded request, checked against the file's place and validated (the
  // validated form is dropped: callers validate again for their own). Refusals
  // of the file are VideoEditExportError::invalidProject; a folder that cannot
  // be examined, a failed read and a request that does not decode are platform
  // errors (UnexpectedError); validation's own errors pass through.
  virtual protocol::NativeResult<video_edit_models::VideoEditExportRequestDTO> read(const std::string& path) const = 0;
};

namespace blocking {

// The reader over the file system. The exports folder is opened without
// following a link and the file is opened inside that open folder, so a folder
// swapped for a link between the check and the read is never followed.
class ExportsFolderRequestFile final : public VideoEditRequestFile {
 public:
  protocol::NativeResult<video_edit_models::VideoEditExportRequestDTO> read(const std::string& path) const override;
};

}  // namespace blocking

}  // namespace velmora::native::video_edit
