/*
 * Reads and writes narration samples through libsndfile, with a run of interleaved floats buffered
 * between the caller's block sizes and the file. Both factories open the descriptor themselves, so
 * their own open flags apply, and then pass it to libsndfile, whose handle closes it from then on.
 * The reader refills its run when that is used up and drops it on a seek. The writer flushes a
 * full run, and finish() must be called for the last partial run to reach the file. Failures are
 * logged and returned with the name of the call.
 */
#include "linux/sndfile_work_files.h"

#include <fcntl.h>
#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "core/try.h"
#include "core/unique_fd.h"

namespace velmora::native::linux_platform {

using protocol::NativeFailure;
using protocol::NativeResult;
using protocol::UnexpectedError;
using media_exports::NarrationSampleReader;
using media_exports::NarrationSampleWriter;

namespace {

// The result of sf_close is lost here, which is why finish() closes the handle by hand.
struct SndfileCloser {
  void operator()(SNDFILE* f) const { sf_close(f); }
};
using Sndfile = std::unique_ptr<SNDFILE, SndfileCloser>;

std::unexpected<NativeFailure> platform_error(const char* call, const std::string& detail) {
  core::log::line("narration-work-file-failed", {{"call", call}, {"error", detail}});
  return std::unexpected(NativeFailure{UnexpectedError{std::string(call) + ": " + detail}});
}

// libsndfile reads and writes straight through to the descriptor, so the
// steps' 512-frame blocks would each cost a system call; both sides move whole
// runs of this many frames instead.
constexpr sf_count_t kRunFrames = 16'384;

class SndfileReader final : public NarrationSampleReader {
 public:
  SndfileReader(Sndfile file, const SF_INFO& info) : file_(std::move(file)), info_(info) {}
  int channels() const override { return info_.channels; }
  std::int64_t length() const override { return info_.frames; }
  std::int64_t position() const override { return position_; }

  NativeResult<void> seek(std::int64_t frame) override {
    if (sf_seek(file_.get(), frame, SEEK_SET) < 0) return platform_error("sf_seek", sf_strerror(file_.get()));
    position_ = frame;
    // The file's own position is ahead of position_ by what is left in the run, so the old run has
    // to go or the next read would return frames from before the seek.
    run_.clear();
    run_used_ = 0;
    return {};
  }

  // A successful result holds `count` frames even at the end of the file, where the rest stays
  // zero; position_ moves only by the frames really read. With 100 frames left, read(512) returns
  // 512 frames, the last 412 silent, and moves on by 100.
  NativeResult<std::vector<float>> read(std::int64_t count) override {
    const auto width = static_cast<std::size_t>(info_.channels);
    std::vector<float> out(static_cast<std::size_t>(count) * width, 0.0f);
    std::int64_t got = 0;
    while (got < count) {
      if (run_used_ == run_frames()) {
        const bool more = VELMORA_TRY(refill());
        if (!more) break;
      }
      // A request may span runs: 512 frames with 200 left in the run copies 200, refills, then
      // copies 312.
      const std::int64_t n = std::min(count - got, run_frames() - run_used_);
      std::copy_n(run_.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(run_used_) * width),
                  static_cast<std::size_t>(n) * width, out.begin() + static_cast<std::ptrdiff_t>(got * info_.channels));
      run_used_ += n;
      got += n;
    }
    position_ += got;
    return out;
  }

 private:
  std::int64_t run_frames() const { return static_cast<std::int64_t>(run_.size() / static_cast<std::size_t>(info_.channels)); }

  // The next run from the file; false at its end.
  NativeResult<bool> refill() {
    run_.resize(static_cast<std::size_t>(kRunFrames * info_.channels));
    const sf_count_t got = sf_readf_float(file_.get(), run_.data(), kRunFrames);
    // A short read is normal at the end of the file, so the handle's error state is checked too.
    if (got < 0 || sf_error(file_.get()) != SF_ERR_NO_ERROR) {
      run_.clear();
      run_used_ = 0;
      return platform_error("sf_readf_float", sf_strerror(file_.get()));
    }
    // Shrunk to what was read, so run_frames() counts real frames only; an empty run is the end of
    // the file.
    run_.resize(static_cast<std::size_t>(got * info_.channels));
    run_used_ = 0;
    return got > 0;
  }

