/*
 * Turns a session's manifest into JSON text and back, checks it against the session folder, and
 * writes and loads it on disk. A write validates, encodes, adds the line feed, checks the size and
 * then replaces the file; a load runs the other way and validates last, so both directions end up
 * under the same manifest_is_valid_for. Decoding judges only syntax, presence and types of
 * members; what the values mean, and whether the files they name exist, is left to
 * manifest_paths_are_safe and timeline_metadata_is_valid. Completing a capture changes the
 * manifest in memory only, and a separate persist has to follow.
 */
#include "recording/session/manifest.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string_view>
#include <unordered_set>

#include "core/json_stream.h"
#include "core/try.h"
#include "core/unicode_text.h"
#include "core/unique_fd.h"
#include "core/uuid.h"
#include "recording/protocol/completed_capture.h"
#include "recording/session/session_files.h"

namespace velmora::recording::session {
namespace {

using core::json::Fields;
using core::json::Json;
using protocol::is_contained_absolute_path;

// The JSON error travels inside the session error, so a caller keeps the detail of what failed.
std::unexpected<RecordingSessionError> serialization(const core::json::JsonError& e) {
  return std::unexpected(RecordingSessionError{RecordingSessionErrorKind::serialization, 0, e});
}

// Two absent paths are equal, an absent and a present one are not. After the first test both sides
// agree, so checking `a` alone is enough before both are dereferenced.
bool optional_path_equal(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || types::same_path(*a, *b);
}

// "clip.MP4" passes, "clip.mp4.tmp" does not because only the last dot counts, and a bare ".mp4"
// is refused as a name without a stem. The length test has to come before the three characters are
// indexed. Lowering is plain ASCII, so the locale has no say.
bool has_mp4_extension(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view ext = name.substr(dot + 1);
  if (ext.size() != 3) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(ext[0]) == 'm' && lower(ext[1]) == 'p' && ext[2] == '4';
}

// Works on the text alone: "/a/b/" loses its trailing slash and gives "/a", "/a" gives "/", and a
// name without a slash gives an empty string.
std::string parent_of(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

// The one place that ties a track kind to its file in the session folder. The result refers into
// `p`, so it must not outlive it.
const std::string& track_file(const RecordingSessionPaths& p, types::CaptureTrackKind kind) {
  switch (kind) {
    case types::CaptureTrackKind::screen_video: return p.screen;
    case types::CaptureTrackKind::camera_video: return p.camera;
    case types::CaptureTrackKind::system_audio: return p.system_audio;
    case types::CaptureTrackKind::microphone_audio: return p.microphone;
    case types::CaptureTrackKind::interaction_events: return p.interaction_events;
    case types::CaptureTrackKind::sensor_data: return p.sensor_data;
  }
  // Reached only by a value outside the listed kinds; the switch has no default, so a compiler can
  // warn when a new kind is left out.
  return p.screen;
}

// A segment may be an object or an array, and the array must hold exactly four elements. Zero
// durations and sizes get through here; manifest_paths_are_safe refuses them.
core::json::Result<RecordingSegment> read_segment(const Json& value, std::string_view path) {
  static constexpr std::string_view kMembers[] = {"index", "path", "durationMs", "sizeBytes"};
  auto f = VELMORA_TRY(Fields::object_or_array(value, path, kMembers));
  VELMORA_TRY_VOID(f.array_size(4, 4));
  RecordingSegment s;
  s.index = VELMORA_TRY(f.required<std::uint32_t>("index"));
  s.path = VELMORA_TRY(f.required<std::string>("path"));
  s.duration_ms = VELMORA_TRY(f.required<std::uint64_t>("durationMs"));
  s.size_bytes = VELMORA_TRY(f.required<std::uint64_t>("sizeBytes"));
  return s;
}

// Absent and null are reported under different codes, both with the member's path. The pointer
// leads into the parsed document, so it is good only while that document lives.
core::json::Result<const Json*> required_member(const Fields& f, std::string_view key) {
  const Json* v = f.find(key);
  if (v == nullptr) return core::json::fail(core::json::JsonErrorCode::missing_member, f.member_path(key));
  if (v->is_null()) return core::json::fail(core::json::JsonErrorCode::null_member, f.member_path(key));
  return v;
}

// The first bad member ends the read, and its error is the one returned. The schema version is
// read but not compared: a manifest of another version decodes as long as its members fit, and
// manifest_is_valid_for turns it away afterwards.
core::json::Result<RecordingManifest> read_manifest(const Json& doc) {
  auto f = VELMORA_TRY(Fields::object(doc, ""));
  RecordingManifest m;
  m.schema_version = VELMORA_TRY(f.required<std::uint32_t>("schemaVersion"));
  m.revision = VELMORA_TRY(f.with_default<std::uint64_t>("revision", 0));
  m.session_id = VELMORA_TRY(f.required<std::string>("sessionId"));
  m.created_at_ms = VELMORA_TRY(f.with_default<std::int64_t>("createdAtMs", 0));
  const Json* state = VELMORA_TRY(required_member(f, "state"));
  m.state = VELMORA_TRY(types::read_phase(*state, "state"));
  const Json* target = VELMORA_TRY(required_member(f, "target"));
  m.target = VELMORA_TRY(platform::types::CaptureRequest::from_json(*target, "target"));
  const Json* settings = VELMORA_TRY(required_member(f, "settings"));
  m.settings = VELMORA_TRY(types::read_settings(*settings, "settings"));
  // Absent and null both leave the list empty; the same goes for the rejected ranges below.
  if (const Json* v = f.find("markers"); v != nullptr && !v->is_null()) m.markers = VELMORA_TRY(types::read_markers(*v, "markers"));
  if (const Json* v = f.find("rejectedRanges"); v != nullptr && !v->is_null())
    m.rejected_ranges = VELMORA_TRY(types::read_rejected_ranges(*v, "rejectedRanges"));
  const Json* segments = VELMORA_TRY(required_member(f, "segments"));
  // Has to precede the loop, which takes the size and indexes by position.
  if (!segments->is_array()) return core::json::fail(core::json::JsonErrorCode::not_an_array, "segments");
  for (std::size_t i = 0; i < segments->size(); ++i)
    m.segments.push_back(VELMORA_TRY(read_segment((*segments)[i], core::json::path_join("segments", i))));
  // Unlike the markers, a null clock is handed on to its reader; only an absent one is skipped.
  if (const Json* v = f.find("clock"); v != nullptr) m.clock = VELMORA_TRY(types::read_optional_clock(*v, "clock"));
  const Json* tracks = VELMORA_TRY(required_member(f, "tracks"));
  m.tracks = VELMORA_TRY(types::read_tracks(*tracks, "tracks"));
  const Json* deliverables = VELMORA_TRY(required_member(f, "deliverables"));
  m.deliverables = VELMORA_TRY(types::read_deliverables(*deliverables, "deliverables"));
  m.final_output = VELMORA_TRY(f.optional<std::string>("finalOutput"));
  m.camera_output = VELMORA_TRY(f.optional<std::string>("cameraOutput"));
  m.active_duration_ms = VELMORA_TRY(f.required<std::uint64_t>("activeDurationMs"));
  return m;
}

// The limit is 80 bytes and not 80 characters: forty characters of two bytes each already fill it.
bool valid_label(const std::string& label) {
  return !label.empty() && label.size() <= 80 && !core::unicode_text::has_outer_white_space(label);
}

}  // namespace

// Wall clock time, which can step backwards when the system clock is set. Use it to date things,
// not to measure how long they took.
std::int64_t now_unix_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

RecordingManifest RecordingManifest::make(std::string session_id, platform::types::CaptureRequest target,
                                          types::RecordingSettings settings) {
  RecordingManifest m;
  m.session_id = std::move(session_id);
  m.created_at_ms = now_unix_ms();
  m.target = std::move(target);
  m.settings = std::move(settings);
  return m;
}

// Both refusals come before the first assignment, so a refused capture leaves the manifest as it
// was. The segments, markers and revision are not touched; a caller that counts revisions, as
// mark_recovered does, raises the number itself.
SessionResult<void> RecordingManifest::apply_completed_capture(const types::RecordedVideoPayload& capture) {
  if (capture.session_id != session_id || capture.deliverables.empty())
    return session_error(RecordingSessionErrorKind::invalid_session_data);
  state = types::RecordingPhase::completed;
  clock = capture.clock;
  // timeline_metadata_is_valid demands that a completed manifest's active time equals the clock's
  // program duration, so the two are set together. The clamping below relies on the new value too.
  active_duration_ms = capture.clock.program_duration_ms;
  tracks = capture.tracks;
  deliverables = capture.deliverables;
  // The first deliverable is taken as the final output, so the order in the capture matters. The
  // emptiness check above makes front() legal.
  final_output = capture.deliverables.front().path;
  // Without the reset, a path from before would survive a capture that has no camera track.
  camera_output.reset();
  for (const auto& t : capture.tracks) {
    if (t.kind == types::CaptureTrackKind::camera_video) {
      camera_output = t.path;
      break;
    }
  }
  // The finished program can be shorter than the active time the retakes were
  // measured against; a range reaching past its end would make the completed
  // state invalid for ever. Clamp each range to the program and drop those left
  // shorter than a retake may be.
  std::vector<types::RecordingRejectedRange> kept;
  for (auto r : rejected_ranges) {
    // With a program of 10,000 ms, a range 9,500 to 10,400 becomes 9,500 to 10,000 and stays,
    // 9,950 to 10,400 shrinks to 50 ms and goes. A range 10,200 to 10,400 ends up with its end
    // before its start; the first comparison catches it before the unsigned subtraction could
    // wrap.
    r.end_ms = std::min(r.end_ms, active_duration_ms);
    if (r.end_ms > r.start_ms && r.end_ms - r.start_ms >= 100) kept.push_back(std::move(r));
  }
  rejected_ranges = std::move(kept);
  return {};
}

// Written out by hand because paths go through same_path and not through string equality. A new
// member of the manifest must be added here, or two manifests that differ in it will compare
// equal.
bool RecordingManifest::operator==(const RecordingManifest& o) const {
  auto same_segments = [](const std::vector<RecordingSegment>& a, const std::vector<RecordingSegment>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
      return x.index == y.index && types::same_path(x.path, y.path) && x.duration_ms == y.duration_ms &&
             x.size_bytes == y.size_bytes;
    });
  };
  auto same_tracks = [](const std::vector<types::CaptureTrackPayload>& a, const std::vector<types::CaptureTrackPayload>& b) {
    // The tracks are taken by value so that one path can be overwritten with the other. Once the
    // paths are known to match, the track's own == compares everything else.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](auto x, auto y) {
      if (!types::same_path(x.path, y.path)) return false;
      x.path = y.path;
      return x == y;
    });
  };
  return schema_version == o.schema_version && revision == o.revision && session_id == o.session_id &&
         created_at_ms == o.created_at_ms && state == o.state && target == o.target && settings == o.settings &&
         markers == o.markers && rejected_ranges == o.rejected_ranges && same_segments(segments, o.segments) &&
         clock == o.clock && same_tracks(tracks, o.tracks) && types::same_deliverables(deliverables, o.deliverables) &&
         optional_path_equal(final_output, o.final_output) && optional_path_equal(camera_output, o.camera_output) &&
         active_duration_ms == o.active_duration_ms;
}

