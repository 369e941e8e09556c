/*
 * Opens segments for reading and writes the joined file through the caller's descriptor. An input
 * is first walked box by box: if its readable part ends before the file does, FFmpeg reads through
 * callbacks that stop there, otherwise it opens the path itself. Both ways consult the cancel
 * flag, which must therefore outlive the input. Output leaves FFmpeg's buffer through the write
 * and seek callbacks, and finish comes last, after the header and all packets.
 */
#include "linux/media/av_merge_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "core/mp4_box_header.h"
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

// A nonzero answer makes libavformat abandon the operation it is in.
int interrupted(void* flag) { return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0; }

constexpr int kWriteBuffer = 1 << 20;
constexpr std::int64_t kWritebackStep = 8 << 20;

}  // namespace

// The state behind the read and seek callbacks. The position lives here because pread leaves the
// descriptor's own offset alone.
struct MergeInput::Bounded {
  int fd = -1;
  std::int64_t end = 0;  // bytes past it are never read
  std::int64_t at = 0;
  const std::atomic<bool>* cancelled = nullptr;
};

void MergeInput::BoundedCloser::operator()(Bounded* b) const {
  if (b->fd >= 0) ::close(b->fd);
  delete b;
}

// The buffer is freed through the context, since libavformat may have replaced the one first
// handed over, and avio_context_free does not free it.
void MergeInput::IoFreer::operator()(AVIOContext* io) const {
  av_freep(&io->buffer);
  avio_context_free(&io);
}

namespace {

constexpr int kReadBuffer = 1 << 16;


int read_bounded(void* opaque, std::uint8_t* data, int size) {
  auto* b = static_cast<MergeInput::Bounded*>(opaque);
  if (b->cancelled != nullptr && b->cancelled->load()) return AVERROR_EXIT;
  const std::int64_t left = b->end - b->at;
  if (left <= 0) return AVERROR_EOF;
  // The last read is cut at the limit: with end 100000 and at 65536, a request for 65536 bytes
  // asks for 34464.
  const auto want = static_cast<std::size_t>(std::min<std::int64_t>(left, size));
  for (;;) {
    const ssize_t got = ::pread(b->fd, data, want, b->at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return AVERROR(errno);
    if (got == 0) return AVERROR_EOF;
    b->at += got;
    return static_cast<int>(got);
  }
}

std::int64_t seek_bounded(void* opaque, std::int64_t offset, int whence) {
  auto* b = static_cast<MergeInput::Bounded*>(opaque);
  // AVSEEK_FORCE is a flag added to whence and is masked out first. A position past the end is
  // accepted; the next read then reports end of file.
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return b->end;
    case SEEK_SET: break;
    case SEEK_CUR: offset += b->at; break;
    case SEEK_END: offset += b->end; break;
    default: return AVERROR(EINVAL);
  }
  if (offset < 0) return AVERROR(EINVAL);
  b->at = offset;
  return offset;
}

}  // namespace

// Example with a size of 1000: `ftyp` and `moov` end at 300, a `moof` at 400, and the next `mdat`
// claims 900 bytes of the remaining 600. The walk breaks there and returns 300, leaving out the
// `moof` too.
std::int64_t whole_boxes_end(int fd, std::int64_t size) {
  std::int64_t at = 0;
  std::int64_t whole = 0;         // the end of what can be read
  bool fragment_open = false;     // a whole `moof` waits for its `mdat`
  while (at < size) {
    const core::Mp4BoxHeader box =
        core::read_mp4_box_header(fd, static_cast<std::uint64_t>(at), static_cast<std::uint64_t>(size));
    if (box.read != core::Mp4BoxRead::box) break;
    const std::uint64_t length = box.length;
    const std::string& type = box.type;
    // A length shorter than its own header is malformed, and a zero would keep the walk in place
    // forever.
    if (length < static_cast<std::uint64_t>(box.header_bytes)) break;
    // Compared with what is left rather than added to `at`, so a huge length cannot overflow.
    if (length > static_cast<std::uint64_t>(size - at)) break;
    at += static_cast<std::int64_t>(length);
    if (type == "moof") {
      fragment_open = true;
    } else if (type == "mdat" || !fragment_open) {
      fragment_open = false;
      whole = at;
    }
  }
  return at == size && !fragment_open ? size : whole;
}

