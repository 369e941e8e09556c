#pragma once
// Ending the application while a recording may be running. Quitting at once
// would cut the recording off mid-fragment; instead the recorder is asked to
// stop and the exit waits, on the async runtime, until the recording reaches a
// terminal phase (idle, completed, failed) or the deadline passes. The main
// loop keeps running meanwhile, so the recorder's events are still served.
// Helpers die with the application in any case (they are started with a
// parent-death signal), so the session is left recoverable at worst.

#include <chrono>
#include <functional>

#include <asio/any_io_executor.hpp>

#include "recording/pending_stores.h"

namespace velmora::startup {

struct QuitTiming {
  std::chrono::milliseconds deadline{10'000};
  std::chrono::milliseconds poll{100};
};

struct RecordingControl {
  std::function<recording::RecordingProvider::Status()> status;
  // Asks the recorder to stop; false when it did not accept (for example in a
  // phase that cannot stop yet), in which case it is asked again.
  std::function<bool()> request_stop;
};

// A recording in any phase but idle, completed or failed; none or an
// unreadable status is no recording.
bool recording_active(const recording::RecordingProvider::Status& status);

// Calls `exit` once: at once without an active recording, else after the
// recording ended or the deadline passed.
void quit_after_recording(RecordingControl control, asio::any_io_executor executor, std::function<void()> exit,
                          QuitTiming timing = {});

}  // namespace velmora::startup
