/*
 * Turns a recovery request into JSON text and the helper's reply back into typed records, and
 * picks which segment lists are worth trying. Reading runs in layers: read_recovery_envelope
 * unwraps the envelope, hands its data to read_recovery_payload and folds an error found there
 * into one protocol error. holds_no_picture stands apart from the JSON work and judges a segment
 * from its size and box headers. No state is kept between calls.
 */
#include "recording/linux/recovery_request.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

#include "core/mp4_box_header.h"
#include "core/unique_fd.h"

#include "core/try.h"
#include "platform/linux/helper_envelope.h"

namespace velmora::recording::linux {

using core::json::Json;

std::optional<std::string> write_recovery_request(const NativeRecoveryRequest& r) {
  Json out = Json::object();
  out["sessionId"] = r.session_id;
  out["outputDirectory"] = r.output_directory;
  // Set before the loop so that an empty list is still written, as an empty array.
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
  // Absent and null members fail alike, so the pointers below can be dereferenced without a check.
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
  auto data = platform::linux::envelope_data(bytes);
  if (!data) return std::unexpected(data.error());
  if (!*data) return std::nullopt;
  auto payload = read_recovery_payload(**data, "data");
  if (!payload) return std::unexpected(RecordingProviderError::protocol);
  return std::move(*payload);
}

std::vector<std::vector<std::string>> recovery_attempts(const std::vector<std::string>& manifest_segments,
                                                        const std::vector<std::string>& store_segments) {
  // An empty store list still counts as an attempt, so the result has one or two entries.
  std::vector<std::vector<std::string>> attempts{store_segments};
  const bool differs = manifest_segments.size() != store_segments.size() ||
                       !std::ranges::equal(manifest_segments, store_segments,
                                           [](const auto& a, const auto& b) { return types::same_path(a, b); });
  if (!manifest_segments.empty() && differs) attempts.push_back(manifest_segments);
  return attempts;
}

bool holds_no_picture(const std::string& path) {
  // With O_NOFOLLOW a symbolic link as the last component fails to open and answers false.
  const core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  std::uint64_t at = 0;
  bool fragment_open = false;
  while (at < size) {
    const core::Mp4BoxHeader box = core::read_mp4_box_header(fd.get(), at, size);
    if (box.read == core::Mp4BoxRead::cut_short) return true;  // a header cut short
    if (box.read == core::Mp4BoxRead::unreadable) return false;
    const std::string& type = box.type;
    const std::uint64_t length = box.length;
    // A length of zero would leave `at` in place and the loop would never end.
    if (length < 8) return false;
    // Subtracting cannot wrap because at < size, whereas at + length could. With ftyp 24, moov 600
    // and moof 100, an mdat of 5000 starts at 724: in a 3000-byte file only 2276 bytes remain, so
    // it is cut short and the answer is true; in a 6000-byte file it is whole and the answer is
    // false.
    const bool whole = length <= size - at;
    // Media data after a fragment header: a picture unless cut short. Without
    // one the file is not laid out as a segment.
    if (type == "mdat") return fragment_open && !whole;
    if (type != "moof" && type != "ftyp" && type != "moov" && type != "free") return false;
    if (!whole) return true;  // the last box cut short
    // Only the box directly before an mdat counts; a free box in between clears the flag.
    fragment_open = type == "moof";
    at += length;
  }
  // Reached by an empty file too, and by one that ends right after a whole moof.
  return true;
}

}  // namespace velmora::recording::linux
