#pragma once
// What the join and its track re-encoders share: opening a segment, the
// timing rules of a slot, and the output written through our own descriptor.
// Inside linux/ only.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "linux/media/av_handles.h"
#include "recording/merge_media.h"

namespace velmora::native::linux_platform::media {

inline constexpr AVRational kMicros{1, AV_TIME_BASE};

// A segment opened for reading. A fragmented file whose writer was killed, or
// whose disk filled, while a fragment was being written is read only up to the
// end of its last whole fragment: a torn `moof` would make the whole file
// unreadable, and a torn `mdat` would give every track the length its `moof`
// promised although the samples of some never reached the disk.
class MergeInput {
 public:
  MergeInput() = default;

  AVFormatContext* get() const { return format_.get(); }
  AVFormatContext* operator->() const { return format_.get(); }

  struct Bounded;

 private:
  friend std::expected<MergeInput, recording::MergeMediaError> open_merge_input(const std::string&,
                                                                                const std::atomic<bool>*);
  struct BoundedCloser {
    void operator()(Bounded* b) const;
  };
  struct IoFreer {
    void operator()(AVIOContext* io) const;
  };
  // Declared in the order they are made: the input goes first, then its I/O.
  std::unique_ptr<Bounded, BoundedCloser> file_;  // own descriptor and limit; none when read by path
  std::unique_ptr<AVIOContext, IoFreer> io_;
  FormatInput format_;
};

// Where the part of the file that can be read ends: past the last top-level box
// that is whole, or, after a `moof`, past its whole `mdat`. The file's size when
// every box is whole.
std::int64_t whole_boxes_end(int fd, std::int64_t size);

// With `cancelled`, reads give up once it turns true (an interrupted read looks
// like the end of the file to the caller).
std::expected<MergeInput, recording::MergeMediaError> open_merge_input(const std::string& path,
                                                                       const std::atomic<bool>* cancelled = nullptr);

std::int64_t stream_start(const AVStream* s);

// Where the longest stream ends, in microseconds; none when no stream states a length.
std::optional<std::int64_t> longest_end_micros(const AVFormatContext* input);

// The container index of the `index`-th stream of `kind`, or -1.
int find_stream(const AVFormatContext* input, native::media::StreamKind kind, std::int64_t index);

// An MP4 (or, for audio, M4A through the `ipod` muxer) written into the open,
// empty, seekable file `fd`, which the caller keeps open and syncs. Bytes
// leave in large writes, and the disk is asked to write them back as the
// join goes on, so that the caller's sync waits for the last few megabytes
// rather than for the whole file.
class MergeOutput {
 public:
  static std::expected<std::unique_ptr<MergeOutput>, recording::MergeMediaError> create(recording::JoinContainer container,
                                                                                       int fd);
  ~MergeOutput();
  MergeOutput(const MergeOutput&) = delete;
  MergeOutput& operator=(const MergeOutput&) = delete;

  AVFormatContext* format() const { return format_; }
  // The trailer, then every buffered byte to the file.
  std::expected<void, recording::MergeMediaError> finish();

 private:
  // The descriptor, and where the writeback already asked of the disk ends.
  struct File {
    int fd = -1;
    std::int64_t written_back = 0;
  };
  static int write(void* file, std::uint8_t* data, int size);
  static std::int64_t seek(void* file, std::int64_t offset, int whence);

  MergeOutput() = default;
  AVFormatContext* format_ = nullptr;
  AVIOContext* io_ = nullptr;
  std::unique_ptr<File> file_ = std::make_unique<File>();
};

}  // namespace velmora::native::linux_platform::media
