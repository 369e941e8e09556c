#include "media_exports/narration_cache_key.h"

#include <fcntl.h>
#include <nettle/sha2.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <vector>

#include "core/huge_page_buffer.h"
#include "core/json.h"
#include "core/log.h"
#include "core/unique_fd.h"
#include "media_exports/narration_muted_spans.h"

namespace velmora::native::media_exports {

using protocol::NativeFailure;
using protocol::NativeResult;
using protocol::UnexpectedError;
using video_edit_models::VideoEditAudioTrackDTO;
using video_edit_models::VideoEditProjectDTO;

std::string narration_key_settings(const VideoEditProjectDTO& project) {
  std::string out = "null";
  if (project.narration_audio) {
    // A strength that cannot be written never passes validation; null keeps the
    // key defined all the same.
    out = core::json::write(project.narration_audio->to_json()).value_or("null");
  }
  for (const MutedSpan& s : microphone_muted_spans(project)) {
    out += "muted:" + std::to_string(s.start_ms) + "-" + std::to_string(s.end_ms) + ";";
  }
  std::vector<VideoEditAudioTrackDTO> tracks = project.source.audio_tracks;
  std::ranges::stable_sort(tracks, {}, &VideoEditAudioTrackDTO::source_track_index);
  for (const auto& t : tracks) {
    out += std::to_string(t.source_track_index) + ":" + std::string(video_edit_models::text_of(t.role)) + ";";
  }
  return out;
}

namespace blocking {

namespace {

std::unexpected<NativeFailure> read_failed(const char* call, int error) {
  core::log::line("narration-key-read-failed", {{"call", call}, {"error", std::strerror(error)}});
  return std::unexpected(NativeFailure{UnexpectedError{std::string(call) + ": " + std::strerror(error)}});
}

}  // namespace

NativeResult<std::string> narration_cache_key(const std::string& recording, const VideoEditProjectDTO& project) {
  // Nettle rather than OpenSSL: both hash with the SHA extensions, but
  // libcrypto's 21,000 relocations would cost a cache hit more than reading
  // a long recording.
  sha256_ctx ctx;
  sha256_init(&ctx);
  const core::UniqueFd fd(::open(recording.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return read_failed("open", errno);
  // A fresh megabyte would cost a page fault every 4 KiB before the first
  // byte is hashed.
  auto chunk = core::HugePageBuffer::allocate(std::size_t{1} << 20);
  if (!chunk) return std::unexpected(NativeFailure{UnexpectedError{"mmap"}});
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  while (true) {
    const ssize_t n = ::read(fd.get(), chunk->data(), chunk->size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return read_failed("read", errno);
    if (n == 0) break;
    sha256_update(&ctx, static_cast<std::size_t>(n), chunk->data());
  }
  const std::string settings = narration_key_settings(project);
  sha256_update(&ctx, settings.size(), reinterpret_cast<const std::uint8_t*>(settings.data()));
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&ctx, sizeof digest, digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (const std::uint8_t byte : digest) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0x0f];
  }
  return hex;
}

}  // namespace blocking
}  // namespace velmora::native::media_exports
