/*
 * Describes the file at a path: lstat gives its kind and size, then AvMergeMedia gives the
 * duration and streams, which are sorted into video and audio lists.
 */
#include <sys/stat.h>

#include "linux/media/av_edit_media.h"
#include "linux/media/av_merge_media.h"

namespace velmora::native::linux_platform::media {

using video_edit_exporter::WrittenMedia;

protocol::NativeResult<WrittenMedia> AvWrittenMediaReader::read(const std::string& path) const {
  WrittenMedia out;
  struct stat st {};
  // lstat does not follow a symbolic link, so a link counts as no regular file.
  if (::lstat(path.c_str(), &st) != 0) return std::unexpected(protocol::NativeFailure{protocol::UnexpectedError{"lstat"}});
  out.regular_file = S_ISREG(st.st_mode);
  out.size_bytes = st.st_size;
  // Returned as a success with the other fields untouched; the caller must check these two first.
  if (!out.regular_file || out.size_bytes <= 0) return out;
  const auto info = AvMergeMedia().inspect(path);
  if (!info) return std::unexpected(protocol::NativeFailure{protocol::VideoEditExportError::exportFailed});
  out.duration_seconds = info->duration_seconds;
  for (const auto& stream : info->streams) {
    if (stream.kind == native::media::StreamKind::video)
      out.video.push_back({stream.codec_tag, stream.width, stream.height, stream.transform});
    else if (stream.kind == native::media::StreamKind::audio)
      out.audio_is_aac.push_back(stream.audio_format != recording::AudioFormat::other);
  }
  return out;
}

}  // namespace velmora::native::linux_platform::media
