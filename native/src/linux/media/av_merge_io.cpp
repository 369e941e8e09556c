#include "linux/media/av_merge_io.h"

#include <fcntl.h>
#include <unistd.h>

#include "linux/media/av_stream_info.h"
#include "linux/media/fd_avio.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
}

namespace velmora::native::linux_platform::media {

using native::media::StreamKind;
using recording::JoinContainer;
using recording::MergeMediaError;

namespace {

int interrupted(void* flag) { return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0; }

constexpr int kWriteBuffer = 1 << 20;
constexpr std::int64_t kWritebackStep = 8 << 20;

}  // namespace

std::expected<FormatInput, MergeMediaError> open_merge_input(const std::string& path,
                                                             const std::atomic<bool>* cancelled) {
  av_log_set_level(AV_LOG_QUIET);
  AVFormatContext* raw = avformat_alloc_context();
  if (raw == nullptr) return std::unexpected(MergeMediaError::openFailed);
  if (cancelled != nullptr)
    raw->interrupt_callback = AVIOInterruptCB{interrupted, const_cast<std::atomic<bool>*>(cancelled)};
  // A failed open frees the context.
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return std::unexpected(MergeMediaError::openFailed);
  return FormatInput(raw);
}

std::int64_t stream_start(const AVStream* s) { return s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time; }

std::optional<std::int64_t> longest_end_micros(const AVFormatContext* input) {
  std::optional<std::int64_t> longest;
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    const AVStream* s = input->streams[i];
    if (s->duration == AV_NOPTS_VALUE || s->duration <= 0) continue;
    const std::int64_t end = av_rescale_q(stream_start(s) + s->duration, s->time_base, kMicros);
    if (!longest || end > *longest) longest = end;
  }
  if (!longest && input->duration != AV_NOPTS_VALUE && input->duration > 0) longest = input->duration;
  return longest;
}

int find_stream(const AVFormatContext* input, StreamKind kind, std::int64_t index) {
  if (index < 0) return -1;
  std::int64_t seen = 0;
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    if (stream_kind(input->streams[i]->codecpar->codec_type) != kind) continue;
    if (seen++ == index) return static_cast<int>(i);
  }
  return -1;
}

std::expected<std::unique_ptr<MergeOutput>, MergeMediaError> MergeOutput::create(JoinContainer container, int fd) {
  std::unique_ptr<MergeOutput> out(new MergeOutput);
  out->file_->fd = fd;
  if (avformat_alloc_output_context2(&out->format_, nullptr, container == JoinContainer::mp4 ? "mp4" : "ipod",
                                     nullptr) < 0 ||
      out->format_ == nullptr)
    return std::unexpected(MergeMediaError::writeFailed);
  auto* buffer = static_cast<unsigned char*>(av_malloc(kWriteBuffer));
  if (buffer == nullptr) return std::unexpected(MergeMediaError::writeFailed);
  out->io_ = avio_alloc_context(buffer, kWriteBuffer, 1, out->file_.get(), nullptr, write, seek);
  if (out->io_ == nullptr) {
    av_free(buffer);
    return std::unexpected(MergeMediaError::writeFailed);
  }
  out->format_->pb = out->io_;
  out->format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  return out;
}

int MergeOutput::write(void* opaque, std::uint8_t* data, int size) {
  auto* file = static_cast<File*>(opaque);
  const int written = write_to_fd(&file->fd, data, size);
  if (written < 0) return written;
  // Only a start: the pages go to the disk while the join reads on. A failure
  // here is no failure of the file; the caller's sync reports one.
  const off_t at = ::lseek(file->fd, 0, SEEK_CUR);
  if (at - file->written_back >= kWritebackStep) {
    ::sync_file_range(file->fd, file->written_back, at - file->written_back, SYNC_FILE_RANGE_WRITE);
    file->written_back = at;
  }
  return written;
}

std::int64_t MergeOutput::seek(void* opaque, std::int64_t offset, int whence) {
  return seek_fd(&static_cast<File*>(opaque)->fd, offset, whence);
}

MergeOutput::~MergeOutput() {
  if (format_ != nullptr) avformat_free_context(format_);
  if (io_ != nullptr) {
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
}

std::expected<void, MergeMediaError> MergeOutput::finish() {
  if (av_write_trailer(format_) < 0) return std::unexpected(MergeMediaError::writeFailed);
  avio_flush(io_);
  if (io_->error < 0) return std::unexpected(MergeMediaError::writeFailed);
  return {};
}

}  // namespace velmora::native::linux_platform::media
