/*
 * Runs the QR helper over a session's screenshot, keeps what it found, and lets the owning window
 * copy or open one of the results. Recognition fills the single slot of qr_links; copying and
 * opening look results up there by the ids recognition made, so it has to come first. Ownership of
 * the session is checked on entry and again after waits, because the session can go away while a
 * coroutine is suspended. The slot is touched only inside with_session, whose mutex is not
 * recursive, so the callbacks must not enter the store's locking methods again.
 */
#include "capture/capture_state.h"
#include "capture/qr/commands.h"

#include <algorithm>

#include "capture/qr/uri_launcher.h"
#include "capture/qr/web_url.h"
#include "capture/text/text_rules.h"
#include "core/base64.h"
#include "core/run_on.h"
#include "core/uuid.h"
#include "platform/capture_payloads.h"
#include "platform/linux/own_slot_run.h"
#include "shell/main_thread_answer.h"
#include "shell/text_clipboard.h"

namespace velmora::capture::qr {

namespace {

using bridge::Unit;
using platform::capture_payloads::QrPayload;
using platform::desktop::CaptureProviderError;

// Runs the helper once and decodes its output. The caller's `paths` is held by reference across
// the await, so it must outlive this coroutine.
asio::awaitable<std::expected<QrPayload, CaptureProviderError>> run_recognition(std::filesystem::path helper,
                                                                                 const session::SessionPaths& paths) {
  core::json::Json request = core::json::Json::object();
  request["schemaVersion"] = 1;
  request["sessionId"] = paths.id;
  request["sourcePath"] = paths.source.string();
  auto text = core::json::write(request);
  // A request that cannot be written as JSON ends here, before the helper is run.
  if (!text) co_return std::unexpected(CaptureProviderError::Kind::invalid_request);
  auto command =
      platform::linux::helper_command_at(helper, {"recognize-qr", "--request-json", core::base64::encode(*text)});
  // Base64 carries the JSON as one argument without quotes or spaces in it.
  if (!command) co_return std::unexpected(command.error());
  std::expected<platform::linux::RunOutcome, CaptureProviderError> outcome =
      co_await platform::linux::run_in_own_slot(std::move(*command), recognition_timeout);
  if (!outcome) co_return std::unexpected(outcome.error());
  co_return platform::linux::decode_helper_result<QrPayload>(outcome->exit_success, outcome->output);
}

// An empty slot, another session or another window all count as not stored.
bool stored_for(const std::optional<QrSession>& stored, std::string_view session_id, std::string_view label) {
  return stored && stored->session_id == session_id && stored->owner_label == label;
}

// The pointer leads into `stored.results`, so it is good only while the store's lock is held and
// the results are unchanged.
const DetectedQr* find_result(const QrSession& stored, std::string_view result_id) {
  auto found = std::find_if(stored.results.begin(), stored.results.end(),
                            [&](const DetectedQr& r) { return r.id == result_id; });
  return found == stored.results.end() ? nullptr : &*found;
}

}  // namespace

CommandError unavailable() { return CommandError(bridge::PublicErrorCode::output_failed, "QR action unavailable.", true); }

// The label is tested before the session store is asked, and a wrong kind of window gets the same
// error as a session it does not own.
std::expected<session::SessionPaths, CommandError> owned_session(capture::CaptureState& state,
                                                                 const CallingWindow& window,
                                                                 std::string_view session_id) {
  if (!capture::text::is_capture_window_label(window.label)) return std::unexpected(unavailable());
  auto paths = state.sessions.get_owned(session_id, window.label);
  if (!paths) return std::unexpected(unavailable());
  return std::move(*paths);
}

std::expected<std::string, CommandError> copy_value(const QrSession& stored, std::string_view label,
                                                    std::string_view session_id, std::string_view result_id) {
  // Both flags belong to the session, not to one link, so opening any link of it also stops
  // copying of the others.
  if (stored.session_id != session_id || stored.owner_label != label || stored.opening || stored.opened)
    return std::unexpected(unavailable());
  const DetectedQr* result = find_result(stored, result_id);
  if (result == nullptr) return std::unexpected(unavailable());
  // "Copy text" copies what the code holds; the normalised link is for opening only.
  return result->text;
}

asio::awaitable<std::expected<std::vector<DetectedQr>, CommandError>> recognize_capture_qr(CallingWindow window,
                                                                                          CaptureStatePtr state,
                                                                                          std::string session_id) {
  auto paths = owned_session(*state, window, session_id);
  if (!paths) co_return std::unexpected(paths.error());
  // Copies the results out under the lock. A hit returns the same ids as before, so ids the window
  // already holds stay usable.
  auto cached = state->qr_links.with_session([&](std::optional<QrSession>& stored) -> std::optional<std::vector<DetectedQr>> {
    if (stored_for(stored, session_id, window.label)) return stored->results;
    return std::nullopt;
  });
  if (cached) co_return std::move(*cached);

  // With two permits, a third recognition at the same time is refused, not queued. The permit is a
  // local of the coroutine and goes back when the coroutine ends, on failure too.
  auto permit = state->qr_links.try_recognition_permit();
  if (!permit) co_return std::unexpected(unavailable());
  // Taken after the permit, so a request refused for lack of one does not outdate a recognition
  // already running.
  const std::uint64_t generation = state->qr_links.next_generation();
  std::expected<QrPayload, CaptureProviderError> payload = co_await run_recognition(state->helper.path(), *paths);
  if (!payload) co_return std::unexpected(unavailable());
  // The helper may have run for seconds; the session must still exist and still belong to this
  // window before its results are kept.
  if (!owned_session(*state, window, session_id)) co_return std::unexpected(unavailable());

  std::vector<DetectedQr> results;
  // A value that is not an acceptable web link is still listed, with its text but without url and
  // host. Repeated values each get an id of their own.
  for (const auto& value : payload->values) {
    auto link = web_url(value);
    results.push_back(DetectedQr{core::Uuid::v4().to_string(), value,
                                 link ? std::optional(link->href) : std::nullopt,
                                 link ? std::optional(link->host) : std::nullopt});
  }
  // The generation test, the second look at the slot and the store happen under one lock, so no
  // other result can slip in between them.
  co_return state->qr_links.with_session(
      [&](std::optional<QrSession>& stored) -> std::expected<std::vector<DetectedQr>, CommandError> {
        // Only the newest recognition may store.
        if (state->qr_links.generation() != generation) return std::unexpected(unavailable());
        // Results stored for the same request in the meantime win over the new ones, since their
        // ids may already have been handed out.
        if (stored_for(stored, session_id, window.label)) return stored->results;
        // Replaces whatever session was stored, whose result ids then no longer resolve, and
        // starts with both flags cleared.
        stored = QrSession{session_id, window.label, results, false, false};
        return results;
      });
}

asio::awaitable<std::expected<Unit, CommandError>> copy_capture_qr(CallingWindow window, CaptureStatePtr state,
                                                                  std::string session_id, std::string result_id) {
  // The work runs on the main thread, so it captures copies and does not lean on this coroutine's
  // variables.
  std::function<bool()> work = [window, state, session_id, result_id] {
    if (!owned_session(*state, window, session_id)) return false;
    // The store stays locked for the clipboard write, so an open cannot start
    // between the check and the copy.
    return state->qr_links.with_session([&](std::optional<QrSession>& stored) {
      if (!stored) return false;
      auto text = copy_value(*stored, window.label, session_id, result_id);
      return text && shell::text_clipboard::write(*text);
    });
  };
  std::optional<bool> copied = co_await shell::answer_on_main(state->desktop(), std::move(work));
  // No answer from the main thread and an answer of false end in the same error.
  if (!copied || !*copied) co_return std::unexpected(unavailable());
  co_return Unit{};
}

// Works in three steps: claim the open under the lock, launch without the lock on `blocking`, then
// record the outcome under the lock.
asio::awaitable<std::expected<Unit, CommandError>> open_capture_qr(CallingWindow window, CaptureStatePtr state,
                                                                  asio::any_io_executor blocking,
                                                                  std::string session_id, std::string result_id) {
  if (!owned_session(*state, window, session_id)) co_return std::unexpected(unavailable());
  enum class Start { open, already_opened, refused };
  std::string link;
  Start start = state->qr_links.with_session([&](std::optional<QrSession>& stored) {
    if (!stored_for(stored, session_id, window.label)) return Start::refused;
    const DetectedQr* result = find_result(*stored, result_id);
    if (result == nullptr || !result->url) return Start::refused;
    // What is launched is the form that was checked, never a text beside it.
    auto checked = web_url(*result->url);
    if (!checked) return Start::refused;
    // Tested before `opening`: a repeat after a finished open succeeds quietly, while one during a
    // running open is refused. The result id must be valid in either case.
    if (stored->opened) return Start::already_opened;
    if (stored->opening) return Start::refused;
    // Set under the same lock as the tests above, so of two simultaneous requests only one gets to
    // launch.
    stored->opening = true;
    link = std::move(checked->href);
    return Start::open;
  });
  if (start == Start::already_opened) co_return Unit{};
  if (start == Start::refused) co_return std::unexpected(unavailable());

  // The launch reads the desktop's application registry and starts the
  // handler: blocking work, never on the main thread.
  // Named before the await: g++ 12 mishandles lambda temporaries inside co_await.
  auto launch = [window, state, session_id, link] {
    // The session is checked once more on the executor, as time may have passed before the launch
    // gets its turn.
    return owned_session(*state, window, session_id).has_value() && uri_launcher::launch(link);
  };
  const bool opened = co_await core::async::run_on(std::move(blocking), std::move(launch));
  state->qr_links.with_session([&](std::optional<QrSession>& stored) {
    // The slot may hold another session by now, whose flags must stay as they are. A failed launch
    // clears both flags, so the user can try again.
    if (stored && stored->session_id == session_id) {
      stored->opening = false;
      stored->opened = opened;
    }
  });
  if (!opened) co_return std::unexpected(unavailable());
  co_return Unit{};
}

}  // namespace velmora::capture::qr
