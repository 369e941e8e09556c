/*
 * Joins two signals: a stored reason, set only when the stream stops by itself, and an eventfd
 * that wakes the waiting reader in either case. This class never reads the eventfd, so one write
 * leaves it readable for later polls too.
 */
#include "recording/stream_stop_delegate.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "core/log.h"

namespace velmora::native::recording {

protocol::NativeResult<std::shared_ptr<RecordingStreamStopDelegate>> RecordingStreamStopDelegate::create() {
  core::UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake) {
    core::log::line("recording-stop-delegate-failed", {{"call", "eventfd"}, {"errno", std::to_string(errno)}});
    return std::unexpected(protocol::NativeFailure{protocol::UnexpectedError{"eventfd"}});
  }
  // The constructor is private, which rules out std::make_shared.
  return std::shared_ptr<RecordingStreamStopDelegate>(new RecordingStreamStopDelegate(std::move(wake)));
}

// The reason is stored before the wake-up, so a reader that wakes because of this call finds it.
// The first reason wins; later ones still signal. The lock is released before the write.
void RecordingStreamStopDelegate::stream_did_stop_with_error(ScreenStreamStopReason reason) {
  {
    std::lock_guard guard(lock_);
    if (!stop_reason_) stop_reason_ = reason;
  }
  stop_reading();
}

// Leaves stop_reason_ alone, so stopped_with_error() stays false after a plain stop.
void RecordingStreamStopDelegate::stop_reading() {
  // An eventfd counter only saturates: a write that would overflow it fails
  // with EAGAIN, and the descriptor is then readable anyway.
  const std::uint64_t one = 1;
  ssize_t written;
  // Only an interrupted write is repeated.
  do {
    written = ::write(wake_.get(), &one, sizeof one);
  } while (written < 0 && errno == EINTR);
}

bool RecordingStreamStopDelegate::stopped_with_error() const {
  std::lock_guard guard(lock_);
  return stop_reason_.has_value();
}

std::optional<ScreenStreamStopReason> RecordingStreamStopDelegate::stop_reason() const {
  std::lock_guard guard(lock_);
  return stop_reason_;
}

}  // namespace velmora::native::recording
