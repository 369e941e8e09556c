/*
 * Keeps the one active scrolling capture and the leases on its frames, all changed under one lock.
 * A capture begins, then leases one frame at a time; each must be settled or released before the
 * next is leased. Leases live beside the session rather than in it, so a frame can still be
 * settled after its session has been taken or claimed. Taking ends a capture, while claiming lifts
 * it out so that it can be put back. Lock failures and refusals both reach callers as command
 * errors.
 */
#include "capture/scrolling/store.h"

#include <algorithm>

namespace velmora::capture::scrolling {

namespace {

using bridge::CommandError;

std::unexpected<CommandError> fail(std::string_view message) { return std::unexpected(scroll_error(std::string(message))); }

}  // namespace

CommandError scroll_error(std::string message) {
  return CommandError(bridge::PublicErrorCode::capture_unavailable, std::move(message), true);
}

CommandError ScrollCaptureStore::lock_error() { return scroll_error(std::string(messages::kLock)); }

ScrollCaptureSession new_session(std::string id, std::string owner_label, platform::types::CaptureRequest request,
                                 session::SessionPaths paths, std::optional<std::string> source_session_id,
                                 double scale_factor, ControllerRect controller_rect,
                                 std::optional<AutoScrollTarget> target) {
  ScrollCaptureSession session;
  session.id = std::move(id);
  session.owner_label = std::move(owner_label);
  session.request = std::move(request);
  session.paths = std::move(paths);
  // Must come before the next line, which moves source_session_id away. Only a capture with a
  // source starts with an original frame to hand out.
  session.initial_frame = source_session_id ? InitialFrameState{InitialAvailable{}} : InitialFrameState{InitialNone{}};
  session.source_session_id = std::move(source_session_id);
  session.scale_factor = scale_factor;
  session.controller_rect = controller_rect;
  session.auto_scroll_target = target;
  return session;
}

// Marks a lease settled but keeps it for a while, so that a repeated settle succeeds and the name
// cannot be leased again. Once more than kSettledFrameMemory names are queued, the oldest is
// forgotten; settling it again then fails as never issued. Unknown or already settled frames
// change nothing, so a name is not queued twice.
void remember_settled_frame(ScrollCaptureState& state, const std::string& frame) {
  auto lease = state.frame_leases.find(frame);
  if (lease == state.frame_leases.end() || lease->second.settled) return;
  lease->second.settled = true;
  state.settled_frames.push_back(frame);
  while (state.settled_frames.size() > kSettledFrameMemory) {
    std::string oldest = std::move(state.settled_frames.front());
    state.settled_frames.pop_front();
    auto old = state.frame_leases.find(oldest);
    if (old != state.frame_leases.end() && old->second.settled) state.frame_leases.erase(old);
  }
}

std::expected<void, CommandError> settle_frame(ScrollCaptureState& state, std::string_view scroll_session_id,
                                               const std::string& frame, bool accepted) {
  auto lease = state.frame_leases.find(frame);
  if (lease == state.frame_leases.end() || lease->second.scroll_session_id != scroll_session_id)
    return fail(messages::kNotIssued);
  // A repeated settle succeeds without looking at `accepted`: the first answer stands.
  if (lease->second.settled) return {};
  // When the session is out of the store, these checks are skipped and only the lease is marked;
  // put_back reconciles the session later.
  if (state.session && state.session->id == scroll_session_id) {
    auto& session = *state.session;
    if (session.outstanding_frame != frame) return fail(messages::kNotAwaiting);
    if (!session.outstanding_is_live) {
      const auto* leased = std::get_if<InitialLeased>(&session.initial_frame);
      if (leased == nullptr || leased->frame != frame) return fail(messages::kNotAwaiting);
      // An accepted original is used up, so the next lease is a live frame. A rejected one is
      // offered again by the next lease.
      session.initial_frame = accepted ? InitialFrameState{InitialConsumed{}} : InitialFrameState{InitialAvailable{}};
    }
    session.outstanding_frame.reset();
  }
  remember_settled_frame(state, frame);
  return {};
}

std::expected<void, CommandError> ScrollCaptureStore::begin(ScrollCaptureSession session) {
  auto began = lock([&](ScrollCaptureState& state) {
    if (state.session) return false;
    state.session = std::move(session);
    return true;
  });
  if (!began) return std::unexpected(began.error());
  // The outer result tells whether the lock worked, the inner one whether the slot was free. The
  // other methods unpack theirs the same way.
  if (!*began) return fail(messages::kAnotherActive);
  return {};
}

std::expected<ScrollCaptureSession, CommandError> ScrollCaptureStore::take(std::string_view id) {
  auto taken = lock([&](ScrollCaptureState& state) -> std::optional<ScrollCaptureSession> {
    if (!state.session || state.session->id != id) return std::nullopt;
    // Done while the session is still in place, since the next line moves it out. A late settle of
    // this frame then succeeds instead of failing.
    if (state.session->outstanding_frame) remember_settled_frame(state, *state.session->outstanding_frame);
    std::optional<ScrollCaptureSession> out = std::move(state.session);
    // Moving from an optional leaves it engaged, so without the reset the slot would still count
    // as occupied.
    state.session.reset();
    return out;
  });
  if (!taken) return std::unexpected(taken.error());
  if (!*taken) return fail(messages::kNotActive);
  return std::move(**taken);
}

std::expected<ScrollCaptureSession, CommandError> ScrollCaptureStore::session(std::string_view id) {
  auto copy = lock([&](ScrollCaptureState& state) -> std::optional<ScrollCaptureSession> {
    if (!state.session || state.session->id != id) return std::nullopt;
    return state.session;
  });
  if (!copy) return std::unexpected(copy.error());
  if (!*copy) return fail(messages::kNotActive);
  return std::move(**copy);
}

std::optional<std::string> ScrollCaptureStore::active_id() {
  auto id = lock([](ScrollCaptureState& state) -> std::optional<std::string> {
    if (!state.session) return std::nullopt;
    return state.session->id;
  });
  // A lock failure looks the same as no active capture.
  return id ? *id : std::nullopt;
}

// Answers the source session's id when the frame is to be the original screenshot, and an empty
// optional when it is to be live. With source "s1", the first lease answers "s1"; once that frame
// is accepted, the next answers empty. Every refusal comes before the first change, so a failed
// lease leaves the state as it was.
std::expected<std::optional<std::string>, CommandError> ScrollCaptureStore::lease_frame(std::string_view id,
                                                                                      const std::string& frame) {
  using Out = std::expected<std::optional<std::string>, CommandError>;
  auto leased = lock([&](ScrollCaptureState& state) -> Out {
    if (state.frame_leases.contains(frame)) return fail(messages::kFrameInUse);
    if (!state.session || state.session->id != id) return fail(messages::kNotActive);
    auto& session = *state.session;
    if (session.outstanding_frame) return fail(messages::kStillProcessing);
    bool live = true;
    std::optional<std::string> original;
    if (std::holds_alternative<InitialAvailable>(session.initial_frame)) {
      if (!session.source_session_id) return fail(messages::kOriginalGone);
      session.initial_frame = InitialLeased{frame};
      live = false;
      original = session.source_session_id;
    } else if (std::holds_alternative<InitialLeased>(session.initial_frame)) {
      return fail(messages::kStillProcessing);
    }
    session.outstanding_frame = frame;
    session.outstanding_is_live = live;
    state.frame_leases.emplace(frame, FrameLease{std::string(id), false});
    return original;
  });
  if (!leased) return std::unexpected(leased.error());
  return std::move(*leased);
}

// Undoes lease_frame: an original goes back to being available, and the name is forgotten, so it
// can be leased again. An unknown lease, or one of another capture, is ignored and still counts as
// success.
std::expected<void, CommandError> ScrollCaptureStore::release_frame_lease(std::string_view id,
                                                                        const std::string& frame) {
  return lock([&](ScrollCaptureState& state) {
    auto lease = state.frame_leases.find(frame);
    if (lease == state.frame_leases.end() || lease->second.scroll_session_id != id) return;
    if (state.session && state.session->id == id && state.session->outstanding_frame == frame) {
      auto& session = *state.session;
      const bool live = session.outstanding_is_live;
      session.outstanding_frame.reset();
      const auto* leased = std::get_if<InitialLeased>(&session.initial_frame);
      if (!live && leased != nullptr && leased->frame == frame) session.initial_frame = InitialAvailable{};
    }
    state.frame_leases.erase(lease);
    // A name left in the queue could later evict a newer settled lease of the same name.
    std::erase(state.settled_frames, frame);
  });
}

bool ScrollCaptureStore::frame_is_outstanding(std::string_view id, const std::string& frame) {
  auto outstanding = lock([&](ScrollCaptureState& state) {
    if (!state.session || state.session->id != id || state.session->outstanding_frame != frame) return false;
    auto lease = state.frame_leases.find(frame);
    return lease != state.frame_leases.end() && lease->second.scroll_session_id == id && !lease->second.settled;
  });
  return outstanding && *outstanding;
}

std::expected<void, CommandError> ScrollCaptureStore::settle(std::string_view id, const std::string& frame,
                                                           bool accepted) {
  auto settled = lock([&](ScrollCaptureState& state) { return settle_frame(state, id, frame, accepted); });
  if (!settled) return std::unexpected(settled.error());
  return *settled;
}

// Unlike take, this leaves the outstanding frame's lease unsettled, so that put_back can restore
// the session with the frame still awaited.
std::expected<ScrollCaptureSession, CommandError> ScrollCaptureStore::claim(std::string_view id) {
  auto claimed = lock([&](ScrollCaptureState& state) -> std::optional<ScrollCaptureSession> {
    if (!state.session || state.session->id != id) return std::nullopt;
    std::optional<ScrollCaptureSession> out = std::move(state.session);
    state.session.reset();
    return out;
  });
  if (!claimed) return std::unexpected(claimed.error());
  if (!*claimed) return fail(messages::kNotActive);
  return std::move(**claimed);
}

std::expected<void, CommandError> ScrollCaptureStore::put_back(ScrollCaptureSession session) {
  auto restored = lock([&](ScrollCaptureState& state) {
    if (state.session) return false;
    if (session.outstanding_frame) {
      auto lease = state.frame_leases.find(*session.outstanding_frame);
      // The frame was settled or released while the session was out. Nobody will settle it again,
      // so keeping it outstanding would block every later lease.
      if (lease == state.frame_leases.end() || lease->second.settled) {
        const auto* leased = std::get_if<InitialLeased>(&session.initial_frame);
        if (leased != nullptr && leased->frame == *session.outstanding_frame) session.initial_frame = InitialAvailable{};
        session.outstanding_frame.reset();
        session.outstanding_is_live = false;
      }
    }
    state.session = std::move(session);
    return true;
  });
  if (!restored) return std::unexpected(restored.error());
  if (!*restored) return fail(messages::kAnotherActive);
  return {};
}

// For a claimed session that will not return: closes the lease that claim left open. The session
// itself is not changed.
void ScrollCaptureStore::settle_claimed(const ScrollCaptureSession& session) {
  if (!session.outstanding_frame) return;
  (void)lock([&](ScrollCaptureState& state) { remember_settled_frame(state, *session.outstanding_frame); });
}

void ScrollCaptureStore::break_for_testing() {
  try {
    // The exception leaves the callback while the state is held, and is swallowed here so the test
    // sees only its effect on the store.
    state_.with_lock([](ScrollCaptureState&) { throw 0; });
  } catch (...) {
  }
}

}  // namespace velmora::capture::scrolling
