/*
 * Keeps at most one capture session and moves it from Pending to Presented once. prepare installs
 * the session, after which finish_construction and mark_display_ready may arrive in either order;
 * each records its half and then runs claim under the same lock. Calls that name a session check
 * the id first, so late calls from a replaced capture change nothing. Replaced values are moved
 * into locals that outlive the lock, which keeps their destruction outside it.
 */
#include "capture/capture_session.h"

namespace velmora::capture::capture_session {

namespace {

std::set<std::string> display_ids(const Context& context) {
  std::set<std::string> ids;
  for (const auto& display : context.displays) ids.insert(display.id);
  return ids;
}

// Runs under the store's lock, on the live session.
PresentationClaim claim(CaptureSession& session) {
  auto* pending = std::get_if<Pending>(&session.presentation);
  if (pending == nullptr) return PresentationClaim::stale();
  if (!pending->construction_finished) return PresentationClaim::waiting();
  // Whole sets are compared, so a display that reports twice counts once. prepare refuses an empty
  // expected set, which would otherwise match at once with no page ready.
  if (pending->ready_display_ids != session.expected_display_ids) return PresentationClaim::waiting();
  session.presentation = Presented{};
  return PresentationClaim::present(session.initial_display_id);
}

}  // namespace

std::expected<void, CaptureSessionError> CaptureSessionStore::prepare(std::string session_id, Context context,
                                                                      std::optional<std::string> initial_display_id) {
  // All checks come before the swap, so a refused context leaves the live session as it was.
  auto expected = display_ids(context);
  if (expected.empty()) return std::unexpected(CaptureSessionError::DisplayMismatch);
  if (initial_display_id && !expected.contains(*initial_display_id))
    return std::unexpected(CaptureSessionError::DisplayMismatch);
  // Braced initialisers run left to right: the initial display is copied first and moved into the
  // active display second. The session starts with no start time, so set_started has an effect
  // only after prepare.
  CaptureSession fresh{std::move(session_id), std::move(context), initial_display_id, std::move(initial_display_id),
                       std::nullopt, Pending{}, std::move(expected)};
  std::optional<CaptureSession> old;
  {
    std::lock_guard lock(mutex_);
    old = std::exchange(session_, std::move(fresh));
  }
  return {};
}

void CaptureSessionStore::set_started(std::string_view session_id, Clock::time_point instant) {
  std::lock_guard lock(mutex_);
  if (session_ && session_->id == session_id) session_->started_at = instant;
}

std::expected<PresentationClaim, CaptureSessionError> CaptureSessionStore::finish_construction(
    std::string_view session_id) {
  std::lock_guard lock(mutex_);
  if (!session_ || session_->id != session_id) return PresentationClaim::stale();
  auto* pending = std::get_if<Pending>(&session_->presentation);
  if (pending == nullptr) return PresentationClaim::stale();
  // The flag stays set when the claim answers Waiting, so the last display to become ready can
  // complete the presentation.
  pending->construction_finished = true;
  return claim(*session_);
}

std::expected<PresentationClaim, CaptureSessionError> CaptureSessionStore::mark_display_ready(
    std::string_view session_id, std::string_view display_id) {
  std::string display(display_id);
  std::lock_guard lock(mutex_);
  if (!session_ || session_->id != session_id) return PresentationClaim::stale();
  if (!session_->expected_display_ids.contains(display)) return PresentationClaim::stale();
  auto* pending = std::get_if<Pending>(&session_->presentation);
  if (pending == nullptr) return PresentationClaim::stale();
  pending->ready_display_ids.insert(std::move(display));
  return claim(*session_);
}

bool CaptureSessionStore::is_selecting() const {
  std::lock_guard lock(mutex_);
  return session_ && std::holds_alternative<Presented>(session_->presentation);
}

bool CaptureSessionStore::set_active_display(std::string_view session_id, std::string_view display_id) {
  std::string display(display_id);
  std::lock_guard lock(mutex_);
  if (!session_ || session_->id != session_id || !session_->expected_display_ids.contains(display)) return false;
  session_->active_display_id = std::move(display);
  return true;
}

std::optional<std::string> CaptureSessionStore::active_display() const {
  std::lock_guard lock(mutex_);
  // An empty answer means either no session or a session prepared without an initial display and
  // not given one since.
  if (!session_) return std::nullopt;
  return session_->active_display_id;
}

std::expected<std::string, CaptureSessionError> CaptureSessionStore::id() const {
  std::lock_guard lock(mutex_);
  if (!session_) return std::unexpected(CaptureSessionError::NoSession);
  return session_->id;
}

std::expected<Context, CaptureSessionError> CaptureSessionStore::context() const {
  std::lock_guard lock(mutex_);
  if (!session_) return std::unexpected(CaptureSessionError::NoSession);
  return session_->context;
}

std::expected<void, CaptureSessionError> CaptureSessionStore::replace_context(Context context) {
  auto ids = display_ids(context);
  // Declared before the lock so that it is destroyed after the unlock; the old context may hold
  // long lists.
  Context old;
  std::lock_guard lock(mutex_);
  if (!session_) return std::unexpected(CaptureSessionError::NoSession);
  // Equal display sets keep the expected, ready and active display ids valid for the new context.
  if (ids != session_->expected_display_ids) return std::unexpected(CaptureSessionError::DisplayMismatch);
  old = std::exchange(session_->context, std::move(context));
  return {};
}

std::optional<Clock::duration> CaptureSessionStore::take_startup_duration(std::string_view session_id,
                                                                          Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (!session_ || session_->id != session_id) return std::nullopt;
  // Asking before presentation returns nothing but keeps the start time, so a later call can still
  // collect it.
  if (!std::holds_alternative<Presented>(session_->presentation) || !session_->started_at) return std::nullopt;
  // Clearing the start time while reading it makes a second call return nothing.
  auto started = *std::exchange(session_->started_at, std::nullopt);
  return now - started;
}

void CaptureSessionStore::clear() {
  std::optional<CaptureSession> old;
  std::lock_guard lock(mutex_);
  old = std::exchange(session_, std::nullopt);
}

void CaptureSessionStore::clear_if(std::string_view session_id) {
  std::optional<CaptureSession> old;
  std::lock_guard lock(mutex_);
  if (session_ && session_->id == session_id) old = std::exchange(session_, std::nullopt);
}

}  // namespace velmora::capture::capture_session
