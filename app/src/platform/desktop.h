#pragma once
// The error of every helper call on the main side, and how a command reports it
// to a page.

#include <optional>
#include <string>
#include <string_view>

#include "platform/helper_protocol.h"
#include "platform/types.h"

namespace velmora::platform::desktop {

// Stands in for the screenshot session store's error until that store exists;
// capture operations carry it through unchanged.
enum class SessionError { unavailable };

struct CaptureProviderError {
  enum class Kind {
    unsupported,
    spawn_failed,      // the helper could not be built or started
    process_failed,    // reading or writing the helper failed, or it failed after a good reply
    protocol_failed,   // the reply was refused by the reply checks, or a request frame was too large
    output_too_large,  // more than 4 MiB of standard output or error
    timed_out,
    cancelled,
    busy,              // the slot is reserved or already runs a child
    invalid_request,   // the helper's arguments could not be formed
    native,            // the helper's own failure, with its sentence
    session,
  };

  Kind kind = Kind::process_failed;
  std::optional<types::NativeErrorPayload> native_error;  // for native
  std::optional<SessionError> session_error;              // for session

  CaptureProviderError(Kind k) : kind(k) {}  // NOLINT: the empty kinds read best bare
  static CaptureProviderError native(types::NativeErrorPayload error);
  static CaptureProviderError session(SessionError error);
  bool operator==(const CaptureProviderError&) const = default;
};

// The helper's own error keeps its sentence; every other reply fault is one
// protocol failure, its detail dropped.
CaptureProviderError from_protocol_error(const helper_protocol::ProtocolError& error);

// The three members a page receives: a public code word, a sentence, whether
// trying again may help.
struct CommandErrorParts {
  std::string_view code;
  std::string message;
  bool recoverable = true;
  bool operator==(const CommandErrorParts&) const = default;
};

CommandErrorParts to_command_error(const CaptureProviderError& error);

// The public code for a helper code. Codes with no public counterpart (the
// newer recording and codec failures) become `internal`.
std::string_view public_code(types::NativeErrorCode code);

}  // namespace velmora::platform::desktop
