/*
 * Builds a session folder under a unique temporary root and removes the whole tree on destruction.
 * The constructor writes the media files but fills in the manifest only in memory, so a test may
 * change it through manifest() and must call persist() before anything reads the session from
 * disk.
 */
#pragma once
// A completed recording session on disk, as the recorder leaves it: the
// manifest in the completed state and a share video that is a finished MP4.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/uuid.h"
#include "recording/session/manifest.h"
#include "recording/session/session_store.h"

namespace velmora::editor::testing {

class CompletedSession {
 public:
  CompletedSession()
      : root_(std::filesystem::temp_directory_path() /
              ("velmora-editor-" + std::to_string(::getpid()) + "-" + core::Uuid::v4().to_string())),
        recordings_(root_ / "recordings"),
        store_(recordings_.string()) {
    id_ = core::Uuid::v4().to_string();
    paths_ = *store_.paths(id_);
    std::filesystem::create_directories(paths_.session_dir);
    // The length is given because the text starts with zero bytes, which would end a C string at
    // once. The literal is split after \x18 because the "f" of "ftyp" would otherwise be read as
    // another hex digit.
    std::ofstream(paths_.recording, std::ios::binary) << std::string("\0\0\0\x18" "ftypmp42", 12) << "mdat";
    std::ofstream(paths_.screen, std::ios::binary) << std::string("\0\0\0\x18" "ftypmp42", 12);
    namespace rt = recording::types;
    rt::RecordedVideoPayload capture;
    capture.session_id = id_;
    capture.clock.program_duration_ms = 10'000;
    // The sizes match the bytes written above: 4 + 8 = 12 for the screen file, and 16 for the
    // share video with "mdat" added. Change them together.
    capture.tracks.push_back({"screen", rt::CaptureTrackKind::screen_video, rt::CaptureTrackMediaType::video,
                              paths_.screen, 10'000, 12, 1920, 1080, rt::RecordingCodec::h264, {}, {}});
    capture.deliverables.push_back({"share-video", rt::CaptureDeliverableKind::share_video, paths_.recording, 10'000,
                                    16, 1920, 1080, rt::RecordingCodec::h264});
    manifest_ = recording::session::RecordingManifest::make(id_, {}, {});
    manifest_.active_duration_ms = 10'000;
    manifest_.apply_completed_capture(capture);
    manifest_.state = recording::types::RecordingPhase::completed;
  }
  ~CompletedSession() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // Writes the manifest as it stands; call after changing it.
  bool persist() { return recording::session::persist_at(paths_, manifest_).has_value(); }

  const std::string& id() const { return id_; }
  const std::filesystem::path& recordings() const { return recordings_; }
  std::filesystem::path folder() const { return paths_.session_dir; }
  const recording::session::RecordingSessionStore& store() const { return store_; }
  recording::session::RecordingManifest& manifest() { return manifest_; }

 private:
  // The order matters: recordings_ is built from root_, and store_ from recordings_.
  std::filesystem::path root_;
  std::filesystem::path recordings_;
  recording::session::RecordingSessionStore store_;
  std::string id_;
  recording::session::RecordingSessionPaths paths_;
  recording::session::RecordingManifest manifest_;
};

}  // namespace velmora::editor::testing
