/*
 * Writes, reads, replays and compacts a journal in which each line is a full snapshot of the
 * changing part of a manifest. encode_event_line makes the line and append_encoded_event stores
 * it; load_event_journal reads the complete lines back and replay_event_journal lays them over the
 * stored manifest. As a snapshot is complete, replay replaces fields and never merges them.
 * Loading and compacting both yield the journal length, which is the position the next append must
 * be given.
 */
#include "recording/session/event_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <limits>

#include "core/json_stream.h"
#include "core/path_components.h"
#include "core/try.h"
#include "core/unique_fd.h"
#include "core/uuid.h"
#include "recording/protocol/completed_capture.h"
#include "recording/session/session_files.h"

namespace velmora::recording::session {
namespace {

using core::json::Fields;
using core::json::Json;

RecordingSessionError invalid() { return RecordingSessionError::of(RecordingSessionErrorKind::invalid_session_data); }

// Applied on loading and again on replay, because replay also takes entries that did not come from
// load_event_journal.
bool valid_journal_segment(const JournalSegment& s) {
  return safe_relative_media_path(s.relative_path) && s.duration_ms > 0 && s.size_bytes > 0;
}

// The path of `path` below `folder`, by whole components, or nullopt.
std::optional<std::string> relative_to(std::string_view path, std::string_view folder) {
  if (!protocol::is_contained_absolute_path(path, folder)) return std::nullopt;
  const auto parts = core::path_components(path).names;
  const auto base = core::path_components(folder).names;
  std::string out;
  // Containment was checked above, so the folder's components are a prefix of the path's and can
  // be skipped by count: "/s/segments/a/b.mp4" below "/s/segments" starts at 2 and gives
  // "a/b.mp4".
  for (std::size_t i = base.size(); i < parts.size(); ++i) {
    if (!out.empty()) out += '/';
    out += parts[i];
  }
  return out;
}

// Takes a segment as an object or as an array of exactly four values. The order of kMembers gives
// the array positions, so it is part of the format and must not change.
core::json::Result<JournalSegment> read_journal_segment(const Json& v, std::string_view path) {
  static constexpr std::string_view kMembers[] = {"index", "relativePath", "durationMs", "sizeBytes"};
  auto f = VELMORA_TRY(Fields::object_or_array(v, path, kMembers));
  VELMORA_TRY_VOID(f.array_size(4, 4));
  JournalSegment s;
  s.index = VELMORA_TRY(f.required<std::uint32_t>("index"));
  s.relative_path = VELMORA_TRY(f.required<std::string>("relativePath"));
  s.duration_ms = VELMORA_TRY(f.required<std::uint64_t>("durationMs"));
  s.size_bytes = VELMORA_TRY(f.required<std::uint64_t>("sizeBytes"));
  return s;
}

// Only an absent member fails here; a null is handed on, and the reader of that member decides
// about it.
core::json::Result<const Json*> need(const Fields& f, std::string_view key) {
  const Json* v = f.find(key);
  if (v == nullptr) return core::json::fail(core::json::JsonErrorCode::missing_member, f.member_path(key));
  return v;
}

core::json::Result<RecordingSessionSnapshot> read_session_snapshot(const Json& v) {
  auto f = VELMORA_TRY(Fields::object(v, "event.snapshot"));
  RecordingSessionSnapshot s;
  s.session_id = VELMORA_TRY(f.required<std::string>("sessionId"));
  const Json* state = VELMORA_TRY(need(f, "state"));
  s.state = VELMORA_TRY(types::read_phase(*state, "state"));
  const Json* markers = VELMORA_TRY(need(f, "markers"));
  s.markers = VELMORA_TRY(types::read_markers(*markers, "markers"));
  const Json* ranges = VELMORA_TRY(need(f, "rejectedRanges"));
  s.rejected_ranges = VELMORA_TRY(types::read_rejected_ranges(*ranges, "rejectedRanges"));
  const Json* segments = VELMORA_TRY(need(f, "segments"));
  if (!segments->is_array()) return core::json::fail(core::json::JsonErrorCode::not_an_array, "segments");
  for (std::size_t i = 0; i < segments->size(); ++i)
    s.segments.push_back(VELMORA_TRY(read_journal_segment((*segments)[i], core::json::path_join("segments", i))));
  // The one member that may be absent, which leaves the clock empty. The encoder writes an
  // explicit null when there is none.
  if (const Json* clock = f.find("clock"); clock != nullptr) s.clock = VELMORA_TRY(types::read_optional_clock(*clock, "clock"));
  const Json* tracks = VELMORA_TRY(need(f, "tracks"));
  s.tracks = VELMORA_TRY(types::read_tracks(*tracks, "tracks", types::RecordSource::journal_line));
  const Json* deliverables = VELMORA_TRY(need(f, "deliverables"));
  s.deliverables = VELMORA_TRY(types::read_deliverables(*deliverables, "deliverables", types::RecordSource::journal_line));
  s.has_final_output = VELMORA_TRY(f.required<bool>("hasFinalOutput"));
  s.has_camera_output = VELMORA_TRY(f.required<bool>("hasCameraOutput"));
  s.active_duration_ms = VELMORA_TRY(f.required<std::uint64_t>("activeDurationMs"));
  return s;
}

// Checks shape and types only. Whether the version, revision and time are acceptable is left to
// load_event_journal, which also turns any error from here into invalid_session_data.
core::json::Result<SessionEventEnvelope> read_envelope(std::string_view line) {
  auto doc = VELMORA_TRY(core::json::parse_strict(line));
  auto f = VELMORA_TRY(Fields::object(doc, ""));
  SessionEventEnvelope e;
  e.schema_version = VELMORA_TRY(f.required<std::uint16_t>("schemaVersion"));
  e.revision = VELMORA_TRY(f.required<std::uint64_t>("revision"));
  e.occurred_at_ms = VELMORA_TRY(f.required<std::int64_t>("occurredAtMs"));
  const Json* event = VELMORA_TRY(need(f, "event"));
  auto ef = VELMORA_TRY(Fields::object(*event, "event"));
  const std::string kind = VELMORA_TRY(ef.required<std::string>("kind"));
  if (kind != "snapshot") return core::json::fail(core::json::JsonErrorCode::invalid_value, "event.kind");
  const Json* snapshot = VELMORA_TRY(need(ef, "snapshot"));
  e.snapshot = VELMORA_TRY(read_session_snapshot(*snapshot));
  return e;
}

std::string join(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

}  // namespace

// Revision 0 is refused because loading and replay reject it: such a line would make the whole
// journal unreadable.
SessionResult<std::string> encode_event_line(const RecordingSessionPaths& paths, const RecordingManifest& m) {
  if (!manifest_is_valid_for(m, paths) || m.revision == 0) return std::unexpected(invalid());
  core::json::JsonStream out;
  out.begin_object();
  out.key("schemaVersion").number(std::uint64_t{1});
  out.key("revision").number(m.revision);
  out.key("occurredAtMs").number(std::int64_t{now_unix_ms()});
  out.key("event").begin_object().key("kind").string("snapshot").key("snapshot").begin_object();
  out.key("sessionId").string(m.session_id);
  out.key("state").string(types::phase_word(m.state));
  types::stream_markers(out.key("markers"), m.markers);
  types::stream_rejected_ranges(out.key("rejectedRanges"), m.rejected_ranges);
  out.key("segments").begin_array();
  for (const auto& s : m.segments) {
    auto relative = relative_to(s.path, paths.segments_dir);
    // Segment paths are stored relative to the segments folder, and replay puts the folder of the
    // given session back in front. A segment outside it cannot be expressed, so the line is
    // refused.
    if (!relative || !safe_relative_media_path(*relative)) return std::unexpected(invalid());
    out.begin_object().key("index").number(std::uint64_t{s.index}).key("relativePath").string(*relative);
    out.key("durationMs").number(s.duration_ms).key("sizeBytes").number(s.size_bytes).end_object();
  }
  out.end_array();
  if (m.clock) out.key("clock").value(types::to_json(*m.clock));
  else out.key("clock").null();
  out.key("tracks").value(types::to_json(m.tracks));
  out.key("deliverables").value(types::to_json(m.deliverables));
  // For both outputs only their presence is recorded; replay takes the paths from paths.recording
  // and paths.camera.
  out.key("hasFinalOutput").boolean(m.final_output.has_value());
  out.key("hasCameraOutput").boolean(m.camera_output.has_value());
  out.key("activeDurationMs").number(m.active_duration_ms);
  out.end_object().end_object().end_object();
  auto text = std::move(out).finish();
  if (!text) return std::unexpected(RecordingSessionError{RecordingSessionErrorKind::serialization, 0, text.error()});
  // Measured before the line feed is added, as the limit does not count it and loading measures
  // lines the same way.
  if (text->size() > kMaxJournalLineBytes) return std::unexpected(invalid());
  *text += '\n';
  return std::move(*text);
}

SessionResult<void> append_encoded_event(const RecordingSessionPaths& paths, std::string_view line,
                                         std::uint64_t expected_length) {
  // The extra byte is the line feed. A line without one would be taken for the tail of a cut
  // append and ignored on loading.
  if (line.empty() || line.size() > kMaxJournalLineBytes + 1 || line.back() != '\n') return std::unexpected(invalid());
  auto entry = look_at(paths.events);
  if (!entry) return filesystem_error(entry.error());
  if (entry->type != EntryType::missing && entry->type != EntryType::regular) return std::unexpected(invalid());
  // Written as a subtraction so that it cannot overflow; the first test keeps the difference from
  // going below zero. With an expected length of 67,108,000, 864 bytes remain and a line of 865 is
  // refused.
  if (expected_length > kMaxJournalBytes || line.size() > kMaxJournalBytes - expected_length)
    return std::unexpected(invalid());

  auto& fs = SessionFileSystem::current();
  // O_NOFOLLOW covers a symbolic link put in place after the look above. O_APPEND writes at the
  // current end, so the line lands at expected_length once any tail has been cut.
  core::UniqueFd fd(fs.open(paths.events.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, kFileMode));
  if (!fd) return filesystem_error();
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return filesystem_error();
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // A file shorter than expected has lost lines that were already counted, so nothing is added to
  // it. This also means that a journal just created here, with size 0, is accepted only for an
  // expected length of 0.
  if (size < expected_length || size > kMaxJournalBytes) return std::unexpected(invalid());
  if (size > expected_length) {
    // The tail of an append that was cut short: cut it before adding to the end.
    if (fs.ftruncate(fd.get(), static_cast<off_t>(expected_length)) != 0 || !full_sync(fd.get())) return filesystem_error();
  }
  if (!write_all(fd.get(), line) || !full_sync(fd.get())) return filesystem_error();
  if (::fstat(fd.get(), &st) != 0) return filesystem_error();
  // The end must be exact: 500 bytes plus a line of 120 must give 620. Bytes added by another
  // writer in the meantime show up here too.
  if (static_cast<std::uint64_t>(st.st_size) != expected_length + line.size()) {
    // "recording event journal append was incomplete"
    return filesystem_error(EIO);
  }
  // Syncing the file does not cover its directory entry, which may be new if the open above
  // created it.
  if (!sync_folder(paths.session_dir)) return filesystem_error();
  return {};
}

SessionResult<LoadedEventJournal> load_event_journal(const RecordingSessionPaths& paths) {
  auto entry = look_at(paths.events);
  if (!entry) return filesystem_error(entry.error());
  // No journal is a normal state: no entries and length 0, so the current manifest is the stored
  // one alone.
  if (entry->type == EntryType::missing) return LoadedEventJournal{};
  if (entry->type != EntryType::regular || entry->size > kMaxJournalBytes) return std::unexpected(invalid());
  auto text = read_small_file(paths.events, kMaxJournalBytes);
  if (!text) return filesystem_error(errno != 0 ? errno : EIO);

  LoadedEventJournal journal;
  const auto last_feed = text->rfind('\n');
  // Bytes after the last line feed belong to no complete line and are left out. In a file of 500
  // bytes with its last feed at offset 379 the length is 380, and the next append given that
  // length cuts the other 120 away.
  journal.length = last_feed == std::string::npos ? 0 : last_feed + 1;
  // An append cut short leaves less than one line, so a longer tail is not such a remnant and the
  // journal is refused.
  if (text->size() - journal.length > kMaxJournalLineBytes) return std::unexpected(invalid());

  std::size_t i = 0;
  std::optional<std::uint64_t> previous;
  while (i < journal.length) {
    // Always finds a feed, because i is below the length and the last byte counted in the length
    // is one.
    const std::size_t feed = text->find('\n', i);
    std::string_view line(text->data() + i, feed - i);
    i = feed + 1;
    if (line.empty()) continue;
    if (line.size() > kMaxJournalLineBytes) return std::unexpected(invalid());
    auto envelope = read_envelope(line);
    // Only the unfinished tail is forgiven. A complete line that cannot be read fails the whole
    // load, since skipping it would silently lose a state.
    if (!envelope) return std::unexpected(invalid());
    if (envelope->schema_version != 1 || envelope->revision == 0 || envelope->occurred_at_ms <= 0)
      return std::unexpected(invalid());
    // Revisions must rise but may have gaps: 3 then 5 passes, 5 then 5 does not.
    if (previous && envelope->revision <= *previous) return std::unexpected(invalid());
    if (envelope->snapshot.session_id != paths.session_id) return std::unexpected(invalid());
    for (const auto& s : envelope->snapshot.segments) {
      if (!valid_journal_segment(s)) return std::unexpected(invalid());
    }
    previous = envelope->revision;
    journal.entries.push_back(std::move(*envelope));
  }
  return journal;
}

// Works on its own copy of the base and returns the newest state. With a base at revision 7 and
// entries 6, 7 and 8, the first is skipped, the second must match the base and the third becomes
// the result.
SessionResult<RecordingManifest> replay_event_journal(RecordingManifest current,
                                                      const std::vector<SessionEventEnvelope>& entries,
                                                      const RecordingSessionPaths& paths) {
  for (const auto& e : entries) {
    const auto& s = e.snapshot;
    if (s.session_id != paths.session_id || e.revision == 0) return std::unexpected(invalid());
    for (const auto& seg : s.segments) {
      if (!valid_journal_segment(seg)) return std::unexpected(invalid());
    }
    if (e.revision < current.revision) continue;  // already contained in the checkpoint
    // Starting from the current manifest keeps the fields that a snapshot does not carry.
    RecordingManifest candidate = current;
    candidate.revision = e.revision;
    candidate.state = s.state;
    candidate.markers = s.markers;
    candidate.rejected_ranges = s.rejected_ranges;
    candidate.clock = s.clock;
    candidate.tracks = s.tracks;
    candidate.deliverables = s.deliverables;
    candidate.active_duration_ms = s.active_duration_ms;
    candidate.segments.clear();
    for (const auto& seg : s.segments)
      candidate.segments.push_back({seg.index, join(paths.segments_dir, seg.relative_path), seg.duration_ms, seg.size_bytes});
    candidate.final_output = s.has_final_output ? std::optional<std::string>(paths.recording) : std::nullopt;
    candidate.camera_output = s.has_camera_output ? std::optional<std::string>(paths.camera) : std::nullopt;
    if (!manifest_is_valid_for(candidate, paths)) return std::unexpected(invalid());
    // The same revision occurs when the manifest was replaced after its line was appended, or
    // after a compaction. Both must then describe the same state; a difference means that one of
    // them is wrong, and there is no telling which.
    if (candidate.revision == current.revision) {
      if (!(candidate == current)) return std::unexpected(invalid());
      continue;
    }
    current = std::move(candidate);
  }
  return current;
}

SessionResult<std::uint64_t> checkpoint_event_journal(const RecordingSessionPaths& paths, const RecordingManifest& m) {
  RecordingManifest stored = VELMORA_TRY(load_snapshot(paths));
  // Compaction throws the older lines away. If manifest.json were behind the journal, those lines
  // could be the only record of a newer state, so anything but equality is a conflict.
  if (!(stored == m)) return session_error(RecordingSessionErrorKind::revision_conflict);
  std::string line = VELMORA_TRY(encode_event_line(paths, m));
  auto entry = look_at(paths.events);
  if (!entry) return filesystem_error(entry.error());
  // Compaction only rewrites a journal that exists; it does not start one.
  if (entry->type == EntryType::missing) return filesystem_error(ENOENT);
  if (entry->type != EntryType::regular) return std::unexpected(invalid());
  // The fresh UUID keeps a temporary file left by an earlier attempt from getting in the way.
  const std::string temp = paths.session_dir + "/.events-" + core::Uuid::v4().to_string() + ".tmp";
  auto written = replace_file(paths.session_dir, temp, paths.events, line);
  if (!written) return filesystem_error(written.error());
  // The file now holds just this line, so its size is the expected length for the next append.
  return line.size();
}

// Only reads: the replayed state is returned and manifest.json stays as it is, even when the
// journal is ahead of it.
SessionResult<RecordingManifest> load_current_manifest(const RecordingSessionPaths& paths) {
  RecordingManifest base = VELMORA_TRY(load_snapshot(paths));
  LoadedEventJournal journal = VELMORA_TRY(load_event_journal(paths));
  return replay_event_journal(std::move(base), journal.entries, paths);
}

}  // namespace velmora::recording::session
