#pragma once
// What the merges and the recovery need of a media container: its streams and
// the length of each, and a join of chosen tracks into a new file.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "media/media_probe.h"

namespace velmora::native::recording {

enum class AudioFormat { aacLc, aacHe, aacHeV2, other };

struct MediaStreamInfo {
  media::StreamKind kind = media::StreamKind::other;
  std::string codec_tag;  // the container's four-character sample entry, "avc1", "hvc1", "mp4a"
  std::int64_t width = 0;
  std::int64_t height = 0;
  media::AffineTransform transform;
  AudioFormat audio_format = AudioFormat::other;
  double sample_rate = 0;
  int channels = 0;
  std::optional<double> start_seconds;
  std::optional<double> duration_seconds;
};

struct MediaFileInfo {
  std::optional<double> duration_seconds;  // the end of the longest stream
  std::vector<MediaStreamInfo> streams;    // in container order
};

// One track of one file: the `index`-th stream of `kind` in it.
struct TrackPick {
  std::string path;
  media::StreamKind kind = media::StreamKind::video;
  std::int64_t index = 0;
};

// One slot of the joined timeline: output track j is taken from picks[j]. The
// slot lasts as long as the file of picks[0]; every track is cut to it.
struct JoinSlot {
  std::vector<TrackPick> picks;
};

enum class JoinContainer { mp4, m4a };

enum class MergeMediaError {
  openFailed,        // a file cannot be opened or read as a container
  missingTrack,      // a pick names a stream the file does not have
  emptySlot,         // a slot's file has no length
  parametersDiffer,  // a track's slots differ and its codec cannot be encoded again
  writeFailed,
};

class MergeMedia {
 public:
  virtual ~MergeMedia() = default;
  virtual std::expected<MediaFileInfo, MergeMediaError> inspect(const std::string& path) const = 0;
  // Writes the slots back to back into the open, empty, seekable file `fd`.
  // A track is copied sample for sample when its codec parameters and
  // extradata are the same in every slot; otherwise it is decoded and encoded
  // again: video in the first slot's codec, size, pixel format, sample entry
  // and display matrix, audio as AAC at 48,000 Hz in stereo.
  virtual std::expected<void, MergeMediaError> join(const std::vector<JoinSlot>& slots, JoinContainer container,
                                                    int fd) const = 0;
  // The same timeline with every track encoded again, for a copy that failed.
  virtual std::expected<void, MergeMediaError> reencode(const std::vector<JoinSlot>& slots, JoinContainer container,
                                                        int fd) const = 0;
  // Gives the new name `to` the bytes of the regular file `from`, sharing its
  // blocks where the file system can (a clone, else a hard link, else a
  // copy); false leaves nothing at `to`. Every writer of a session folder
  // replaces its files by renaming a new one over the name, so two names of
  // one inode never see a change made through the other.
  virtual bool share_file(const std::string& from, const std::string& to) const = 0;
};

}  // namespace velmora::native::recording
