#include "recording/linux/recovery_request.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

#include "core/unique_fd.h"

#include "core/try.h"
#include "recording/linux/helper_envelope.h"

namespace velmora::recording::linux {

using core::json::Json;

std::optional<std::string> write_recovery_request(const NativeRecoveryRequest& r) {
  Json out = Json::object();
  out["sessionId"] = r.session_id;
  out["outputDirectory"] = r.output_directory;
  out["segmentPaths"] = Json::array();
  for (const auto& path : r.segment_paths) out["segmentPaths"].push_back(path);
  out["recoverCamera"] = r.recover_camera;
  out["recoverSystemAudio"] = r.recover_system_audio;
  out["recoverMicrophone"] = r.recover_microphone;
  out["recoverInteractions"] = r.recover_interactions;
  // The writer refuses text that is not UTF-8.
  auto text = core::json::write(out);
  if (!text) return std::nullopt;
  return std::move(*text);
}

core::json::Result<NativeRecoveryPayload> read_recovery_payload(const Json& value, std::string_view path) {
  using types::RecordSource;
  auto fields = VELMORA_TRY(core::json::Fields::object(value, path));
  auto member = [&](std::string_view key) -> core::json::Result<const Json*> {
    const Json* found = fields.find(key);
    if (found == nullptr || found->is_null())
      return core::json::fail(core::json::JsonErrorCode::missing_member, fields.member_path(key));
    return found;
  };
  const Json* clock = VELMORA_TRY(member("clock"));
  const Json* tracks = VELMORA_TRY(member("tracks"));
  const Json* deliverables = VELMORA_TRY(member("deliverables"));
  NativeRecoveryPayload payload;
  payload.clock = VELMORA_TRY(types::read_clock(*clock, fields.member_path("clock")));
  payload.tracks = VELMORA_TRY(types::read_tracks(*tracks, fields.member_path("tracks"), RecordSource::event_line));
  payload.deliverables = VELMORA_TRY(
      types::read_deliverables(*deliverables, fields.member_path("deliverables"), RecordSource::event_line));
  return payload;
}

std::expected<std::optional<NativeRecoveryPayload>, RecordingProviderError> read_recovery_envelope(
    std::string_view bytes) {
  auto data = envelope_data(bytes);
  if (!data) return std::unexpected(data.error());
  if (!*data) return std::nullopt;
  auto payload = read_recovery_payload(**data, "data");
  if (!payload) return std::unexpected(RecordingProviderError::protocol);
  return std::move(*payload);
}

std::vector<std::vector<std::string>> recovery_attempts(const std::vector<std::string>& manifest_segments,
                                                        const std::vector<std::string>& store_segments) {
  std::vector<std::vector<std::string>> attempts{store_segments};
  const bool differs = manifest_segments.size() != store_segments.size() ||
                       !std::ranges::equal(manifest_segments, store_segments,
                                           [](const auto& a, const auto& b) { return types::same_path(a, b); });
  if (!manifest_segments.empty() && differs) attempts.push_back(manifest_segments);
  return attempts;
}

namespace {

bool read_at(int fd, unsigned char* into, std::size_t n, off_t at) {
  while (n > 0) {
    const ssize_t got = ::pread(fd, into, n, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    into += got;
    at += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

std::uint64_t big_endian(const unsigned char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

bool holds_no_picture(const std::string& path) {
  const core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  std::uint64_t at = 0;
  bool fragment_open = false;
  while (at < size) {
    std::array<unsigned char, 16> header{};
    if (size - at < 8) return true;  // a header cut short
    if (!read_at(fd.get(), header.data(), 8, static_cast<off_t>(at))) return false;
    const std::string type(reinterpret_cast<const char*>(header.data() + 4), 4);
    std::uint64_t length = big_endian(header.data(), 4);
    if (length == 1) {
      if (size - at < 16) return true;
      if (!read_at(fd.get(), header.data() + 8, 8, static_cast<off_t>(at + 8))) return false;
      length = big_endian(header.data() + 8, 8);
    } else if (length == 0) {
      length = size - at;
    }
    if (length < 8) return false;
    const bool whole = length <= size - at;
    // Media data after a fragment header: a picture unless cut short. Without
    // one the file is not laid out as a segment.
    if (type == "mdat") return fragment_open && !whole;
    if (type != "moof" && type != "ftyp" && type != "moov" && type != "free") return false;
    if (!whole) return true;  // the last box cut short
    fragment_open = type == "moof";
    at += length;
  }
  return true;
}

}  // namespace velmora::recording::linux
