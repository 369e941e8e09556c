/*
 * Gives each failure kind one fixed sentence, with the system's error text added for `Io`.
 */
#include "editor/session/session_error.h"

#include <cstring>

namespace velmora::editor::session {

std::string VideoEditSessionError::message() const {
  using K = VideoEditSessionErrorKind;
  switch (kind) {
    case K::InvalidSessionId: return "The session id is not a UUID.";
    case K::Missing: return "The edit session or its document does not exist.";
    case K::UnexpectedFileType: return "An entry of the edit session has an unexpected file type.";
    case K::Invalid: return "The edit session document is invalid.";
    case K::TooLarge: return "The edit session document is too large.";
    case K::StaleRevision: return "The project revision is out of date.";
    case K::Encoding: return "The document could not be encoded as JSON.";
    // Only this kind uses `os_error`. The text is copied into the string at once, as `strerror`
    // may reuse its buffer.
    case K::Io: return std::string("The edit session could not be read or written: ") + std::strerror(os_error);
  }
  // Reached only by a value without a case above.
  return "The edit session failed.";
}

}  // namespace velmora::editor::session
