/*
 * Exercises recovery on a real temporary folder: which sessions are offered, in what order, and
 * how a recovered or completed one loads again. The fixture's session() leaves a session on disk
 * in a chosen state, and the tests then add media files by hand, because recoverability depends on
 * the manifest and the files together. is_recoverable judges a manifest passed in memory, so tests
 * may alter that copy without storing it. The store's discover and load calls go by session folder
 * or identifier and see only what was persisted.
 */
#include "recording/session/recovery_audit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/uuid.h"
#include "recording/session/event_journal.h"
#include "recording/session/session_store.h"

namespace velmora::recording::session {
namespace {

namespace fs = std::filesystem;
using types::RecordingPhase;

// Writes a file that starts like an MP4: a 16-byte ftyp box and nothing more. The length is given
// explicitly because the text holds zero bytes, at the first of which a plain C string would end.
// The literal is split after \x10 because the 'f' of ftyp would otherwise be read as another hex
// digit.
void write_media(const fs::path& path) {
  std::ofstream(path, std::ios::binary) << std::string("\0\0\0\x10" "ftypisom\0\0\0\0", 16);
}

class RecoveryAuditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fresh UUID keeps test runs out of each other's folders. The store gets a subfolder, so a
    // test can put things under root_ that lie outside the store and are still removed by
    // TearDown.
    root_ = fs::temp_directory_path() / ("velmora-recovery-" + core::Uuid::v4().to_string());
    store_ = std::make_unique<RecordingSessionStore>((root_ / "recordings").string());
  }
  void TearDown() override { fs::remove_all(root_); }

  // A session left in `state`, created at `created_at_ms`.
  RecordingSessionStore::Created session(RecordingPhase state, std::int64_t created_at_ms) {
    platform::types::CaptureRequest target;
    target.display_id = "1";
    target.rect_points = {0, 0, 640, 360};
    auto made = *store_->create(target, types::RecordingSettings{});
    // The creation time is changed while the manifest is still at revision 0, which may be
    // replaced; the state then follows as revision 1.
    made.manifest.created_at_ms = created_at_ms;
    EXPECT_TRUE(persist_at(made.paths, made.manifest));
    // A completed manifest needs its capture; is_recoverable gets it in memory.
    made.manifest.state = state == RecordingPhase::completed ? RecordingPhase::failed : state;
    made.manifest.revision = 1;
    EXPECT_TRUE(store_->persist(made.manifest));
    // The caller gets the requested state back. For a completed session this differs from the
    // disk, where the manifest says failed.
    made.manifest.state = state;
    return made;
  }

  // Writes the two files the capture names and describes them to match: 16 is the number of bytes
  // write_media puts in each, and the durations agree with the clock's 2000 ms.
  static types::RecordedVideoPayload capture_of(const RecordingSessionPaths& paths) {
    write_media(paths.screen);
    write_media(paths.recording);
    types::RecordedVideoPayload capture;
    capture.session_id = paths.session_id;
    capture.clock = {1, 2000, 2000};
    types::CaptureTrackPayload screen;
    screen.id = "screen";
    screen.kind = types::CaptureTrackKind::screen_video;
    screen.media_type = types::CaptureTrackMediaType::video;
    screen.path = paths.screen;
    screen.duration_ms = 2000;
    screen.size_bytes = 16;
    screen.width_pixels = 640;
    screen.height_pixels = 360;
    screen.codec = types::RecordingCodec::h264;
    capture.tracks = {screen};
    capture.deliverables = {{"share-video", types::CaptureDeliverableKind::share_video, paths.recording, 2000, 16, 640,
                             360, types::RecordingCodec::h264}};
    return capture;
  }

  fs::path root_;
  std::unique_ptr<RecordingSessionStore> store_;
};

