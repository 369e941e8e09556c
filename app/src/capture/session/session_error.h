#pragma once
// The error of screenshot sessions and output naming, and its one conversion
// into the answer a page receives.

#include <string_view>
#include <system_error>

#include "bridge/command_error.h"

namespace velmora::capture::session {

enum class SessionErrorKind {
  invalid_session_id,
  session_not_found,
  unsupported_output_format,
  output_name_unavailable,
  state_unavailable,
  filesystem,
};

struct SessionError {
  SessionErrorKind kind;
  std::error_code cause{};  // only for filesystem: the operating system's error

  SessionError(SessionErrorKind kind) : kind(kind) {}  // NOLINT: an error is its kind
  SessionError(SessionErrorKind kind, std::error_code cause) : kind(kind), cause(cause) {}

  // The lower-case text for logs; the cause is never shown to the user.
  std::string_view message() const;
  bool operator==(const SessionError& other) const { return kind == other.kind; }
};

// The fixed table every command that reports a session failure uses.
bridge::CommandError to_command_error(const SessionError& error);

}  // namespace velmora::capture::session