// Absent values are not all written alike: clock and finalOutput become null, cameraOutput is left
// out. The reader takes either form for the clock. Nothing is validated here; persist_at does that
// first.
SessionResult<std::string> encode_manifest(const RecordingManifest& m) {
  core::json::JsonStream out;
  out.begin_object();
  out.key("schemaVersion").number(std::uint64_t{m.schema_version});
  // Revision 0 is left out, and the reader's default of 0 brings it back, so the round trip loses
  // nothing.
  if (m.revision != 0) out.key("revision").number(m.revision);
  out.key("sessionId").string(m.session_id);
  out.key("createdAtMs").number(std::int64_t{m.created_at_ms});
  out.key("state").string(types::phase_word(m.state));
  out.key("target").value(m.target.to_json());
  out.key("settings").value(types::to_json(m.settings));
  types::stream_markers(out.key("markers"), m.markers);
  types::stream_rejected_ranges(out.key("rejectedRanges"), m.rejected_ranges);
  out.key("segments").begin_array();
  for (const auto& s : m.segments) {
    out.begin_object().key("index").number(std::uint64_t{s.index}).key("path").string(s.path);
    out.key("durationMs").number(s.duration_ms).key("sizeBytes").number(s.size_bytes).end_object();
  }
  out.end_array();
  if (m.clock) out.key("clock").value(types::to_json(*m.clock));
  else out.key("clock").null();
  out.key("tracks").value(types::to_json(m.tracks));
  out.key("deliverables").value(types::to_json(m.deliverables));
  if (m.final_output) out.key("finalOutput").string(*m.final_output);
  else out.key("finalOutput").null();
  if (m.camera_output) out.key("cameraOutput").string(*m.camera_output);
  out.key("activeDurationMs").number(m.active_duration_ms);
  out.end_object();
  auto text = std::move(out).finish();
  if (!text) return serialization(text.error());
  return std::move(*text);
}

