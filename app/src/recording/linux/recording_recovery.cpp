/*
 * Rebuilds the video of an interrupted recording from the segments listed for its session.
 * recover_session drives the work: it claims the session, has prepare read the manifest and set up
 * the lists of segments to try, then turns one list after another into a helper command until a
 * run delivers a payload. Folder work goes to the blocking executor while the coroutine waits. The
 * claim taken at the start moves into the result, so on success the session is still held when the
 * caller gets the path.
 */
#include "recording/linux/recording_recovery.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

#include <asio/co_spawn.hpp>
#include <asio/use_awaitable.hpp>

#include "core/base64.h"
#include "platform/linux/helper_calls.h"
#include "recording/protocol/completed_capture.h"

namespace velmora::recording::linux {

using E = RecordingProviderError;

// The check does not compare session identifiers: an unsettled recording with a recorder attached
// blocks the recovery of every session, not just its own. The runtime lock is released before the
// claim is taken.
ProviderResult<SessionClaim> claim_recovery(const LinuxRecordingProvider& provider, std::string_view session_id) {
  auto recording = provider.locked([](RecordingRuntime& runtime) {
    return runtime.active && runtime.active->child && !types::is_settled(runtime.active->machine.phase());
  });
  // Two layers are tested here: an empty optional means the runtime lock is broken, while the bool
  // inside it is the answer of the check.
  if (!recording) return std::unexpected(E::session_unavailable);
  if (*recording) return std::unexpected(E::busy);
  auto claim = SessionClaim::take(provider.store()->root(), session_id);
  if (!claim) return std::unexpected(E::busy);
  return std::move(*claim);
}

std::vector<std::string> manifest_segment_paths(const session::RecordingManifest& manifest) {
  // Sorting a copy leaves the manifest's own order untouched and lets the loop below move the
  // paths out. Segments stored with indices 2, 0, 1 come out as 0, 1, 2.
  std::vector<session::RecordingSegment> segments = manifest.segments;
  std::ranges::stable_sort(segments, {}, &session::RecordingSegment::index);
  std::vector<std::string> paths;
  paths.reserve(segments.size());
  for (auto& segment : segments) paths.push_back(std::move(segment.path));
  return paths;
}

NativeRecoveryRequest recovery_request_for(const session::RecordingManifest& manifest,
                                           const session::RecordingSessionPaths& paths,
                                           std::vector<std::string> segment_paths) {
  const types::RecordingSettings& s = manifest.settings;
  // Interactions are requested as soon as one of the four cursor, click or shortcut settings is
  // on; with all four off the flag is false.
  return NativeRecoveryRequest{
      .session_id = paths.session_id,
      .output_directory = paths.session_dir,
      .segment_paths = std::move(segment_paths),
      .recover_camera = s.camera,
      .recover_system_audio = s.system_audio,
      .recover_microphone = s.microphone,
      .recover_interactions = s.cursor_follow || s.show_mouse_clicks || s.record_keyboard_shortcuts || s.shows_cursor,
  };
}

platform::linux::HelperResult<core::child_process::Command> recovery_command(const std::filesystem::path& helper,
                                                            const NativeRecoveryRequest& request) {
  auto text = write_recovery_request(request);
  if (!text) return std::unexpected(E::invalid_request);
  // Base64 turns every 3 bytes into 4 characters, so 98,301 bytes of JSON become 131,068
  // characters and still fit with the NUL, while one byte more gives 131,072 and is refused.
  std::string encoded = core::base64::encode(*text);
  // Several hundred long segment paths do not fit in one argument; the
  // helper's grammar has no other way in, so such a request is never spawned.
  if (encoded.size() + 1 > kMaxArgumentBytes) return std::unexpected(E::helper_unavailable);
  return platform::linux::helper_command(helper, {"recover-recording", "--request-json", std::move(encoded)});
}

namespace {

// Runs `work` on `blocking` and answers what it returns.
template <class F>
auto on_blocking(asio::any_io_executor blocking, F work) -> asio::awaitable<std::invoke_result_t<F&>> {
  using R = std::invoke_result_t<F&>;
  // `work` is captured by reference, which holds because this coroutine's frame owns it and stays
  // suspended until the spawned one has finished. The caller then resumes on its own executor, not
  // on `blocking`.
  co_return co_await asio::co_spawn(
      blocking, [&work]() -> asio::awaitable<R> { co_return work(); }, asio::use_awaitable);
}

// What recover_session reads from the session folder before any helper runs.
struct Prepared {
  session::RecordingManifest manifest;
  session::RecordingSessionPaths paths;
  // When this is set, prepare returned early and `attempts` is empty.
  bool already_rebuilt = false;
  // Each inner list is the complete segment list of one helper run; the lists are tried in order.
  std::vector<std::vector<std::string>> attempts;
  // Taken before the first helper run, since afterwards a file found there could no longer be told
  // from one the helper made.
  bool output_existed = false;
};

// stat follows symbolic links, so a link to a regular file counts; a failure of any kind answers
// false.
bool existing_regular_file(const std::string& path) {
  struct stat metadata {};
  return ::stat(path.c_str(), &metadata) == 0 && S_ISREG(metadata.st_mode);
}

ProviderResult<Prepared> prepare(const session::RecordingSessionStore& store, const std::string& session_id) {
  auto manifest = store.load_recoverable(session_id);
  if (!manifest) return std::unexpected(E::persistence);
  auto paths = store.get(session_id);
  if (!paths) return std::unexpected(E::persistence);
  Prepared prepared;
  prepared.manifest = std::move(*manifest);
  prepared.paths = std::move(*paths);
  // Refers to the manifest in `prepared`, because the local one has been moved from by now.
  const auto& final_output = prepared.manifest.final_output;
  // The manifest's word alone is not enough: if it names the output but the file is gone, the
  // rebuild goes ahead.
  if (final_output && types::same_path(*final_output, prepared.paths.recording) &&
      existing_regular_file(prepared.paths.recording)) {
    prepared.already_rebuilt = true;
    return prepared;
  }
  auto store_segments = store.recovery_segment_paths(session_id);
  if (!store_segments) return std::unexpected(E::persistence);
  // Anything at all, even what cannot be read, counts as an earlier output:
  // only a file this recovery may have made is ever removed.
  struct stat metadata {};
  // lstat does not follow links, so even a dangling link counts as existing. Only ENOENT proves
  // that nothing is there; a permission error, for example, counts as existing and so prevents a
  // later removal.
  prepared.output_existed = ::lstat(prepared.paths.recording.c_str(), &metadata) == 0 || errno != ENOENT;
  prepared.attempts = recovery_attempts(manifest_segment_paths(prepared.manifest), *store_segments);
  // A recorder stopped before its first fragment reached the disk left
  // nothing a helper could make a video of.
  bool any = false;
  // Starts true and would stay so without a single segment, which is why `any` is tested as well.
  // One segment that may hold a picture is enough to let the attempts run.
  bool all_empty = true;
  for (const auto& attempt : prepared.attempts)
    for (const auto& segment : attempt) {
      any = true;
      all_empty = all_empty && holds_no_picture(segment);
    }
  if (any && all_empty) return std::unexpected(E::nothing_recorded);
  return prepared;
}

// Removes what a failed attempt left at recording.mp4; Persistence when that
// is not a plain file or cannot be removed.
ProviderResult<void> clean_output(const std::string& recording) {
  // lstat looks at the entry itself, so a link is reported as such and refused rather than
  // followed. ENOENT counts as success both here and at the unlink, as the file being gone is the
  // goal.
  struct stat metadata {};
  if (::lstat(recording.c_str(), &metadata) != 0) {
    if (errno == ENOENT) return {};
    return std::unexpected(E::persistence);
  }
  if (!S_ISREG(metadata.st_mode)) return std::unexpected(E::persistence);
  if (::unlink(recording.c_str()) != 0 && errno != ENOENT) return std::unexpected(E::persistence);
  return {};
}

// One helper run; its reply's payload, or the reason the attempt failed.
asio::awaitable<platform::linux::HelperResult<NativeRecoveryPayload>> invoke_recovery(const std::filesystem::path& helper,
                                                                     const NativeRecoveryRequest& request) {
  // The reference parameters must outlive every suspension below; recover_session keeps both
  // objects in its frame while it awaits this call.
  auto command = recovery_command(helper, request);
  if (!command) co_return std::unexpected(command.error());
  auto bytes = co_await platform::linux::bounded_helper_response(std::move(*command), platform::linux::kRecoveryTimeout);
  if (!bytes) co_return std::unexpected(bytes.error());
  // The result is checked at two levels, the read itself and the payload inside it; a miss at
  // either one is a Protocol error.
  auto payload = read_recovery_envelope(*bytes);
  if (!payload || !*payload) co_return std::unexpected(E::protocol);
  co_return std::move(**payload);
}

}  // namespace

asio::awaitable<ProviderResult<RecoveredSession>> recover_session(std::shared_ptr<LinuxRecordingProvider> provider,
                                                                  std::filesystem::path helper,
                                                                  asio::any_io_executor blocking,
                                                                  std::string session_id) {
  // Claiming comes before the folder is read, so that another recovery or a discard cannot hold
  // the session while its files are examined. An early return drops the claim with the frame.
  auto claim = claim_recovery(*provider, session_id);
  if (!claim) co_return std::unexpected(claim.error());
  const auto& store = *provider->store();
  auto prepared = co_await on_blocking(blocking, [&] { return prepare(store, session_id); });
  if (!prepared) co_return std::unexpected(prepared.error());
  if (prepared->already_rebuilt) co_return RecoveredSession{prepared->paths.recording, std::move(*claim)};

  // Answered as it stands when there is no list to try.
  E reason = E::protocol;
  for (auto& segments : prepared->attempts) {
    // The list is moved into the request, so each one serves a single attempt.
    const NativeRecoveryRequest request = recovery_request_for(prepared->manifest, prepared->paths, std::move(segments));
    auto payload = co_await invoke_recovery(helper, request);
    if (payload) {
      auto checked = protocol::validate_completed_capture(session_id, std::move(payload->clock),
                                                          std::move(payload->tracks), std::move(payload->deliverables),
                                                          prepared->paths.session_dir, false);
      if (!checked) co_return std::unexpected(E::protocol);
      auto stored = co_await on_blocking(blocking, [&] { return provider->store()->mark_recovered(session_id, checked->payload); });
      if (!stored) co_return std::unexpected(E::persistence);
      // The claim is handed over only after the store has recorded the result.
      co_return RecoveredSession{std::move(*stored), std::move(*claim)};
    }
    // The last failure wins: if the first attempt ends in HelperUnavailable and the second in
    // Protocol, the caller gets Protocol.
    reason = payload.error();
    // Cleaning after each failure lets the next attempt start without leftovers. If that fails,
    // the recovery stops with the cleaning error instead of the attempt's.
    if (!prepared->output_existed) {
      auto cleaned = co_await on_blocking(blocking, [&] { return clean_output(prepared->paths.recording); });
      if (!cleaned) co_return std::unexpected(cleaned.error());
    }
  }
  co_return std::unexpected(reason);
}

}  // namespace velmora::recording::linux
