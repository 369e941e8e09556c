/*
 * Tests how a session is kept in two files, the events.jsonl journal and the manifest.json
 * checkpoint, and how they are brought back in step. A new revision goes to the journal first and
 * to the checkpoint second, so after a failure between the two the journal is ahead.
 * load_current_manifest then answers from the journal, load_snapshot shows the checkpoint alone,
 * and persisting the same state again repairs it. Further tests cover locks, recovery markers,
 * segment listing and discarding, and the last two work on a RecordingManifest in memory without a
 * store.
 */
#include "recording/session/session_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/uuid.h"
#include "recording/session/session_files.h"

namespace velmora::recording::session {
namespace {
namespace fs = std::filesystem;

class SessionStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("velmora-sessions-" + core::Uuid::v4().to_string());
    store_ = std::make_unique<RecordingSessionStore>((root_ / "recordings").string());
  }
  void TearDown() override { fs::remove_all(root_); }

  // Returns the raw bytes. A file that cannot be opened gives an empty string, just as an empty
  // file does.
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void write(const fs::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  // Counts newlines, so a last line without its ending is not counted.
  static std::size_t lines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

  RecordingSessionStore::Created create() {
    platform::types::CaptureRequest target;
    target.display_id = "1";
    // These doubles need many digits to survive a trip through text, which gives the comparison
    // after loading something to catch.
    target.rect_points = {0.1, 1e-7, 1920.000000001, 1080};
    auto made = store_->create(target, types::RecordingSettings{});
    EXPECT_TRUE(made) << static_cast<int>(made.error().kind);
    return *made;
  }

  fs::path root_;
  std::unique_ptr<RecordingSessionStore> store_;
};

TEST_F(SessionStoreTest, CreateLaysOutTheFolder) {
  // Private whatever the umask lets through.
  const mode_t umask_before = ::umask(0);
  // The mask belongs to the whole process, so it is put back right after this call, before an
  // assertion can leave the test.
  auto made = create();
  ::umask(umask_before);
  const fs::path dir = made.paths.session_dir;
  EXPECT_TRUE(fs::is_directory(dir / "segments"));
  for (const fs::path& folder : {dir, dir / "segments"}) {
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
  // The lock holds the process id as plain digits with no newline.
  EXPECT_EQ(read(dir / ".active.lock"), std::to_string(::getpid()));
  EXPECT_EQ(read(dir / "events.jsonl"), "");
  const std::string manifest = read(dir / "manifest.json");
  ASSERT_FALSE(manifest.empty());
  EXPECT_EQ(manifest.back(), '\n');
  // sessionId follows schemaVersion directly because revision 0 is not written; from revision 1 on
  // the member stands between them.
  EXPECT_EQ(manifest.rfind(R"({"schemaVersion":2,"sessionId":")", 0), 0u) << manifest;
  EXPECT_NE(manifest.find(R"("clock":null,"tracks":[],"deliverables":[],"finalOutput":null,"activeDurationMs":0})"),
            std::string::npos);
  // An absent camera output is left out, while an absent finalOutput is written as null.
  EXPECT_EQ(manifest.find("\"cameraOutput\":"), std::string::npos);
  // The target's doubles read back bit for bit, so the stored state equals the one in memory.
  auto loaded = load_current_manifest(made.paths);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, made.manifest);
  EXPECT_TRUE(store_->get(made.paths.session_id));
  EXPECT_NE(create().paths.session_id, made.paths.session_id);
}

TEST_F(SessionStoreTest, PersistFollowsTheRevisionRule) {
  auto made = create();
  const fs::path dir = made.paths.session_dir;
  RecordingManifest m = made.manifest;

  m.active_duration_ms = 5;  // revision 0 is replaced freely, with no journal line
  ASSERT_TRUE(store_->persist(m));
  EXPECT_EQ(read(dir / "events.jsonl"), "");

  m.revision = 1;
  m.state = types::RecordingPhase::recording;
  // The first numbered revision adds one journal line and replaces the checkpoint. Each file has
  // its own schemaVersion, 1 for the journal and 2 for the manifest.
  ASSERT_TRUE(store_->persist(m));
  const std::string journal = read(dir / "events.jsonl");
  EXPECT_EQ(lines(journal), 1u);
  EXPECT_EQ(journal.rfind(R"({"schemaVersion":1,"revision":1,"occurredAtMs":)", 0), 0u);
  EXPECT_EQ(read(dir / "manifest.json").rfind(R"({"schemaVersion":2,"revision":1,)", 0), 0u);

  ASSERT_TRUE(store_->persist(m));  // the same state again adds nothing
  EXPECT_EQ(lines(read(dir / "events.jsonl")), 1u);

  // Revision 3 after 1 would leave a gap, so it is refused.
  RecordingManifest skipped = m;
  skipped.revision = 3;
  EXPECT_EQ(store_->persist(skipped).error().kind, RecordingSessionErrorKind::revision_conflict);
  // One revision number stands for one state: the same number with other content is a conflict,
  // not an update.
  RecordingManifest changed = m;
  changed.active_duration_ms = 99;
  EXPECT_EQ(store_->persist(changed).error().kind, RecordingSessionErrorKind::revision_conflict);
}

TEST_F(SessionStoreTest, JournalAheadOfTheCheckpointIsReplayedAndRepaired) {
  auto made = create();
  const fs::path dir = made.paths.session_dir;
  RecordingManifest m = made.manifest;
  m.revision = 1;
  ASSERT_TRUE(store_->persist(m));
  RecordingManifest next = m;
  next.revision = 2;
  next.state = types::RecordingPhase::recording;
  next.active_duration_ms = 1200;
  // The crash case: the line was appended, manifest.json never replaced.
  auto journal = load_event_journal(made.paths);
  ASSERT_TRUE(journal);
  auto line = encode_event_line(made.paths, next);
  ASSERT_TRUE(line);
  // The length comes from the journal as it was just loaded and tells the append where the good
  // lines end.
  ASSERT_TRUE(append_encoded_event(made.paths, *line, journal->length));
  // A torn half line after it is ignored and cut by the next append.
  std::ofstream(dir / "events.jsonl", std::ios::app) << R"({"schemaVersion":1,"revis)";

  auto current = load_current_manifest(made.paths);
  ASSERT_TRUE(current);
  // The checkpoint is still at revision 1, so this value can only come from the journal.
  EXPECT_EQ(current->revision, 2u);
  EXPECT_EQ(current->active_duration_ms, 1200u);
  ASSERT_TRUE(store_->persist(next));  // equal state: repairs the lagging checkpoint
  EXPECT_EQ(load_snapshot(made.paths)->revision, 2u);

  RecordingManifest third = next;
  third.revision = 3;
  ASSERT_TRUE(store_->persist(third));
  const std::string text = read(dir / "events.jsonl");
  // One line each for revisions 1, 2 and 3: repairing the checkpoint added none, and the torn text
  // is gone.
  EXPECT_EQ(lines(text), 3u);
  EXPECT_EQ(text.back(), '\n');
}

TEST_F(SessionStoreTest, JournalRefusesFallingRevisionsAndLinks) {
  auto made = create();
  const fs::path dir = made.paths.session_dir;
  RecordingManifest m = made.manifest;
  m.revision = 2;
  auto line = encode_event_line(made.paths, m);
  ASSERT_TRUE(line);
  // A repeated revision is enough to make the journal invalid, since each line must go beyond the
  // one before.
  write(dir / "events.jsonl", *line + *line);  // revisions 2, 2
  EXPECT_EQ(load_event_journal(made.paths).error().kind, RecordingSessionErrorKind::invalid_session_data);

  fs::remove(dir / "events.jsonl");
  // The link leads to a real file inside the session, so the refusal is not about a missing
  // target. Appending through it would write journal lines into the manifest.
  fs::create_symlink(dir / "manifest.json", dir / "events.jsonl");
  EXPECT_EQ(load_event_journal(made.paths).error().kind, RecordingSessionErrorKind::invalid_session_data);
  EXPECT_EQ(append_encoded_event(made.paths, *line, 0).error().kind, RecordingSessionErrorKind::invalid_session_data);

  fs::remove(dir / "events.jsonl");
  // The manifest's content stays intact under another name; only the link in its place is wrong.
  fs::rename(dir / "manifest.json", dir / "real.json");
  fs::create_symlink(dir / "real.json", dir / "manifest.json");
  EXPECT_EQ(load_snapshot(made.paths).error().kind, RecordingSessionErrorKind::invalid_session_data);
}

TEST_F(SessionStoreTest, LockAndMarkerChecks) {
  auto made = create();
  const fs::path lock = made.paths.active_lock;
  struct Case {
    std::string text;
    bool valid;
  };
  // The check is on the text alone, so 12345 passes whether or not such a process runs.
  // Surrounding whitespace and a plus sign are allowed. Zero, negative numbers, trailing letters
  // and values beyond 32 bits, such as 4294967296, are not.
  const Case locks[] = {{"12345", true},  {" +12345\n", true}, {"0", false},        {"-1", false},
                        {"12a", false},    {"", false},         {"4294967296", false}, {std::string(21, '1'), false}};
  for (const auto& c : locks) {
    SCOPED_TRACE(c.text);
    write(lock, c.text);
    EXPECT_EQ(RecordingSessionStore::valid_active_lock(lock), c.valid);
  }
  const std::string id = made.paths.session_id;
  ASSERT_TRUE(store_->mark_recovery_pending(id));
  ASSERT_TRUE(store_->mark_recovery_pending(id));  // already there: nothing written
  EXPECT_TRUE(RecordingSessionStore::valid_recovery_marker(made.paths.recovery_marker, id));
  // The marker is tied to its session: the same file is not valid for another identifier.
  EXPECT_FALSE(RecordingSessionStore::valid_recovery_marker(made.paths.recovery_marker, core::Uuid::v4().to_string()));
  // Text and identifier agree here, so the refusal comes from the form: a UUID is written with 36
  // characters, not 41.
  write(made.paths.recovery_marker, std::string(41, 'a'));
  EXPECT_FALSE(RecordingSessionStore::valid_recovery_marker(made.paths.recovery_marker, std::string(41, 'a')));

  ASSERT_TRUE(store_->clear_active_lock(id));
  // With the lock already gone the call still succeeds, so clearing can be repeated.
  ASSERT_TRUE(store_->clear_active_lock(id));
  // Something other than a file at the lock's path is refused and left where it is.
  fs::create_directory(lock);
  EXPECT_EQ(store_->clear_active_lock(id).error().kind, RecordingSessionErrorKind::invalid_session_data);
  EXPECT_TRUE(fs::exists(lock));
}

TEST_F(SessionStoreTest, RecoveryListsSegmentsInIndexOrderAndTheUnlistedNext) {
  auto made = create();
  RecordingManifest m = made.manifest;
  // The segments are added as 2, 0, 1 so that the expected order can only come from their index;
  // index 0 sits at m.segments[1].
  for (std::uint32_t index : {2u, 0u, 1u}) {
    const fs::path p = fs::path(made.paths.segments_dir) / ("segment-000" + std::to_string(index) + ".mp4");
    // The type word ftyp stands at bytes 4 to 7, after four bytes that stand in for the box size.
    // The text is 12 bytes long, the size given to the segment below.
    write(p, "....ftypisom");
    m.segments.push_back({index, p.string(), 10, 12});
  }
  m.state = types::RecordingPhase::recording;
  // Index 3 is one past the highest listed, the place of a segment that was written before the
  // manifest could name it.
  const fs::path next = fs::path(made.paths.segments_dir) / "segment-0003.mp4";
  write(next, "....ftypmp42");
  auto listed = RecordingSessionStore::recovery_segment_paths_for(m, made.paths);
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(listed[0], m.segments[1].path);
  EXPECT_EQ(listed[3], next.string());
  // The file is still there but no longer starts with ftyp, so it drops out and the three listed
  // segments remain.
  write(next, "....moov");
  EXPECT_EQ(RecordingSessionStore::recovery_segment_paths_for(m, made.paths).size(), 3u);
}

TEST_F(SessionStoreTest, DiscardRemovesALinkButNotItsTarget) {
  auto made = create();
  ASSERT_TRUE(store_->discard(made.paths.session_id));
  EXPECT_FALSE(fs::exists(made.paths.session_dir));
  // Discarding a session that is already gone succeeds too.
  EXPECT_TRUE(store_->discard(made.paths.session_id));

  const std::string id = core::Uuid::v4().to_string();
  const fs::path elsewhere = root_ / "elsewhere";
  fs::create_directories(elsewhere / "inner");
  // The session's place is taken by a link to a folder outside the store. Discarding may remove
  // the link but must not follow it and delete what it points to.
  fs::create_symlink(elsewhere, root_ / "recordings" / id);
  ASSERT_TRUE(store_->discard(id));
  EXPECT_TRUE(fs::exists(elsewhere / "inner"));
  EXPECT_EQ(store_->get("not-a-uuid").error().kind, RecordingSessionErrorKind::invalid_session_id);
  EXPECT_EQ(store_->get(core::Uuid::v4().to_string()).error().kind, RecordingSessionErrorKind::session_not_found);
}

// Fails one kind of file step, so a test can see what stays on disk.
class FailingFileSystem : public SessionFileSystem {
 public:
  bool fail_rename = false;
  bool fail_fsync = false;
  int rename(const char* from, const char* to) override {
    if (fail_rename) {
      // errno is set just as a failing system call would set it, so callers see an ordinary I/O
      // error.
      errno = EIO;
      return -1;
    }
    return SessionFileSystem::rename(from, to);
  }
  int fsync(int fd) override {
    if (fail_fsync) {
      errno = EIO;
      return -1;
    }
    return SessionFileSystem::fsync(fd);
  }
};

TEST_F(SessionStoreTest, AFailedStepKeepsTheOldStateAndNoTemporaryFile) {
  auto made = create();
  const fs::path dir = made.paths.session_dir;
  const std::string before = read(dir / "manifest.json");
  RecordingManifest m = made.manifest;
  m.revision = 1;
  FailingFileSystem failing;
  // The replacement serves all session file steps until it is taken out again. That happens before
  // the first ASSERT, which could leave the test early while the installed pointer still named
  // this local object.
  SessionFileSystem::install(&failing);
  failing.fail_rename = true;
  // The failure strikes when the new checkpoint should take its name, after the journal line has
  // been written.
  auto renamed = store_->persist(m);
  failing.fail_rename = false;
  failing.fail_fsync = true;
  auto synced = persist_at(made.paths, m);
  SessionFileSystem::install(nullptr);

  ASSERT_FALSE(renamed);
  EXPECT_EQ(renamed.error().kind, RecordingSessionErrorKind::filesystem);
  ASSERT_FALSE(synced);
  EXPECT_EQ(read(dir / "manifest.json"), before);
  // A failed write must clean up after itself, so no .tmp file may be left in the folder.
  for (const auto& entry : fs::directory_iterator(dir)) EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  // The journal line went first, so the newer state is still what readers see.
  auto current = load_current_manifest(made.paths);
  ASSERT_TRUE(current);
  EXPECT_EQ(current->revision, 1u);
  // Nothing of the failed call is trusted afterwards: the same state repairs the checkpoint.
  ASSERT_TRUE(store_->persist(m));
  EXPECT_EQ(load_snapshot(made.paths)->revision, 1u);
  // Two failed attempts and one repair still leave a single line for revision 1.
  EXPECT_EQ(lines(read(dir / "events.jsonl")), 1u);
}

TEST(RecordingManifest, CompletedCaptureClampsRetakesToTheProgram) {
  RecordingManifest m;
  m.session_id = "s";
  m.active_duration_ms = 5000;
  // The program ends at 4980, a little before the 5000 ms of active time. The first range lies
  // well inside it and stays, the second is cut by 10 ms, and the third keeps too little to be
  // worth a range.
  m.rejected_ranges = {{"a", 0, 900}, {"b", 4000, 4990}, {"c", 4950, 5000}};
  types::RecordedVideoPayload capture;
  capture.session_id = "s";
  capture.clock.program_duration_ms = 4980;
  capture.deliverables.push_back({"share-video", types::CaptureDeliverableKind::share_video, "/r/recording.mp4", 4980, 1, 2, 2,
                                  types::RecordingCodec::h264});
  ASSERT_TRUE(m.apply_completed_capture(capture));
  ASSERT_EQ(m.rejected_ranges.size(), 2u);
  EXPECT_EQ(m.rejected_ranges[0].end_ms, 900u);
  EXPECT_EQ(m.rejected_ranges[1].end_ms, 4980u);  // clamped; "c" was left with 30 ms and dropped
  // The final output is taken from the path of the share video.
  EXPECT_EQ(m.final_output, "/r/recording.mp4");

  types::RecordedVideoPayload other = capture;
  // A capture is accepted only for the session it names.
  other.session_id = "t";
  EXPECT_EQ(m.apply_completed_capture(other).error().kind, RecordingSessionErrorKind::invalid_session_data);
}

TEST(RecordingManifest, MarkerAndRangeIdsAreUuidsUsedOnce) {
  const std::string a = core::Uuid::v4().to_string(), b = core::Uuid::v4().to_string();
  struct Case {
    const char* name;
    std::vector<std::string> marker_ids;
    std::vector<std::string> range_ids;
    bool valid;
  };
  // Markers and ranges draw on one set of identifiers, so a marker and a range may not share one
  // either.
  const Case cases[] = {
      {"distinct", {a}, {b}, true},
      {"two markers share one", {a, b, a}, {}, false},
      {"a marker and a range share one", {a}, {a}, false},
      {"two ranges share one", {}, {b, b}, false},
      {"not a UUID", {"marker-1"}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingManifest m;
    // Every timestamp and range built below lies far inside this minute, and ranges of 500 ms at
    // steps of 1000 do not overlap, so only the identifiers can decide the result.
    m.active_duration_ms = 60'000;
    for (std::size_t i = 0; i < c.marker_ids.size(); ++i)
      m.markers.push_back({.id = c.marker_ids[i], .timestamp_ms = 1000 * i, .kind = {}, .label = {}});
    for (std::size_t i = 0; i < c.range_ids.size(); ++i)
      m.rejected_ranges.push_back({c.range_ids[i], 1000 * i, 1000 * i + 500});
    EXPECT_EQ(timeline_metadata_is_valid(m), c.valid);
  }
}

}  // namespace
}  // namespace velmora::recording::session