TEST_F(RecoveryAuditTest, RecoverabilityByStateAndFiles) {
  struct Case {
    RecordingPhase state;
    std::uint64_t active_ms;
    bool share_video;
    bool next_segment;
    bool recoverable;
  };
  // A segment on disk is enough for a session that was still recording, even with no active time
  // counted. A share video needs active time beside it. Cancelling and idle sessions are never
  // offered, whatever files they have.
  const Case cases[] = {
      {RecordingPhase::recording, 0, false, true, true},     // the segment being written
      {RecordingPhase::recording, 0, false, false, false},
      {RecordingPhase::failed, 1500, true, false, true},     // the share video was written
      {RecordingPhase::failed, 0, true, false, false},       // but nothing was recorded
      {RecordingPhase::cancelling, 1500, true, true, false},
      {RecordingPhase::idle, 1500, true, true, false},
      {RecordingPhase::completed, 1500, true, false, false},  // completed without its finalOutput
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(types::phase_word(c.state)) + " " + std::to_string(c.active_ms));
    auto made = session(c.state, 1000);
    made.manifest.active_duration_ms = c.active_ms;
    if (c.share_video) write_media(made.paths.recording);
    // The manifest lists no segments, so index 0 is the one that would have been written next.
    if (c.next_segment) write_media(fs::path(made.paths.segments_dir) / "segment-0000.mp4");
    EXPECT_EQ(is_recoverable(made.manifest, made.paths), c.recoverable);
  }
}

TEST_F(RecoveryAuditTest, CompletedIsRecoverableOnlyWithItsOwnRecording) {
  auto mine = session(RecordingPhase::completed, 1000);
  auto other = session(RecordingPhase::completed, 1000);
  mine.manifest.active_duration_ms = 1500;
  write_media(mine.paths.recording);
  write_media(other.paths.recording);
  mine.manifest.final_output = mine.paths.recording;
  EXPECT_TRUE(is_recoverable(mine.manifest, mine.paths));
  // The other session's file exists and has the same content, so only its place outside this
  // session's folder can make the difference.
  mine.manifest.final_output = other.paths.recording;
  EXPECT_FALSE(is_recoverable(mine.manifest, mine.paths));
}

TEST_F(RecoveryAuditTest, CandidatesNewestFirstWithTheirSegmentCount) {
  auto older = session(RecordingPhase::recording, 1000);
  auto newer = session(RecordingPhase::recording, 2000);
  auto unmarked = session(RecordingPhase::recording, 3000);
  for (const auto* s : {&older, &newer, &unmarked}) write_media(fs::path(s->paths.segments_dir) / "segment-0000.mp4");
  // Without its lock the session is no longer listed as a candidate, yet it can still be loaded by
  // its identifier and discover_recoverable still counts it, as the last two checks show.
  fs::remove(unmarked.paths.active_lock);
  // Skipped without a word: a non-UUID folder, a UUID folder without a
  // manifest, and a link to a real session.
  fs::create_directories(root_ / "recordings" / "not-a-session");
  fs::create_directories(root_ / "recordings" / core::Uuid::v4().to_string());
  fs::create_directory_symlink(newer.paths.session_dir, root_ / "recordings" / core::Uuid::v4().to_string());

  auto candidates = store_->discover_recovery_candidates();
  ASSERT_TRUE(candidates);
  std::vector<std::string> listed;
  for (const auto& c : *candidates) {
    auto json = to_json(c);
    ASSERT_TRUE(json);
    EXPECT_EQ((*json)["recoverableSegmentCount"], 1);
    EXPECT_EQ(json->back(), 1) << "recoverableSegmentCount comes last";
    listed.push_back(c.manifest.session_id);
  }
  // The session from 2000 comes before the one from 1000. The unlocked one from 3000 would have
  // led the list.
  EXPECT_EQ(listed, (std::vector<std::string>{newer.paths.session_id, older.paths.session_id}));
  EXPECT_TRUE(store_->load_recoverable(unmarked.paths.session_id));
  EXPECT_EQ(store_->discover_recoverable()->size(), 3u);
}

