#pragma once
// Rebuilding an interrupted recording's share video with `velmora-native
// recover-recording` and storing the result as the session's completed state.
//
// One recovery per session at a time: the session is claimed after the check
// of the runtime lock and stays claimed until the caller drops the claim, so
// the copy to the user's file and the acknowledgement after it are covered
// too. The lock is held only for the check; the helper may run for up to two
// hours while the provider is free.
//
// Threads: the folder steps run on the blocking executor given; the helper
// runs on the calling task's executor.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "platform/linux/helper_calls.h"
#include "recording/linux/recording_provider.h"
#include "recording/linux/recovery_claims.h"
#include "recording/linux/recovery_request.h"
#include "recording/session/manifest.h"

namespace velmora::recording::linux {

// Linux refuses to start a program with an argument of more bytes than this,
// its terminating NUL included.
inline constexpr std::size_t kMaxArgumentBytes = 131'072;

// Under the runtime lock: SessionUnavailable when it is broken, Busy while a
// recorder is attached to a recording that has not settled. Then the session
// is claimed, or Busy when a recovery or a discard holds it already.
ProviderResult<SessionClaim> claim_recovery(const LinuxRecordingProvider& provider, std::string_view session_id);

// The manifest's segment paths by index (equal indices in manifest order).
std::vector<std::string> manifest_segment_paths(const session::RecordingManifest& manifest);

// The request of one attempt with the manifest's capture settings.
NativeRecoveryRequest recovery_request_for(const session::RecordingManifest& manifest,
                                           const session::RecordingSessionPaths& paths,
                                           std::vector<std::string> segment_paths);

// `recover-recording --request-json <Base64>`; InvalidRequest when the request
// cannot be written, HelperUnavailable when the helper's path is not absolute
// or the Base64 text is too long for one argument.
platform::linux::HelperResult<core::child_process::Command> recovery_command(const std::filesystem::path& helper,
                                                            const NativeRecoveryRequest& request);

struct RecoveredSession {
  std::string recording;  // the session's recording.mp4
  SessionClaim claim;
};

// Claims the session, then answers its recording.mp4: at once when the
// manifest already names it as an existing final output, else after the first
// helper attempt whose reply passes the capture check and is stored. A failed
// attempt's recording.mp4 is removed unless one was there before the first.
asio::awaitable<ProviderResult<RecoveredSession>> recover_session(std::shared_ptr<LinuxRecordingProvider> provider,
                                                                  std::filesystem::path helper,
                                                                  asio::any_io_executor blocking,
                                                                  std::string session_id);

}  // namespace velmora::recording::linux
