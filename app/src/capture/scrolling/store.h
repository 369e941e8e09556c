#pragma once
// The one scrolling capture and its frame lease: at most one session, at most one
// frame of it in flight, and a memory of the last 64 settled frames so that a
// late or repeated settle is harmless and a settled identifier is not reused.
//
// Thread ownership: any thread. One lock over the whole state, held only for the
// state's own bookkeeping, never across a helper run, a folder operation or a
// window operation; the lease protocol, not the lock, keeps one frame in flight.

#include <cstdint>
#include <deque>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "bridge/command_error.h"
#include "capture/session/session_store.h"
#include "core/poisonable_mutex.h"
#include "platform/types.h"

namespace velmora::capture::scrolling {

inline constexpr std::size_t kSettledFrameMemory = 64;

struct AutoScrollTarget {
  std::uint32_t window = 0;
  std::int32_t owner_pid = 0;
  bool operator==(const AutoScrollTarget&) const = default;
};

// Whether the next frame is the copy of the original screenshot.
struct InitialNone {
  bool operator==(const InitialNone&) const = default;
};
struct InitialAvailable {
  bool operator==(const InitialAvailable&) const = default;
};
struct InitialLeased {
  std::string frame;
  bool operator==(const InitialLeased&) const = default;
};
struct InitialConsumed {
  bool operator==(const InitialConsumed&) const = default;
};
using InitialFrameState = std::variant<InitialNone, InitialAvailable, InitialLeased, InitialConsumed>;

struct ControllerRect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ControllerRect&) const = default;
};

struct ScrollCaptureSession {
  std::string id;
  std::string owner_label;
  platform::types::CaptureRequest request;
  capture::session::SessionPaths paths;  // the output session receiving the stitched image
  std::optional<std::string> source_session_id;
  std::optional<std::string> outstanding_frame;
  bool outstanding_is_live = false;
  InitialFrameState initial_frame = InitialNone{};
  double scale_factor = 1;
  ControllerRect controller_rect;
  std::optional<AutoScrollTarget> auto_scroll_target;
};

// A session as begin_scrolling_capture assembles it, before any frame.
ScrollCaptureSession new_session(std::string id, std::string owner_label, platform::types::CaptureRequest request,
                                 capture::session::SessionPaths paths, std::optional<std::string> source_session_id,
                                 double scale_factor, ControllerRect controller_rect,
                                 std::optional<AutoScrollTarget> target);

struct FrameLease {
  std::string scroll_session_id;
  bool settled = false;
};

struct ScrollCaptureState {
  std::deque<std::string> settled_frames;  // oldest first, at most 64 after every insertion
  std::optional<ScrollCaptureSession> session;
  std::unordered_map<std::string, FrameLease> frame_leases;
};

// Marks the frame's lease settled and remembers it, forgetting the oldest
// settled frame beyond 64. On a state the caller has locked.
void remember_settled_frame(ScrollCaptureState& state, const std::string& frame);

// The store's half of settling a frame, on a locked state.
std::expected<void, bridge::CommandError> settle_frame(ScrollCaptureState& state, std::string_view scroll_session_id,
                                                         const std::string& frame, bool accepted);

// The scrolling capture error for one of the fixed sentences.
bridge::CommandError scroll_error(std::string message);

class ScrollCaptureStore {
 public:
  // Runs `use` on the locked state; the lock error when the lock is broken.
  template <class F>
  auto lock(F&& use) -> std::expected<std::invoke_result_t<F, ScrollCaptureState&>, bridge::CommandError> {
    using R = std::invoke_result_t<F, ScrollCaptureState&>;
    if constexpr (std::is_void_v<R>) {
      if (!state_.with_lock(std::forward<F>(use))) return std::unexpected(lock_error());
      return {};
    } else {
      auto out = state_.with_lock(std::forward<F>(use));
      if (!out) return std::unexpected(lock_error());
      return std::move(*out);
    }
  }

  std::expected<void, bridge::CommandError> begin(ScrollCaptureSession session);
  std::expected<ScrollCaptureSession, bridge::CommandError> take(std::string_view id);
  std::expected<ScrollCaptureSession, bridge::CommandError> session(std::string_view id);
  std::optional<std::string> active_id();
  // The source session id when this frame is to be the copy of the original
  // screenshot, none when it is to be captured live.
  std::expected<std::optional<std::string>, bridge::CommandError> lease_frame(std::string_view id,
                                                                                const std::string& frame);
  std::expected<void, bridge::CommandError> release_frame_lease(std::string_view id, const std::string& frame);
  bool frame_is_outstanding(std::string_view id, const std::string& frame);
  std::expected<void, bridge::CommandError> settle(std::string_view id, const std::string& frame, bool accepted);

  // A finish in two steps: `claim` removes the session without settling its
  // frame in flight, so `put_back` can reinstall it unchanged when the result
  // cannot be delivered; `settle_claimed` completes what `take` would have done.
  std::expected<ScrollCaptureSession, bridge::CommandError> claim(std::string_view id);
  // Fails, dropping the session, when another capture began meanwhile. A frame
  // settled while the session was out is no longer outstanding.
  std::expected<void, bridge::CommandError> put_back(ScrollCaptureSession session);
  void settle_claimed(const ScrollCaptureSession& session);

  // Test fault hook: the lock behaves as if a holder had failed while holding.
  void break_for_testing();

  static bridge::CommandError lock_error();

 private:
  core::PoisonableMutex<ScrollCaptureState> state_{{}};
};

namespace messages {
inline constexpr std::string_view kLock = "Scrolling capture state is temporarily unavailable.";
inline constexpr std::string_view kAnotherActive = "Another scrolling capture is already active.";
inline constexpr std::string_view kNotActive = "The scrolling capture session is no longer active.";
inline constexpr std::string_view kFrameInUse = "The scrolling frame identifier is already in use.";
inline constexpr std::string_view kStillProcessing = "The previous scrolling frame is still being processed.";
inline constexpr std::string_view kOriginalGone = "The original screenshot is no longer available.";
inline constexpr std::string_view kNotIssued = "The scrolling frame was not issued by this session.";
inline constexpr std::string_view kNotAwaiting = "The scrolling frame is no longer awaiting confirmation.";
}  // namespace messages

}  // namespace velmora::capture::scrolling