std::expected<MergeInput, MergeMediaError> open_merge_input(const std::string& path,
                                                            const std::atomic<bool>* cancelled) {
  av_log_set_level(AV_LOG_QUIET);
  MergeInput input;
  std::unique_ptr<MergeInput::Bounded, MergeInput::BoundedCloser> file(new MergeInput::Bounded);
  file->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file->fd < 0) return std::unexpected(MergeMediaError::openFailed);
  struct stat st{};
  if (::fstat(file->fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::unexpected(MergeMediaError::openFailed);
  file->end = whole_boxes_end(file->fd, st.st_size);
  file->cancelled = cancelled;

  AVFormatContext* raw = avformat_alloc_context();
  if (raw == nullptr) return std::unexpected(MergeMediaError::openFailed);
  // Set before the open, so that opening by path can be interrupted too.
  if (cancelled != nullptr)
    raw->interrupt_callback = AVIOInterruptCB{interrupted, const_cast<std::atomic<bool>*>(cancelled)};
  if (file->end < st.st_size) {
    auto* buffer = static_cast<unsigned char*>(av_malloc(kReadBuffer));
    AVIOContext* io =
        buffer == nullptr ? nullptr : avio_alloc_context(buffer, kReadBuffer, 0, file.get(), read_bounded, nullptr, seek_bounded);
    if (io == nullptr) {
      av_free(buffer);
      avformat_free_context(raw);
      return std::unexpected(MergeMediaError::openFailed);
    }
    input.io_.reset(io);
    // The callbacks hold the address of the heap object, which stays the same when the MergeInput
    // is moved.
    input.file_ = std::move(file);
    raw->pb = io;
    // With this flag, closing the input leaves the I/O context to io_.
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
  } else {
    // The descriptor served only the walk; libavformat opens the path with its own.
    file.reset();
  }
  // A failed open frees the context.
  if (avformat_open_input(&raw, input.io_ ? nullptr : path.c_str(), nullptr, nullptr) < 0)
    return std::unexpected(MergeMediaError::openFailed);
  input.format_.reset(raw);
  return input;
}

std::int64_t stream_start(const AVStream* s) { return s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time; }

std::optional<std::int64_t> longest_end_micros(const AVFormatContext* input) {
  std::optional<std::int64_t> longest;
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    const AVStream* s = input->streams[i];
    if (s->duration == AV_NOPTS_VALUE || s->duration <= 0) continue;
    // A late start counts: start 1000 plus duration 90000 at 1/30000 ends at 3033333 microseconds.
    const std::int64_t end = av_rescale_q(stream_start(s) + s->duration, s->time_base, kMicros);
    if (!longest || end > *longest) longest = end;
  }
  // The container's duration is already in microseconds and serves only when no stream states one.
  if (!longest && input->duration != AV_NOPTS_VALUE && input->duration > 0) longest = input->duration;
  return longest;
}

int find_stream(const AVFormatContext* input, StreamKind kind, std::int64_t index) {
  if (index < 0) return -1;
  std::int64_t seen = 0;
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    if (stream_kind(input->streams[i]->codecpar->codec_type) != kind) continue;
    // Counts within one kind: among video, audio, audio, the audio stream with index 1 is
    // container stream 2.
    if (seen++ == index) return static_cast<int>(i);
  }
  return -1;
}

std::expected<std::unique_ptr<MergeOutput>, MergeMediaError> MergeOutput::create(JoinContainer container, int fd) {
  // Held from the start, so a failing return below frees whatever part has been built.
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
  // With 1 MiB writes the first request comes at 8 MiB and covers everything before it. After a
  // seek back, or a failed lseek, the difference is small or negative and nothing is requested.
  if (at - file->written_back >= kWritebackStep) {
    ::sync_file_range(file->fd, file->written_back, at - file->written_back, SYNC_FILE_RANGE_WRITE);
    file->written_back = at;
  }
  return written;
}

std::int64_t MergeOutput::seek(void* opaque, std::int64_t offset, int whence) {
  return seek_fd(&static_cast<File*>(opaque)->fd, offset, whence);
}

// Frees memory only: nothing is flushed and the descriptor stays open. The format context does not
// own its custom I/O, which is released separately.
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
  // avio_flush returns nothing, so a failed write shows only in the context's error field.
  if (io_->error < 0) return std::unexpected(MergeMediaError::writeFailed);
  return {};
}

}  // namespace velmora::native::linux_platform::media
