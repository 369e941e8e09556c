#pragma once
// One audio track of an edit render encoded on its own thread, a little ahead
// of the video, its packets held until the muxer's thread takes them: the
// tracks' AAC encoding then overlaps the video's and each other's instead of
// running between frames. Inside linux/ only.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "linux/media/av_edit_audio.h"
#include "linux/media/av_edit_output.h"
#include "protocol/native_failure.h"

namespace velmora::native::linux_platform::media {

class AvAudioAhead {
 public:
  // Starts encoding `track`, which must outlive this, once the header is written.
  explicit AvAudioAhead(AvEditAudioTrack& track);
  ~AvAudioAhead();
  AvAudioAhead(const AvAudioAhead&) = delete;
  AvAudioAhead& operator=(const AvAudioAhead&) = delete;

  // Muxes the track's packets through at least `output_ms`, waiting for them.
  protocol::NativeResult<void> write_until(std::int64_t output_ms, AvMp4Output& output);
  // Muxes the rest once the track is finished.
  protocol::NativeResult<void> write_rest(AvMp4Output& output);

 private:
  void run();
  protocol::NativeResult<void> write_taken(std::unique_lock<std::mutex>& lock, AvMp4Output& output);

  AvEditAudioTrack& track_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Packet> packets_;               // guarded by mutex_
  std::int64_t produced_ms_ = -1;            // guarded by mutex_
  std::int64_t wanted_ms_ = 0;               // guarded by mutex_
  bool done_ = false;                        // guarded by mutex_
  bool stopping_ = false;                    // guarded by mutex_
  std::optional<protocol::NativeFailure> failure_;  // guarded by mutex_
  std::thread thread_;
};

}  // namespace velmora::native::linux_platform::media
