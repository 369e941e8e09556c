#pragma once
// Failures of the edit session store. The store reports kinds only; the editor
// services turn them into what the user reads.

#include <expected>
#include <string>

namespace velmora::editor::session {

enum class VideoEditSessionErrorKind {
  InvalidSessionId,    // the session id is not a UUID
  Missing,             // the session folder, edit-project.json or last-render.json does not exist
  UnexpectedFileType,  // a folder that is not a real folder, a document that is not a regular file
  Invalid,             // not JSON, not the record, an unsupported version, or refused by validation
  TooLarge,            // a file or a document about to be written exceeds its limit
  StaleRevision,       // a save would go back, or change the content under the stored revision
  Encoding,            // a record cannot be written as JSON (a path that is not UTF-8)
  Io,                  // any other file-system failure
};

struct VideoEditSessionError {
  VideoEditSessionErrorKind kind;
  int os_error = 0;  // errno, for Io

  std::string message() const;
  bool operator==(const VideoEditSessionError&) const = default;
};

template <class T>
using SessionResult = std::expected<T, VideoEditSessionError>;

inline std::unexpected<VideoEditSessionError> session_error(VideoEditSessionErrorKind kind, int os_error = 0) {
  return std::unexpected(VideoEditSessionError{kind, os_error});
}

}  // namespace velmora::editor::session
