#pragma once
// The one live capture session: the capture whose overlay windows are loading or
// showing, its capture context, and the single decision to present its overlays.
//
// Presentation needs two things: every display's overlay page has reported ready,
// and the capture start has finished building the windows. Whichever of the two
// arrives last claims `Present`; both paths run the claim under the one lock, so
// exactly one caller per session ever shows the overlays.
//
// Thread ownership: any thread. One std::mutex guards the session; it is held only
// for copies and small set updates, never across a wait or another store's lock.

#include <chrono>
#include <expected>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "platform/types.h"

namespace velmora::capture::capture_session {

using Context = platform::types::CaptureContextPayload;
using Clock = std::chrono::steady_clock;

// `Unavailable` is kept for the callers' conversions: a std::mutex never breaks,
// so this store never reports it.
enum class CaptureSessionError { Unavailable, DisplayMismatch, NoSession };

struct Pending {
  bool construction_finished = false;
  std::set<std::string> ready_display_ids;
};
struct Presented {};

struct CaptureSession {
  std::string id;
  Context context;
  std::optional<std::string> initial_display_id;
  // The display the person works on: the initial one until an overlay's
  // activation or the tracker names another.
  std::optional<std::string> active_display_id;
  std::optional<Clock::time_point> started_at;
  std::variant<Pending, Presented> presentation;
  std::set<std::string> expected_display_ids;  // fixed at prepare
};

struct PresentationClaim {
  enum class Kind { Present, Stale, Waiting };
  Kind kind = Kind::Stale;
  std::optional<std::string> initial_display_id;  // with Present only

  static PresentationClaim present(std::optional<std::string> display) { return {Kind::Present, std::move(display)}; }
  static PresentationClaim stale() { return {Kind::Stale, std::nullopt}; }
  static PresentationClaim waiting() { return {Kind::Waiting, std::nullopt}; }
  bool operator==(const PresentationClaim&) const = default;
};

class CaptureSessionStore {
 public:
  // Replaces whatever session was live. DisplayMismatch (nothing changes) when the
  // context lists no display or the initial display is not one of them.
  std::expected<void, CaptureSessionError> prepare(std::string session_id, Context context,
                                                   std::optional<std::string> initial_display_id);
  void set_started(std::string_view session_id, Clock::time_point instant);
  std::expected<PresentationClaim, CaptureSessionError> finish_construction(std::string_view session_id);
  std::expected<PresentationClaim, CaptureSessionError> mark_display_ready(std::string_view session_id,
                                                                           std::string_view display_id);
  bool is_selecting() const;
  // False, changing nothing, for another session or a display it does not have.
  bool set_active_display(std::string_view session_id, std::string_view display_id);
  std::optional<std::string> active_display() const;
  std::expected<std::string, CaptureSessionError> id() const;
  std::expected<Context, CaptureSessionError> context() const;
  // Accepts a context with exactly the session's displays, in any order; windows
  // and elements may differ freely. The new context is consumed either way.
  std::expected<void, CaptureSessionError> replace_context(Context context);
  // The time since set_started, handed out once and only after presentation.
  std::optional<Clock::duration> take_startup_duration(std::string_view session_id, Clock::time_point now);
  void clear();
  void clear_if(std::string_view session_id);

 private:
  mutable std::mutex mutex_;
  std::optional<CaptureSession> session_;  // guarded by mutex_
};

// Clears the session it was made for when dropped while armed, so a start that
// fails half-way leaves nothing behind, and a newer start's session is never
// touched (clear_if, not clear).
class CaptureSessionPreparationGuard {
 public:
  CaptureSessionPreparationGuard(CaptureSessionStore& store, std::string session_id)
      : store_(&store), session_id_(std::move(session_id)) {}
  ~CaptureSessionPreparationGuard() {
    if (armed_) store_->clear_if(session_id_);
  }
  CaptureSessionPreparationGuard(const CaptureSessionPreparationGuard&) = delete;
  CaptureSessionPreparationGuard& operator=(const CaptureSessionPreparationGuard&) = delete;

  void disarm() { armed_ = false; }

 private:
  CaptureSessionStore* store_;
  std::string session_id_;
  bool armed_ = true;
};

}  // namespace velmora::capture::capture_session
