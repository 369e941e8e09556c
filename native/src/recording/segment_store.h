#pragma once
// The recorder's view of one session folder: its "segments" folder, the names
// handed out to segment files, the finalized segments and native-manifest.json,
// which always lists exactly those, and the fixed names of the final outputs.
//
// One store per record process, shared by the session's threads. Its mutex
// serialises allocation, finalize with its manifest write, discard and copies
// of the list, so a reader never sees half an update. The store does no media
// work and never deletes a segment it did not record.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "core/json.h"

namespace velmora::native::recording {

// Positions are the error codes of the store's errors on the wire of diagnostics.
enum class RecordingSegmentStoreError : int {
  invalidSessionDirectory = 0,
  segmentAlreadyFinalized = 1,
  invalidMedia = 2,
  outputAlreadyExists = 3,
  filesystem = 4,
};

std::string_view word(RecordingSegmentStoreError error);

// Creating a store fails on a check, or with the system's own error when the
// session folder cannot be looked at (a missing folder is ENOENT).
using SegmentStoreOpenError = std::variant<RecordingSegmentStoreError, std::error_code>;

struct PendingRecordingSegment {
  std::int64_t index = 0;
  std::filesystem::path path;
  bool operator==(const PendingRecordingSegment&) const = default;
};

struct NativeRecordingSegment {
  std::int64_t index = 0;
  std::string path;
  std::int64_t duration_ms = 0;
  std::int64_t size_bytes = 0;

  core::json::Json to_json() const;
  static core::json::Result<NativeRecordingSegment> from_json(const core::json::Json& value, std::string_view path);
  bool operator==(const NativeRecordingSegment&) const = default;
};

struct NativeRecordingManifest {
  std::int64_t schema_version = 1;
  std::string session_id;
  std::vector<NativeRecordingSegment> segments;

  core::json::Json to_json() const;
  static core::json::Result<NativeRecordingManifest> from_json(const core::json::Json& value, std::string_view path);
  bool operator==(const NativeRecordingManifest&) const = default;
};

// "segment-%04d.mp4": at least four digits.
std::string segment_file_name(std::int64_t index);

class RecordingSegmentStore {
 public:
  // Checks that `session_directory` is the session's own folder: absolute, named
  // exactly `session_id` (a UUID), a real directory and not a link. Then makes
  // "segments" in it (mode 0700), accepting an existing real folder. Blocking.
  static std::expected<std::shared_ptr<RecordingSegmentStore>, SegmentStoreOpenError> create(
      std::string session_id, std::filesystem::path session_directory);

  // The next file name in sequence. Nothing is created: the segment writer makes
  // the file exclusively. A leftover file keeps the counter where it is.
  std::expected<PendingRecordingSegment, RecordingSegmentStoreError> allocate_next_segment();

  // Records a finished segment and rewrites the manifest durably. On any error
  // the list and the manifest stay as they were.
  std::expected<void, RecordingSegmentStoreError> finalize(const PendingRecordingSegment& segment,
                                                           std::int64_t duration_ms, std::int64_t size_bytes);

  // Deletes the finalized segments, the manifest and the final outputs; errors
  // are ignored. Leaves "segments", unfinalized segments and the application's
  // own files alone, and does not reset the counter.
  void discard_all();

  std::vector<NativeRecordingSegment> stored_segments() const;

  const std::string& session_id() const { return session_id_; }
  const std::filesystem::path& session_directory() const { return session_directory_; }
  const std::filesystem::path& segments_directory() const { return segments_directory_; }
  std::filesystem::path final_output_path() const { return session_directory_ / "recording.mp4"; }
  std::filesystem::path screen_output_path() const { return session_directory_ / "screen.mp4"; }
  std::filesystem::path camera_output_path() const { return session_directory_ / "camera.mp4"; }
  std::filesystem::path system_audio_output_path() const { return session_directory_ / "system-audio.m4a"; }
  std::filesystem::path microphone_output_path() const { return session_directory_ / "microphone.m4a"; }
  std::filesystem::path interaction_events_path() const { return session_directory_ / "interaction-events.jsonl"; }
  // Kept only so that a cancel deletes it; the recorder never writes it.
  std::filesystem::path sensor_data_path() const { return session_directory_ / "sensor-data.jsonl"; }
  std::filesystem::path manifest_path() const { return session_directory_ / "native-manifest.json"; }

 private:
  RecordingSegmentStore(std::string session_id, std::filesystem::path session_directory);
  enum class ManifestWrite { written, not_synced, failed };
  ManifestWrite persist_manifest() const;  // with mutex_ held

  const std::string session_id_;
  const std::filesystem::path session_directory_;
  const std::filesystem::path segments_directory_;

  mutable std::mutex mutex_;  // guards next_index_, stored_segments_ and the manifest file
  std::int64_t next_index_ = 0;
  std::vector<NativeRecordingSegment> stored_segments_;
};

}  // namespace velmora::native::recording
