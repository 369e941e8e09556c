#pragma once
// The screen stream a recording session runs: the outputs of the segment
// writers, started and stopped by the session, and a delegate told when the
// stream ends on its own.

#include <functional>
#include <memory>

#include "recording/screen_capture_stream.h"
#include "recording/screen_content_filter.h"
#include "recording/stream_configuration.h"

namespace velmora::native::recording {

// Why a running stream ended without being asked to. The session tells a
// closed window from the other failures.
enum class ScreenStreamStopReason {
  window_closed,       // the recorded window was destroyed
  display_lost,        // the connection to the X server broke
  system_audio_lost,   // the monitor of the default output failed
  capture_failed,      // the screen could no longer be read
};

class ScreenStreamDelegate {
 public:
  virtual ~ScreenStreamDelegate() = default;
  // Called at most once per stream, on one of its threads, after which the
  // stream delivers nothing more. It must not wait for the stream.
  virtual void stream_did_stop_with_error(ScreenStreamStopReason reason) = 0;
};

using StreamCompletion = std::function<void(protocol::NativeResult<void>)>;

class RecordingScreenStream : public ScreenCaptureStream {
 public:
  // The completion runs once, on a thread of the stream, when the first grab
  // can be made or the start has failed. A stream starts once.
  virtual void start(StreamCompletion completion) = 0;
  // The completion runs once no output is called any more. It fails when the
  // stream never started or had already stopped on its own.
  virtual void stop(StreamCompletion completion) = 0;
};

}  // namespace velmora::native::recording
