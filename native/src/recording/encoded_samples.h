#pragma once
// The encoded samples of a media file as its container stores them, read in
// file order without decoding: what the validator needs to prove a file's
// timing. The implementation is linux/media/av_encoded_samples (libavformat).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "recording/media_time.h"
#include "recording/merge_media.h"

namespace velmora::native::recording {

struct EncodedSample {
  std::size_t stream = 0;  // index into EncodedSampleFile::streams()
  MediaTime pts;           // invalid when the container gives none
  MediaTime dts;
  MediaTime duration;      // invalid when unknown
  std::int64_t sample_count = 1;
  std::int64_t size = 0;
  bool data_ready = true;  // false for data the container marks damaged
};

class EncodedSampleFile {
 public:
  virtual ~EncodedSampleFile() = default;
  // From the container's headers: nothing has been read past them yet.
  virtual const std::vector<MediaStreamInfo>& streams() const = 0;
  // One pass over the file: `visit` gets every sample of the `wanted` streams
  // in file order until it returns false; the data of other streams is skipped.
  // True when the file was read to its end without a read error.
  virtual bool read(const std::vector<std::size_t>& wanted,
                    const std::function<bool(const EncodedSample&)>& visit) = 0;
};

enum class EncodedSampleError { openFailed };

class EncodedSampleReader {
 public:
  virtual ~EncodedSampleReader() = default;
  // Blocking: opens the file and reads its headers.
  virtual std::expected<std::unique_ptr<EncodedSampleFile>, EncodedSampleError> open(const std::string& path) const = 0;
};

}  // namespace velmora::native::recording
