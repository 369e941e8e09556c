/*
 * Hands out numbered segment file names in a session folder and keeps the list of finished
 * segments in step with a manifest on disk. create() checks the folder and makes "segments";
 * allocate_next_segment() gives a name, a writer outside the store makes the file, and finalize()
 * checks that file, adds it to the list and rewrites the whole manifest from the list. One mutex
 * covers the counter, the list and the manifest write.
 */
#include "recording/segment_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <span>

#include "core/atomic_write.h"
#include "core/path_components.h"
#include "core/try.h"
#include "core/uuid.h"

namespace velmora::native::recording {

using core::json::Fields;
using core::json::Json;
using core::json::Result;
namespace fs = std::filesystem;

namespace {

enum class Entry { missing, directory, regular, other, unreadable };

// Only ENOENT counts as missing. Another lstat failure, such as EACCES on a parent folder, gives
// unreadable, which the callers refuse both as a free name and as a usable entry.
Entry entry_at(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? Entry::missing : Entry::unreadable;
  if (S_ISDIR(st.st_mode)) return Entry::directory;
  if (S_ISREG(st.st_mode)) return Entry::regular;
  return Entry::other;  // a link among them: lstat does not follow it
}

// "segments" is made with mkdir rather than created recursively: its parent is
// the checked session folder, and an existing entry must be a real folder, not
// a link that would send the segment files elsewhere.
bool make_segments_directory(const fs::path& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  // errno is tested first because entry_at() calls lstat, which may overwrite it. A folder that
  // already exists keeps its mode; 0700 is for a new one.
  return errno == EEXIST && entry_at(path) == Entry::directory;
}

}  // namespace

std::string_view word(RecordingSegmentStoreError error) {
  switch (error) {
    case RecordingSegmentStoreError::invalidSessionDirectory: return "invalidSessionDirectory";
    case RecordingSegmentStoreError::segmentAlreadyFinalized: return "segmentAlreadyFinalized";
    case RecordingSegmentStoreError::invalidMedia: return "invalidMedia";
    case RecordingSegmentStoreError::outputAlreadyExists: return "outputAlreadyExists";
    case RecordingSegmentStoreError::filesystem: return "filesystem";
  }
  // Reached by a value outside the enum, such as one cast from an integer.
  return "filesystem";
}

std::string segment_file_name(std::int64_t index) {
  // A 64-bit index takes at most 20 characters with its sign, so the name needs no more than 33
  // bytes with its terminator. The width is a minimum: 7 gives segment-0007.mp4 and 12345 gives
  // segment-12345.mp4.
  char name[40];
  std::snprintf(name, sizeof name, "segment-%04lld.mp4", static_cast<long long>(index));
  return name;
}

Json NativeRecordingSegment::to_json() const {
  Json j = Json::object();
  j["index"] = index;
  j["path"] = path;
  j["durationMs"] = duration_ms;
  j["sizeBytes"] = size_bytes;
  return j;
}

// The path parameter goes to Fields::object; the segment's own path comes from the "path" key. No
// range is checked here, so a caller cannot assume the positive duration and size that finalize()
// demands.
Result<NativeRecordingSegment> NativeRecordingSegment::from_json(const Json& value, std::string_view path) {
  const Fields f = VELMORA_TRY(Fields::object(value, path));
  NativeRecordingSegment s;
  s.index = VELMORA_TRY(f.required<std::int64_t>("index"));
  s.path = VELMORA_TRY(f.required<std::string>("path"));
  s.duration_ms = VELMORA_TRY(f.required<std::int64_t>("durationMs"));
  s.size_bytes = VELMORA_TRY(f.required<std::int64_t>("sizeBytes"));
  return s;
}

Json NativeRecordingManifest::to_json() const {
  Json j = Json::object();
  j["schemaVersion"] = schema_version;
  j["sessionId"] = session_id;
  Json list = Json::array();
  for (const auto& s : segments) list.push_back(s.to_json());
  j["segments"] = std::move(list);
  return j;
}

Result<NativeRecordingManifest> NativeRecordingManifest::from_json(const Json& value, std::string_view path) {
  const Fields f = VELMORA_TRY(Fields::object(value, path));
  NativeRecordingManifest m;
  m.schema_version = VELMORA_TRY(f.required<std::int64_t>("schemaVersion"));
  m.session_id = VELMORA_TRY(f.required<std::string>("sessionId"));
  m.segments = VELMORA_TRY(f.required<std::vector<NativeRecordingSegment>>("segments"));
  return m;
}

// segments_directory_ is built from the member, because the parameter has been moved from by then.
// This relies on session_directory_ being declared before it in the class.
RecordingSegmentStore::RecordingSegmentStore(std::string session_id, fs::path session_directory)
    : session_id_(std::move(session_id)),
      session_directory_(std::move(session_directory)),
      segments_directory_(session_directory_ / "segments") {}

// The checks on the text come before the file system is touched and "segments" is made last, so a
// refused folder is left unchanged.
std::expected<std::shared_ptr<RecordingSegmentStore>, SegmentStoreOpenError> RecordingSegmentStore::create(
    std::string session_id, fs::path session_directory) {
  const auto invalid = [] { return std::unexpected(SegmentStoreOpenError{RecordingSegmentStoreError::invalidSessionDirectory}); };
  if (!core::Uuid::parse(session_id)) return invalid();
  const std::string text = session_directory.string();
  if (core::last_path_name(text) != session_id) return invalid();
  // The counterpart of a folder given as anything but a local path.
  if (!session_directory.is_absolute()) return invalid();

  struct stat st {};
  if (::lstat(text.c_str(), &st) != 0) return std::unexpected(SegmentStoreOpenError{std::error_code(errno, std::system_category())});
  if (!S_ISDIR(st.st_mode)) return invalid();  // a link to a folder is S_ISLNK here

  // The constructor is private, so std::make_shared cannot call it. Both arguments are moved here,
  // after the last check that reads them.
  std::shared_ptr<RecordingSegmentStore> store(new RecordingSegmentStore(std::move(session_id), std::move(session_directory)));
  if (!make_segments_directory(store->segments_directory_))
    return std::unexpected(SegmentStoreOpenError{RecordingSegmentStoreError::filesystem});
  return store;
}

// The look at the disk and the step of the counter share one lock, so two threads never get the
// same name even while neither file exists. A new store starts at 0: with a leftover
// segment-0000.mp4 its calls fail until that entry is gone.
std::expected<PendingRecordingSegment, RecordingSegmentStoreError> RecordingSegmentStore::allocate_next_segment() {
  const std::lock_guard lock(mutex_);
  PendingRecordingSegment pending{next_index_, segments_directory_ / segment_file_name(next_index_)};
  // An entry that cannot be looked at is not known to be absent.
  if (entry_at(pending.path) != Entry::missing) return std::unexpected(RecordingSegmentStoreError::outputAlreadyExists);
  ++next_index_;
  return pending;
}

std::expected<void, RecordingSegmentStoreError> RecordingSegmentStore::finalize(const PendingRecordingSegment& segment,
                                                                                std::int64_t duration_ms,
                                                                                std::int64_t size_bytes) {
  const std::lock_guard lock(mutex_);
  if (duration_ms <= 0 || size_bytes <= 0) return std::unexpected(RecordingSegmentStoreError::invalidMedia);
  const std::string path = segment.path.string();
  const std::string_view name = core::last_path_name(path);
  // The caller hands the segment back, so its path must match what allocate_next_segment() builds
  // for its index: index 3 must be segment-0003.mp4 directly inside "segments".
  if (!core::same_path(segment.path.parent_path().string(), segments_directory_.string()) ||
      name != segment_file_name(segment.index) || path.ends_with('/'))
    return std::unexpected(RecordingSegmentStoreError::invalidMedia);
  // The segment must be the regular file the writer made, not a link to one.
  if (entry_at(segment.path) != Entry::regular) return std::unexpected(RecordingSegmentStoreError::invalidMedia);
  // An index is listed once at most, which lets the rollback below erase by index without touching
  // another segment.
  for (const auto& stored : stored_segments_)
    if (stored.index == segment.index) return std::unexpected(RecordingSegmentStoreError::segmentAlreadyFinalized);

  // Added before the write because persist_manifest() serialises the list itself.
  stored_segments_.push_back(NativeRecordingSegment{segment.index, path, duration_ms, size_bytes});
  switch (persist_manifest()) {
    case ManifestWrite::written: return {};
    // The new manifest is in place but its folder entry may not be durable:
    // the list keeps the segment so that it matches the file on disk.
    case ManifestWrite::not_synced: return std::unexpected(RecordingSegmentStoreError::filesystem);
    case ManifestWrite::failed: break;
  }
  // Takes the new entry out again, so a later finalize() neither writes it nor refuses a retry as
  // a duplicate.
  std::erase_if(stored_segments_, [&](const auto& s) { return s.index == segment.index; });
  return std::unexpected(RecordingSegmentStoreError::filesystem);
}

// Must not lock mutex_ itself: the caller holds it and std::mutex is not recursive.
RecordingSegmentStore::ManifestWrite RecordingSegmentStore::persist_manifest() const {
  const NativeRecordingManifest manifest{1, session_id_, stored_segments_};
  auto text = core::json::write(manifest.to_json(), {.keys = core::json::KeyOrder::sorted});
  if (!text) return ManifestWrite::failed;
  text->push_back('\n');
  // A unique temporary file beside the manifest, synced, renamed over it and
  // the folder synced: a reader sees the old list or the new one, never a part.
  const auto bytes = std::as_bytes(std::span(text->data(), text->size()));
  const auto written = core::atomic_write::write_file(manifest_path().string(), bytes);
  if (written) return ManifestWrite::written;
  return written.error() == core::atomic_write::AtomicWriteError::sync_folder ? ManifestWrite::not_synced
                                                                              : ManifestWrite::failed;
}

// The lock is held throughout, so no finalize() can write a new manifest between the deletions and
// the clearing of the list. unlink removes a link itself, not its target.
void RecordingSegmentStore::discard_all() {
  const std::lock_guard lock(mutex_);
  for (const auto& stored : stored_segments_) ::unlink(stored.path.c_str());
  for (const fs::path& path : {manifest_path(), final_output_path(), screen_output_path(), camera_output_path(),
                               system_audio_output_path(), microphone_output_path(), interaction_events_path(),
                               sensor_data_path()})
    ::unlink(path.c_str());
  stored_segments_.clear();
}

std::vector<NativeRecordingSegment> RecordingSegmentStore::stored_segments() const {
  const std::lock_guard lock(mutex_);
  // The copy is made before the lock is released, so the caller's list does not follow later
  // changes.
  return stored_segments_;
}

}  // namespace velmora::native::recording