TEST_F(RecoveryAuditTest, EqualCreationTimesAreOrderedByIdentifier) {
  auto a = session(RecordingPhase::recording, 1000);
  auto b = session(RecordingPhase::recording, 1000);
  for (const auto* s : {&a, &b}) write_media(fs::path(s->paths.segments_dir) / "segment-0000.mp4");
  auto found = *store_->discover_recoverable();
  ASSERT_EQ(found.size(), 2u);
  // With equal times the smaller identifier goes first, so the result does not hang on the order
  // in which the folder is read.
  EXPECT_LT(found[0].session_id, found[1].session_id);
}

TEST_F(RecoveryAuditTest, LoadRecoverableNamesItsFailure) {
  EXPECT_EQ(store_->load_recoverable("not-a-uuid").error().kind, RecordingSessionErrorKind::invalid_session_id);
  EXPECT_EQ(store_->load_recoverable(core::Uuid::v4().to_string()).error().kind,
            RecordingSessionErrorKind::session_not_found);
  // This session exists, but its state rules recovery out, and that is reported in the same way as
  // a missing one.
  auto idle = session(RecordingPhase::idle, 1000);
  EXPECT_EQ(store_->load_recoverable(idle.paths.session_id).error().kind, RecordingSessionErrorKind::session_not_found);
}

TEST_F(RecoveryAuditTest, MarkRecoveredStoresTheCaptureOneRevisionOn) {
  auto made = session(RecordingPhase::failed, 1000);
  write_media(fs::path(made.paths.segments_dir) / "segment-0000.mp4");
  types::RecordedVideoPayload capture = capture_of(made.paths);
  types::RecordedVideoPayload foreign = capture;
  // A capture that names another session must be refused before anything is stored, hence the
  // check that the revision is still 1.
  foreign.session_id = core::Uuid::v4().to_string();
  EXPECT_EQ(store_->mark_recovered(made.paths.session_id, foreign).error().kind,
            RecordingSessionErrorKind::invalid_session_data);
  EXPECT_EQ(load_current_manifest(made.paths)->revision, 1u);

  auto recording = store_->mark_recovered(made.paths.session_id, capture);
  ASSERT_TRUE(recording) << static_cast<int>(recording.error().kind);
  EXPECT_EQ(*recording, made.paths.recording);
  auto stored = *load_current_manifest(made.paths);
  EXPECT_EQ(stored.state, RecordingPhase::completed);
  // session() left revision 1, and storing the capture takes exactly one step more.
  EXPECT_EQ(stored.revision, 2u);
  EXPECT_TRUE(store_->load_completed(made.paths.session_id));
}

TEST_F(RecoveryAuditTest, LoadCompletedNeedsTheOutputsTheAuditDoesNot) {
  auto made = session(RecordingPhase::failed, 1000);
  write_media(fs::path(made.paths.segments_dir) / "segment-0000.mp4");
  ASSERT_TRUE(store_->mark_recovered(made.paths.session_id, capture_of(made.paths)));
  auto completed = *load_current_manifest(made.paths);
  completed.camera_output = made.paths.camera;  // never written
  // Changed content needs a new revision; under the old number persist would report a conflict.
  ++completed.revision;
  ASSERT_TRUE(store_->persist(completed));
  EXPECT_EQ(store_->load_completed(made.paths.session_id).error().kind,
            RecordingSessionErrorKind::invalid_session_data);
  // The audit load accepts the manifest although the camera file it names is missing, where
  // load_completed has just refused it.
  EXPECT_TRUE(store_->load_for_audit(made.paths.session_id));

  const fs::path moved = root_ / "elsewhere";
  // The folder moves away whole and a link takes its place, so every file can still be reached by
  // the old path. The refusal is therefore about the link itself.
  fs::rename(made.paths.session_dir, moved);
  fs::create_directory_symlink(moved, made.paths.session_dir);
  EXPECT_EQ(store_->load_for_audit(made.paths.session_id).error().kind,
            RecordingSessionErrorKind::invalid_session_data);
}

}  // namespace
}  // namespace velmora::recording::session