// Success means well-formed text with the expected members, no more. Callers that need a usable
// manifest run manifest_is_valid_for on the result, as load_snapshot does.
SessionResult<RecordingManifest> decode_manifest(std::string_view text) {
  auto doc = core::json::parse_strict(text);
  if (!doc) return serialization(doc.error());
  auto m = read_manifest(*doc);
  if (!m) return serialization(m.error());
  return std::move(*m);
}

// Looks at the text only, never at the disk. "a/../b.mp4" and "./b.mp4" are refused, "a//b.mp4"
// passes because empty parts are skipped, and the extension is judged on the last part that is not
// empty.
bool safe_relative_media_path(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  std::string_view last;
  std::size_t i = 0;
  // The bound includes path.size() so that the empty part after a trailing slash is visited as
  // well; substr accepts a start equal to the length.
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    if (part == "." || part == "..") return false;
    if (!part.empty()) last = part;
    i = j + 1;
  }
  return has_mp4_extension(last);
}

// A failed look counts as no match. The size must be exact, so a file cut short or grown since it
// was recorded fails.
bool is_regular_file_with_size(const std::string& path, std::uint64_t size) {
  auto e = look_at(path);
  return e && e->type == EntryType::regular && e->size == size;
}

bool is_valid_final_output(const std::string& path) {
  core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return false;
  // Type and size are asked of the open descriptor, so they belong to the very file that is read
  // below even if the path is renamed over meanwhile.
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 8) return false;
  char head[8];
  std::size_t got = 0;
  // A read may return fewer bytes than asked for or be interrupted by a signal, so it repeats
  // until all eight are in. End of file before that is a refusal.
  while (got < sizeof head) {
    ssize_t n = ::read(fd.get(), head + got, sizeof head - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  // An MP4 opens with a box whose first four bytes are its size and the next four its type. Only
  // this start is examined, so a true result does not promise that the rest of the file plays.
  return std::string_view(head + 4, 4) == "ftyp";
}

// Looks at the disk as well as the text, so the answer holds for the moment of the call. Empty
// lists and absent outputs pass, as a session that has just started has none of them.
bool manifest_paths_are_safe(const RecordingManifest& m, const RecordingSessionPaths& p) {
  for (const auto& s : m.segments) {
    if (!is_contained_absolute_path(s.path, p.segments_dir)) return false;
    auto e = look_at(s.path);
    if (!e || e->type != EntryType::regular) return false;
    // The recorded size only has to be non-zero here and is not compared with the file, as it is
    // for tracks and deliverables.
    if (!has_mp4_extension(types::last_component(s.path)) || s.duration_ms == 0 || s.size_bytes == 0) return false;
  }
  if (m.final_output && (!types::same_path(*m.final_output, p.recording) || !is_contained_absolute_path(*m.final_output, p.session_dir)))
    return false;
  if (m.camera_output && (!types::same_path(*m.camera_output, p.camera) || !is_contained_absolute_path(*m.camera_output, p.session_dir)))
    return false;
  for (const auto& t : m.tracks) {
    // Being inside the session folder is not enough: a track must name the file that belongs to
    // its kind, so a microphone track pointing at the screen file is refused.
    if (!types::same_path(t.path, track_file(p, t.kind)) || !is_contained_absolute_path(t.path, p.session_dir)) return false;
    if (t.duration_ms == 0 || t.size_bytes == 0 || !is_regular_file_with_size(t.path, t.size_bytes)) return false;
  }
  for (const auto& d : m.deliverables) {
    if (!types::same_path(d.path, p.recording) || !is_contained_absolute_path(d.path, p.session_dir)) return false;
    if (d.duration_ms == 0 || d.size_bytes == 0 || !is_regular_file_with_size(d.path, d.size_bytes)) return false;
  }
  return true;
}

// The list limits come first and bound the work of the checks below. The rules then split by
// state: a completed manifest must carry a consistent capture, any other must carry none of it.
bool timeline_metadata_is_valid(const RecordingManifest& m) {
  if (m.markers.size() > 2048 || m.rejected_ranges.size() > 512 || m.tracks.size() > 16 || m.deliverables.size() > 8)
    return false;
  if (m.state == types::RecordingPhase::completed) {
    if (!m.clock) return false;
    // The folder of the final output serves as the root of the capture: "/s/id/recording.mp4"
    // gives "/s/id".
    const std::string root = m.final_output ? parent_of(*m.final_output) : std::string();
    if (!protocol::validate_completed_capture(m.session_id, *m.clock, m.tracks, m.deliverables, root, false)) return false;
    const auto& c = *m.clock;
    if (c.program_duration_ms != m.active_duration_ms) return false;
    if (c.epoch_host_time_ns && *c.epoch_host_time_ns == 0) return false;
    // The program may be shorter than what was captured, but never longer.
    if (c.capture_duration_ms && *c.capture_duration_ms < c.program_duration_ms) return false;
    if (std::none_of(m.tracks.begin(), m.tracks.end(),
                     [](const auto& t) { return t.kind == types::CaptureTrackKind::screen_video; }))
      return false;
    // At least one deliverable must last exactly the active time.
    if (std::none_of(m.deliverables.begin(), m.deliverables.end(),
                     [&](const auto& d) { return d.duration_ms == m.active_duration_ms; }))
      return false;
  } else if (!m.tracks.empty() || !m.deliverables.empty() || m.clock) {
    // Clock, tracks and deliverables arrive together in apply_completed_capture, which also sets
    // the state, so finding one of them earlier means the manifest contradicts itself.
    return false;
  }
  // A set: this runs on every persist, and a list search over 2,560 ids
  // made the check quadratic.
  std::unordered_set<std::string_view> ids;
  ids.reserve(m.markers.size() + m.rejected_ranges.size());
  // Markers and ranges share the one set, so an id used for a marker cannot return on a range. The
  // views point into the manifest's own strings, which stay put during the call.
  auto fresh = [&](const std::string& id) { return core::Uuid::parse_any(id) && ids.insert(id).second; };
  for (const auto& marker : m.markers) {
    if (!fresh(marker.id)) return false;
    // A label is allowed on chapter markers only; a chapter without one is fine.
    if (marker.label && (marker.kind != types::RecordingMarkerKind::chapter || !valid_label(*marker.label))) return false;
  }
  for (const auto& r : m.rejected_ranges) {
    if (!fresh(r.id)) return false;
    // Order matters: start before end is settled first, so the unsigned difference cannot wrap.
    // 500 to 600 passes, 500 to 560 is too short, and a range may end exactly at the active time.
    // While that time is 0 no range is valid.
    if (r.start_ms >= r.end_ms || r.end_ms - r.start_ms < 100 || r.end_ms > m.active_duration_ms) return false;
  }
  return true;
}

// The two cheap comparisons stand first, so a manifest of another version or session is refused
// before a file is looked at.
bool manifest_is_valid_for(const RecordingManifest& m, const RecordingSessionPaths& p) {
  return m.schema_version == kManifestSchemaVersion && m.session_id == p.session_id && manifest_paths_are_safe(m, p) &&
         timeline_metadata_is_valid(m);
}

// An invalid or oversized manifest is refused before the disk is written, so the file already
// there stays. The size is taken after the line feed is added, to match the limit load_snapshot
// puts on the whole file.
SessionResult<void> persist_at(const RecordingSessionPaths& paths, const RecordingManifest& manifest) {
  if (!manifest_is_valid_for(manifest, paths)) return session_error(RecordingSessionErrorKind::invalid_session_data);
  std::string text = VELMORA_TRY(encode_manifest(manifest));
  text += '\n';
  if (text.size() > kMaxManifestBytes) return session_error(RecordingSessionErrorKind::invalid_session_data);
  // The temporary file sits in the same folder because a rename is atomic only within one file
  // system. The random id keeps two writers from sharing a name.
  const std::string temp = paths.session_dir + "/.manifest-" + core::Uuid::v4().to_string() + ".tmp";
  auto written = replace_file(paths.session_dir, temp, paths.manifest, text);
  if (!written) return filesystem_error(written.error());
  return {};
}

// A missing manifest comes back as ENOENT and a damaged one as invalid session data or a
// serialization error, so callers can tell the cases apart.
SessionResult<RecordingManifest> load_snapshot(const RecordingSessionPaths& paths) {
  auto entry = look_at(paths.manifest);
  if (!entry) return filesystem_error(entry.error());
  if (entry->type == EntryType::missing) return filesystem_error(ENOENT);
  if (entry->type != EntryType::regular || entry->size > kMaxManifestBytes)
    return session_error(RecordingSessionErrorKind::invalid_session_data);
  // The limit is given again because the file may have changed since its size was looked at.
  auto text = read_small_file(paths.manifest, kMaxManifestBytes);
  // EIO stands in when errno is 0, so the error never carries the code for success.
  if (!text) return filesystem_error(errno != 0 ? errno : EIO);
  RecordingManifest m = VELMORA_TRY(decode_manifest(*text));
  if (!manifest_is_valid_for(m, paths)) return session_error(RecordingSessionErrorKind::invalid_session_data);
  return m;
}

}  // namespace velmora::recording::session
