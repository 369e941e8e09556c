/*
 * Runs the text panel's commands on top of the session store, the OCR store and the helper
 * process. Recognition stores one text with a fresh result id; copying and translating must then
 * name that id together with the session and the owning window. Since a session can end or its
 * text can be replaced while a helper runs, both helper commands note the store's generation
 * before the wait and check it and the ownership again afterwards. Locks are taken in the order
 * job, text, session store, and none is held across a co_await.
 */
#include "capture/capture_state.h"
#include "capture/text/commands.h"

#include "capture/text/helper_runs.h"
#include "capture/text/text_rules.h"
#include "core/base64.h"
#include "core/offline_translation.h"
#include "core/uuid.h"
#include "shell/main_thread_answer.h"
#include "shell/text_clipboard.h"

namespace velmora::capture::text {

namespace {

using bridge::TextResult;
using bridge::Unit;

std::unexpected<TranslationError> word(TranslationError::Value value) {
  return std::unexpected(TranslationError{value});
}

// Compares with the recognised text's id only, so a translation's own id cannot be used as the
// source of another translation.
bool matches(const StoredText& stored, std::string_view session_id, std::string_view label,
             std::string_view result_id) {
  return stored.session_id == session_id && stored.owner_label == label && stored.recognized.id == result_id;
}

bridge::TranslationStatus answer_status(platform::capture_payloads::TranslationStatus status) {
  using From = platform::capture_payloads::TranslationStatus;
  using To = bridge::TranslationStatus;
  switch (status) {
    case From::translated: return {To::translated};
    case From::unsupported_system: return {To::unsupported_system};
    case From::language_required: return {To::language_required};
    case From::unsupported_language: return {To::unsupported_language};
    case From::same_language: return {To::same_language};
    // Leaves the switch for the shared return below, which also catches a value outside the enum.
    case From::failed: break;
  }
  return {To::failed};
}

}  // namespace

// Gives the same error for a label that is no capture window, an unknown id, another window's
// session and a broken lock, so the caller cannot tell them apart. Commands call it again after a
// wait, because an earlier success says nothing about the session now.
std::expected<session::SessionPaths, CommandError> owned(capture::CaptureState& state, const CallingWindow& window,
                                                         std::string_view session_id) {
  if (!is_capture_window_label(window.label)) return std::unexpected(unavailable());
  auto paths = state.sessions.get_owned(session_id, window.label);
  if (!paths) return std::unexpected(unavailable());
  return std::move(*paths);
}

// Checks ownership and language before taking the single recognition slot, so a refused request
// does not block another one. A second recognition during the run fails at once instead of
// queueing.
asio::awaitable<std::expected<TextResult, CommandError>> recognize_capture_text(CallingWindow window,
                                                                               CaptureStatePtr state,
                                                                               std::string session_id,
                                                                               std::optional<std::string> language) {
  auto paths = owned(*state, window, session_id);
  if (!paths) co_return std::unexpected(paths.error());
  if (language && !is_source_language(*language)) co_return std::unexpected(unavailable());
  // Held until this command answers.
  auto permit = state->ocr.try_recognition_permit();
  if (!permit) co_return std::unexpected(unavailable());
  // Read before the helper starts, so that any clear or remove from here on shows up as a
  // different number afterwards.
  const std::uint64_t generation = state->ocr.generation();

  core::json::Json request = core::json::Json::object();
  request["schemaVersion"] = 1;
  request["sessionId"] = paths->id;
  request["sourcePath"] = paths->source.string();
  // Without a language the helper reads the text's script first.
  if (language && *language != "auto") request["language"] = *language;
  auto request_text = core::json::write(request);
  if (!request_text) co_return std::unexpected(unavailable());

  std::expected<platform::capture_payloads::TextPayload, CaptureProviderError> payload = co_await recognize_text(
      state->helper.path(), state->capture_provider.ocr_gate(), core::base64::encode(*request_text));
  if (!payload || !payload->validate()) co_return std::unexpected(unavailable());

  // The text lock is taken before the generation is compared. The store raises the generation
  // first and takes this lock second, so a clear is either seen by the check below or waits here
  // and then drops the text just stored.
  auto stored = state->ocr.stored_text();
  // A clear or remove of any session while the helper ran outdates this result.
  if (state->ocr.generation() != generation) co_return std::unexpected(unavailable());
  if (!owned(*state, window, session_id)) co_return std::unexpected(unavailable());
  TextResult result{core::Uuid::v4().to_string(), std::move(payload->text)};
  // The store has one place for text: this replaces the earlier result, whichever session it came
  // from, and its translation with it.
  stored.value = StoredText{session_id, window.label, result, std::nullopt};
  co_return result;
}

// Copies either the recognised text or its translation, whichever has `result_id`. The checks run
// inside the main-thread work, so a session that ended while the work was queued is refused.
asio::awaitable<std::expected<Unit, CommandError>> copy_capture_text(CallingWindow window, CaptureStatePtr state,
                                                                    std::string session_id, std::string result_id,
                                                                    std::optional<capture::arguments::TextLineBreaks> line_breaks) {
  // Without the argument the line breaks are kept.
  bool join = line_breaks && line_breaks->value == capture::arguments::TextLineBreaks::join;
  std::function<bool()> work = [window, state, session_id, result_id, join] {
    if (!owned(*state, window, session_id)) return false;
    // This lock stays held until the clipboard write returns, so a clear cannot drop the text in
    // between.
    auto stored = state->ocr.stored_text();
    if (!stored.value) return false;
    auto text = copy_value(*stored.value, window.label, session_id, result_id);
    return text && shell::text_clipboard::write(format_text_lines(*text, join));
  };
  std::optional<bool> copied = co_await shell::answer_on_main(state->desktop(), std::move(work));
  if (!copied || !*copied) co_return std::unexpected(unavailable());
  co_return Unit{};
}

// Claims the single job slot, runs the helper without locks, then frees the slot and stores the
// answer only if the session, the text and the generation are still the same.
asio::awaitable<std::expected<bridge::TranslationAnswer, TranslationError>> translate_capture_text(
    CallingWindow window, CaptureStatePtr state, std::string session_id, std::string result_id, std::string request_id,
    std::string source_language, std::string target_language) {
  if (!owned(*state, window, session_id)) co_return word(TranslationError::invalid_session);
  if (!core::Uuid::parse_any(request_id)) co_return word(TranslationError::invalid_session);

  std::shared_ptr<core::async::CancellationSource> cancel;
  std::uint64_t generation = 0;
  std::string request_json;
  {
    // The braces release both locks before the co_await: a std::mutex must be unlocked by the
    // thread that locked it, and a coroutine may resume on another one. Every check comes before
    // the job is set, so an early return leaves the slot free.
    auto job = state->ocr.translation_job();
    if (job.value) co_return word(TranslationError::busy);
    auto stored = state->ocr.stored_text();
    if (!stored.value || !matches(*stored.value, session_id, window.label, result_id))
      co_return word(TranslationError::invalid_session);
    auto request = translation_request(stored.value->recognized.text, source_language, target_language);
    if (!request) co_return std::unexpected(request.error());
    auto written = core::json::write(request->to_json());
    if (!written) co_return word(TranslationError::failed);
    request_json = std::move(*written);
    // The previous translation is dropped as soon as a new one starts, so its result id can no
    // longer be copied, even if the new run fails.
    stored.value->translation.reset();
    cancel = core::async::CancellationSource::create();
    job.value = TranslationJob{session_id, window.label, request_id, cancel};
    generation = state->ocr.generation();
  }

  std::expected<platform::capture_payloads::TranslationPayload, CaptureProviderError> payload =
      co_await translate_text(state->helper.path(), std::move(request_json), cancel);

  // Frees the slot before looking at the outcome, so that failed and cancelled runs release it
  // too. Until then other requests get `busy`, even after a cancel.
  auto job = state->ocr.translation_job();
  if (job.value && job.value->session_id == session_id && job.value->owner_label == window.label &&
      job.value->request_id == request_id) {
    job.value.reset();
  }
  // Both tests are needed: a clear raises the flag before it changes the generation, and removing
  // another session changes the generation without raising this flag. Either way the answer is
  // `cancelled`.
  if (cancel->cancelled() || state->ocr.generation() != generation) co_return word(TranslationError::cancelled);
  if (!payload || !payload->validate()) co_return word(TranslationError::failed);
  if (!owned(*state, window, session_id)) co_return word(TranslationError::invalid_session);
  auto stored = state->ocr.stored_text();
  // A new recognition in the same session does not change the generation, so only the result id
  // shows that the text was replaced during the run.
  if (!stored.value || !matches(*stored.value, session_id, window.label, result_id))
    co_return word(TranslationError::invalid_session);
  std::optional<TextResult> result;
  // Some statuses come without text; the answer then carries the status alone. A text gets its own
  // id, by which copy_capture_text can find it.
  if (payload->text) result = TextResult{core::Uuid::v4().to_string(), *payload->text};
  stored.value->translation = result;
  co_return bridge::TranslationAnswer{answer_status(payload->status), std::move(result)};
}

std::expected<Unit, TranslationError> cancel_capture_translation(CallingWindow window, CaptureStatePtr state,
                                                                 std::string session_id, std::string request_id) {
  if (!owned(*state, window, session_id)) return word(TranslationError::invalid_session);
  auto job = state->ocr.translation_job();
  if (job.value && job.value->session_id == session_id && job.value->owner_label == window.label &&
      job.value->request_id == request_id) {
    // Only raises the flag. The job entry stays until translate_capture_text wakes up and removes
    // it.
    job.value->cancel->cancel();
  }
  return Unit{};
}

// Depends on no session, so the window label is the only check. A missing program becomes an empty
// name instead of an error.
std::expected<std::vector<bridge::TranslationPair>, CommandError> capture_translation_pairs(CallingWindow window) {
  if (!is_capture_window_label(window.label)) return std::unexpected(unavailable());
  const std::string program = core::offline_translation::program_in_path("apertium").value_or(std::string());
  return installed_pairs(core::offline_translation::installed_modes(program));
}

asio::awaitable<std::expected<Unit, TranslationError>> open_translation_settings(CallingWindow window,
                                                                                 CaptureStatePtr state,
                                                                                 std::string session_id) {
  if (!owned(*state, window, session_id)) co_return word(TranslationError::invalid_session);
  co_return word(TranslationError::failed);
}

}  // namespace velmora::capture::text
