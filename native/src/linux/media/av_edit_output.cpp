#include "linux/media/av_edit_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "linux/media/fd_avio.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

namespace velmora::native::linux_platform::media {
namespace {

using protocol::NativeFailure;
using protocol::NativeResult;
using protocol::VideoEditExportError;

std::unexpected<NativeFailure> export_failed() { return std::unexpected(NativeFailure{VideoEditExportError::exportFailed}); }

// Written in batches of this size: the muxer's output is a file, never a
// stream someone reads as it grows, and its durability comes from the fsync
// before the file is moved into place.
constexpr int kIoBufferBytes = 1 << 18;

int read_fd(void* opaque, std::uint8_t* data, int size) {
  const int fd = *static_cast<int*>(opaque);
  while (true) {
    const ssize_t n = ::read(fd, data, static_cast<std::size_t>(size));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return AVERROR(errno);
    return n == 0 ? AVERROR_EOF : static_cast<int>(n);
  }
}

// The +faststart pass reads the file back while it writes it: a second open
// file description of the same file (its own offset), never a path lookup.
int open_for_read_back(AVFormatContext* s, AVIOContext** pb, const char*, int flags, AVDictionary**) {
  if ((flags & AVIO_FLAG_WRITE) != 0) return AVERROR(EPERM);
  const int write_fd = *static_cast<int*>(s->opaque);
  const std::string self = "/proc/self/fd/" + std::to_string(write_fd);
  const int fd = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return AVERROR(errno);
  auto* holder = new int(fd);
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
  *pb = buffer ? avio_alloc_context(buffer, kIoBufferBytes, 0, holder, read_fd, nullptr, seek_fd) : nullptr;
  if (*pb == nullptr) {
    av_free(buffer);
    ::close(fd);
    delete holder;
    return AVERROR(ENOMEM);
  }
  return 0;
}

int close_read_back(AVFormatContext*, AVIOContext* pb) {
  auto* holder = static_cast<int*>(pb->opaque);
  av_freep(&pb->buffer);
  avio_context_free(&pb);
  ::close(*holder);
  delete holder;
  return 0;
}

}  // namespace

NativeResult<std::unique_ptr<AvMp4Output>> AvMp4Output::create(int fd) {
  std::unique_ptr<AvMp4Output> out(new AvMp4Output);
  *out->fd_ = fd;
  if (avformat_alloc_output_context2(&out->format_, nullptr, "mp4", nullptr) < 0 || out->format_ == nullptr)
    return export_failed();
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
  if (buffer == nullptr) return export_failed();
  out->io_ = avio_alloc_context(buffer, kIoBufferBytes, 1, out->fd_.get(), nullptr, write_to_fd, seek_fd);
  if (out->io_ == nullptr) {
    av_free(buffer);
    return export_failed();
  }
  out->format_->pb = out->io_;
  out->format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  // Left to itself the muxer flushes its buffer after every packet: one
  // write call per audio frame of a few hundred bytes.
  out->format_->flush_packets = 0;
  out->format_->opaque = out->fd_.get();
  out->format_->io_open = open_for_read_back;
  out->format_->io_close2 = close_read_back;
  return out;
}

AvMp4Output::~AvMp4Output() {
  if (format_ != nullptr) avformat_free_context(format_);
  if (io_ != nullptr) {
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
}

NativeResult<void> AvMp4Output::write_header() {
  AVDictionary* options = nullptr;
  av_dict_set(&options, "movflags", "+faststart", 0);
  const int r = avformat_write_header(format_, &options);
  av_dict_free(&options);
  if (r < 0) return export_failed();
  return {};
}

NativeResult<void> AvMp4Output::write(AVPacket* packet) {
  if (av_interleaved_write_frame(format_, packet) < 0) return export_failed();
  return {};
}

NativeResult<void> AvMp4Output::finish() {
  if (av_write_trailer(format_) < 0) return export_failed();
  avio_flush(io_);
  if (io_->error < 0) return export_failed();
  return {};
}

NativeResult<CodecContext> open_video_encoder(video_edit_models::RecordingCodec codec, int width, int height, int fps,
                                              const AVFormatContext* output) {
  const bool hevc = codec == video_edit_models::RecordingCodec::hevc;
  const AVCodec* encoder = avcodec_find_encoder_by_name(hevc ? "libx265" : "libx264");
  if (encoder == nullptr) return export_failed();
  CodecContext context(avcodec_alloc_context3(encoder));
  if (!context) return export_failed();
  context->width = width;
  context->height = height;
  context->pix_fmt = AV_PIX_FMT_YUV420P;
  context->time_base = AVRational{1, fps};
  context->framerate = AVRational{fps, 1};
  context->sample_aspect_ratio = AVRational{1, 1};
  context->thread_count = EditEncoding::kEncoderThreads;
  if (hevc) context->codec_tag = MKTAG('h', 'v', 'c', '1');
  if ((output->oformat->flags & AVFMT_GLOBALHEADER) != 0) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "preset", hevc ? EditEncoding::kX265Preset : EditEncoding::kX264Preset, 0);
  av_dict_set_int(&options, "crf", EditEncoding::kCrf, 0);
  // x265 prints to standard error on its own, past av_log.
  if (hevc) av_dict_set(&options, "x265-params", "log-level=none", 0);
  const int opened = avcodec_open2(context.get(), encoder, &options);
  av_dict_free(&options);
  if (opened < 0) return export_failed();
  return context;
}

}  // namespace velmora::native::linux_platform::media
