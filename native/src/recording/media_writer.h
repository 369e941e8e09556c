#pragma once
// What the segment writer needs of a media file writer: tracks added before
// writing starts, pictures rendered at a track's size, appends that may be
// refused while a track's queue is full, and one finish. The implementation is
// linux/media_writer (FFmpeg); tests use a fake that can refuse or stall.
//
// Thread use: every call comes from the segment writer's queue. The readiness
// observer and the finish completion run on the writer's own encoder threads.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "recording/capture_devices.h"
#include "recording/media_time.h"

namespace velmora::native::recording {

// The numbering the session engine and the diagnostics line use.
enum class MediaWriterStatus : int { unknown = 0, writing = 1, completed = 2, failed = 3, cancelled = 4 };

struct MediaWriterError {
  std::string domain;  // "FFmpeg"
  std::int64_t code = 0;
  // The system error it wraps ("POSIX" and errno), when there is one.
  std::optional<std::pair<std::string, std::int64_t>> underlying;
};

enum class VideoCodec { h264, hevc };

struct VideoTrackSettings {
  VideoCodec codec = VideoCodec::h264;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int64_t average_bit_rate = 0;
  std::int32_t frame_rate = 30;
};

// Pixels of a source image, 4 bytes each: blue, green, red, unused.
struct BgrxImage {
  const std::uint8_t* data = nullptr;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t stride = 0;
};

// A picture at a video track's size, ready to append; immutable, so one picture
// can be appended at many times.
class MediaPicture {
 public:
  virtual ~MediaPicture() = default;
};
using MediaPicturePtr = std::shared_ptr<const MediaPicture>;

using TrackId = std::int32_t;

class MediaWriter {
 public:
  virtual ~MediaWriter() = default;

  // Tracks, in file order. Nothing when the encoder refuses the settings.
  virtual std::optional<TrackId> add_video_track(const VideoTrackSettings& settings) = 0;
  // AAC, 48 kHz, 2 channels, 192 kbit/s.
  virtual std::optional<TrackId> add_audio_track() = 0;

  virtual bool start_writing() = 0;
  // The image scaled to fill the track's picture, centred and cropped.
  virtual MediaPicturePtr render(TrackId track, const BgrxImage& image) = 0;
  virtual bool is_ready(TrackId track) const = 0;
  // `pts` from the segment's start; false when refused or the writer failed.
  virtual bool append_picture(TrackId track, const MediaPicturePtr& picture, const MediaTime& pts) = 0;
  virtual bool append_audio(TrackId track, const AudioBufferPtr& buffer, const MediaTime& pts) = 0;
  // Told each time a track's queue gains room.
  virtual void set_readiness_observer(std::function<void()> observer) = 0;

  virtual void mark_finished(TrackId track) = 0;
  virtual void finish_writing(std::function<void()> completion) = 0;
  // Stops writing and removes the file.
  virtual void cancel_writing() = 0;

  virtual MediaWriterStatus status() const = 0;
  virtual std::optional<MediaWriterError> error() const = 0;
};

}  // namespace velmora::native::recording