  Sndfile file_;
  SF_INFO info_;
  std::int64_t position_ = 0;
  std::vector<float> run_;
  std::int64_t run_used_ = 0;
};

class SndfileWriter final : public NarrationSampleWriter {
 public:
  SndfileWriter(Sndfile file, int channels) : file_(std::move(file)), channels_(channels) {
    // This capacity is the size of a run: write() fills up to it and no further, so the vector
    // does not grow. Two channels need room for 32,768 floats.
    run_.reserve(static_cast<std::size_t>(kRunFrames * channels));
  }
  int channels() const override { return channels_; }

  NativeResult<void> write(std::span<const float> samples) override {
    // finish() gives the handle up, so a later write fails here before anything is buffered.
    if (!file_) return platform_error("sf_writef_float", "finished");
    const auto width = static_cast<std::size_t>(channels_);
    // Only whole frames are taken: 7 floats at two channels count as 6.
    const std::size_t whole = samples.size() / width * width;
    for (std::size_t done = 0; done < whole;) {
      const std::size_t n = std::min(whole - done, run_.capacity() - run_.size());
      run_.insert(run_.end(), samples.begin() + static_cast<std::ptrdiff_t>(done),
                  samples.begin() + static_cast<std::ptrdiff_t>(done + n));
      done += n;
      if (run_.size() == run_.capacity()) VELMORA_TRY_VOID(flush());
    }
    return {};
  }

  NativeResult<void> finish() override {
    // A second finish() after a successful one does nothing and succeeds.
    if (!file_) return {};
    VELMORA_TRY_VOID(flush());
    // The frame count lives in the header, which is final only once closed.
    const int closed = sf_close(file_.release());
    // The handle is gone by now, so the text comes from the returned code and not from
    // sf_strerror.
    if (closed != 0) return platform_error("sf_close", sf_error_number(closed));
    return {};
  }

 private:
  NativeResult<void> flush() {
    const auto frames = static_cast<sf_count_t>(run_.size() / static_cast<std::size_t>(channels_));
    const bool whole = frames == 0 || sf_writef_float(file_.get(), run_.data(), frames) == frames;
    // Emptied even when the write failed, so those samples are not written again. clear() keeps
    // the capacity that write() measures the run by.
    run_.clear();
    if (!whole) return platform_error("sf_writef_float", sf_strerror(file_.get()));
    return {};
  }

  Sndfile file_;
  int channels_;
  std::vector<float> run_;
};

}  // namespace

NativeResult<std::unique_ptr<NarrationSampleReader>> open_work_file(const std::string& path) {
  core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return platform_error("open", std::strerror(errno));
  // For reading, libsndfile wants the format field zero and fills the record in from the file's
  // header.
  SF_INFO info{};
  Sndfile file(sf_open_fd(fd.get(), SFM_READ, &info, SF_TRUE));
  // There is no handle to ask after a failed open; a null one gives the error of that open.
  if (!file) return platform_error("sf_open_fd", sf_strerror(nullptr));
  fd.release();  // the handle closes it now
  // The reader divides by the channel count to find the frames in its run.
  if (info.channels < 1) return platform_error("sf_open_fd", "no channels");
  return std::make_unique<SndfileReader>(std::move(file), info);
}

NativeResult<std::unique_ptr<NarrationSampleWriter>> create_work_file(const std::string& path, int channels) {
  core::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return platform_error("open", std::strerror(errno));
  SF_INFO info{};
  info.samplerate = static_cast<int>(media_exports::kNarrationSampleRate);
  info.channels = channels;
  info.format = SF_FORMAT_CAF | SF_FORMAT_FLOAT;
  Sndfile file(sf_open_fd(fd.get(), SFM_WRITE, &info, SF_TRUE));
  if (!file) return platform_error("sf_open_fd", sf_strerror(nullptr));
  fd.release();
  return std::make_unique<SndfileWriter>(std::move(file), channels);
}

}  // namespace velmora::native::linux_platform
