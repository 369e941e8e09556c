#pragma once
// Reading the boxes of an MP4 file: the movie box's tracks and the samples of
// each movie fragment, with their places in the file. Every read is bounded
// by the bytes it is given.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace velmora::shell::mp4_relayout {

constexpr std::uint32_t fourcc(const char (&s)[5]) {
  return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
         (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

// Big-endian reads over a byte span that never run past its end.
class Cursor {
 public:
  explicit Cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool has(std::size_t n) const { return ok_ && bytes_.size() - at_ >= n; }
  std::uint64_t uint(int width) {
    if (!has(static_cast<std::size_t>(width))) {
      ok_ = false;
      return 0;
    }
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i) v = (v << 8) | bytes_[at_++];
    return v;
  }
  std::uint32_t u32() { return static_cast<std::uint32_t>(uint(4)); }
  std::uint64_t u64() { return uint(8); }
  void skip(std::size_t n) {
    if (!has(n)) ok_ = false;
    else at_ += n;
  }
  bool ok() const { return ok_; }
  std::size_t at() const { return at_; }
  std::size_t left() const { return bytes_.size() - at_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

struct Box {
  std::uint32_t type = 0;
  std::uint64_t start = 0;   // of the header
  std::uint64_t payload = 0; // offset of the payload
  std::uint64_t end = 0;
};

struct TrackDefaults {
  std::uint32_t timescale = 0;
  std::uint32_t description = 1;
  std::uint32_t duration = 0;
  std::uint32_t size = 0;
  std::uint32_t flags = 0;
};

struct Sample {
  std::uint64_t decode_time = 0;
  std::uint32_t duration = 0;
  std::uint32_t size = 0;
  std::uint32_t flags = 0;
  std::int32_t composition_offset = 0;
  std::uint64_t offset = 0;  // in the file
  std::uint32_t description = 1;
};

// One track's samples of one fragment.
struct Run {
  std::uint32_t track = 0;
  std::uint32_t description = 1;
  std::vector<Sample> samples;
};

// The boxes inside `bytes` (a payload read into memory), offsets relative to
// it; none when one runs past the end.
std::optional<std::vector<Box>> children(std::span<const std::uint8_t> bytes);
const Box* find(const std::vector<Box>& boxes, std::uint32_t type);
std::span<const std::uint8_t> payload_of(std::span<const std::uint8_t> bytes, const Box& box);

// Tracks by id, from the movie box's payload: their time scales and fragment
// defaults; none unless the movie is fragmented and lists no samples itself.
std::optional<std::map<std::uint32_t, TrackDefaults>> read_movie(std::span<const std::uint8_t> moov);

// The samples of one movie fragment (the moof payload, the moof's offset in
// the file), track by track; `next_time` carries each track's decode time
// over fragments that state none.
std::optional<std::vector<Run>> read_fragment(std::span<const std::uint8_t> moof, std::uint64_t moof_start,
                                              const std::map<std::uint32_t, TrackDefaults>& tracks,
                                              std::map<std::uint32_t, std::uint64_t>& next_time);

}  // namespace velmora::shell::mp4_relayout
