/*
 * Runs the startup clean-up on real folders under a temporary root and checks both the report's
 * counters and what is left on disk. The fixture creates sessions through the real store, rewrites
 * their manifests in the wanted phase and drops their locks, so they look like leftovers of an
 * earlier run. A test then adjusts the StartupInput and hands it to run_startup together with a
 * folder audit and, where history matters, a fake that records its calls. File times decide many
 * outcomes, so a test sets them after its last write to the file or folder concerned.
 */
#include "lifecycle/maintenance/startup_maintenance.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/uuid.h"
#include "recording/session/manifest.h"
#include "recording/session/session_store.h"

namespace velmora::lifecycle::maintenance {
namespace {

namespace fs = std::filesystem;
using recording::session::RecordingSessionStore;
using recording::types::RecordingPhase;
using state::MaintenanceReport;

// Milliseconds since the epoch, used as both the current time and the process start. Files the
// tests write without touch carry the real clock's time, which must lie before this value for them
// to count as older than the process.
constexpr std::int64_t kNow = 1'800'000'000'000;

// The stream is a temporary, so the bytes are flushed and the file closed before the function
// returns. An existing file is truncated. A failed open is silent, so the parent folder must
// exist.
void write(const fs::path& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Sets a file's modification time to `ms` since the epoch.
void touch(const fs::path& path, std::int64_t ms) {
  // Access and modification time get the same value. For kNow - 1 the split is 1'799'999'999
  // seconds and 999'000'000 nanoseconds, which stays below the limit of one full second.
  timespec times[2] = {{ms / 1000, (ms % 1000) * 1'000'000}, {ms / 1000, (ms % 1000) * 1'000'000}};
  // A link would be stamped itself, not its target. A failed assertion leaves only this helper;
  // the calling test is marked failed but runs on.
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Answers with preset values and keeps what it was asked. An empty optional plays a history that
// could not be read or pruned.
class FakeHistory final : public HistoryMaintenance {
 public:
  std::optional<std::uint64_t> missing_items() override { return missing; }
  // The cut-offs pile up, so a test can see whether and how often pruning ran, while the keep set
  // is overwritten and shows only the last call.
  std::optional<Pruned> prune_older_than(std::int64_t cutoff_ms, const std::set<std::string>& keep) override {
    cutoffs.push_back(cutoff_ms);
    kept = keep;
    return pruned;
  }
  std::optional<std::uint64_t> missing = 0;
  std::optional<Pruned> pruned = Pruned{};
  std::vector<std::int64_t> cutoffs;
  std::set<std::string> kept;
};

class StartupMaintenance : public ::testing::Test {
 protected:
  // The random folder name keeps tests that run at the same time apart. The recordings sit one
  // level below the root, so a test can place files beside them that the clean-up is not pointed
  // at.
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("velmora-maintenance-" + core::Uuid::v4().to_string());
    recordings_ = root_ / "recordings";
    fs::create_directories(recordings_);
    store_ = std::make_unique<RecordingSessionStore>(recordings_.string());
  }
  void TearDown() override { fs::remove_all(root_); }

  // A well-formed session in `phase`, without the lock its creation wrote.
  std::string session(RecordingPhase phase) {
    platform::types::CaptureRequest target;
    target.display_id = "1";
    target.rect_points = {0, 0, 640, 480};
    auto made = store_->create(target, recording::types::RecordingSettings{});
    // EXPECT is used because the ASSERT macros return without a value and do not compile in a
    // function that returns a string.
    EXPECT_TRUE(made);
    made->manifest.state = phase;
    // The revision goes up with the phase, so the manifest on disk carries a higher number than
    // the one the store created.
    made->manifest.revision += 1;
    EXPECT_TRUE(recording::session::persist_at(made->paths, made->manifest));
    fs::remove(made->paths.active_lock);
    return made->paths.session_id;
  }

  // A baseline that tests change before running. Retention, sessions in use and the current
  // session keep the defaults of StartupInput unless a test sets them.
  StartupInput input() const {
    StartupInput in;
    in.recordings = recordings_;
    in.now_ms = kNow;
    in.pid = ::getpid();
    in.process_started_ms = kNow;  // every fixture was made "before" this start
    return in;
  }

  // A new audit is built on every call, so nothing it may hold carries over between runs. With the
  // default null history only the folders are dealt with.
  MaintenanceReport run(const StartupInput& in, HistoryMaintenance* history = nullptr) {
    FolderSessionAudit audit(recordings_.string());
    return blocking::run_startup(in, audit, history);
  }

  fs::path dir(const std::string& name) const { return recordings_ / name; }
  // Looks for the unchanged name only; an entry that got a numbered suffix because its name was
  // taken is not found here.
  bool quarantined(const std::string& name) const { return fs::exists(recordings_ / "quarantine" / name); }

  fs::path root_;
  fs::path recordings_;
  std::unique_ptr<RecordingSessionStore> store_;
};

// A plain file and a folder with an unreadable manifest both carry session ids as names and are
// moved. The entries called notes and readme.txt are not named by an id, so they stay.
TEST_F(StartupMaintenance, BrokenEntriesAreMovedAsideAndTemporariesRemoved) {
  const std::string file_id = core::Uuid::v4().to_string();
  const std::string folder_id = core::Uuid::v4().to_string();
  write(dir(file_id), "not a session");
  fs::create_directory(dir(folder_id));
  write(dir(folder_id) / "manifest.json", "{not json");
  write(dir(folder_id) / "manifest.json.tmp", "half");
  fs::create_directory(dir("notes"));
  write(dir("readme.txt"), "kept");

  // The four numbers are, in order, recoverable sessions with a marker, entries moved aside,
  // missing history items and removals. Here two entries are moved and one temporary,
  // manifest.json.tmp, is deleted.
  EXPECT_EQ(run(input()), (MaintenanceReport{0, 2, 0, 1}));
  EXPECT_TRUE(quarantined(file_id));
  EXPECT_TRUE(quarantined(folder_id));
  // The temporary is deleted rather than carried along with its folder into quarantine.
  EXPECT_FALSE(fs::exists(recordings_ / "quarantine" / folder_id / "manifest.json.tmp"));
  EXPECT_TRUE(fs::exists(dir("notes")));
  EXPECT_TRUE(fs::exists(dir("readme.txt")));
  EXPECT_TRUE(fs::is_directory(recordings_ / "quarantine"));
}

// Calls quarantine directly with the same id again and again. The first entry keeps its plain
// name, and the next two get the suffixes -2 and -3, so nothing already set aside is overwritten.
TEST_F(StartupMaintenance, QuarantineNamesCountUpWhenTaken) {
  const std::string id = core::Uuid::v4().to_string();
  const fs::path q = recordings_ / "quarantine";
  fs::create_directory(q);
  for (const std::string& expected : {id, id + "-2", id + "-3"}) {
    SCOPED_TRACE(expected);
    write(dir(id), expected);
    ASSERT_TRUE(blocking::quarantine(dir(id), q, id));
    EXPECT_TRUE(fs::is_regular_file(q / expected));
  }
  // A dangling link still takes its name: the existence test follows links, so
  // it reads as free and the rename replaces it.
  fs::create_symlink(root_ / "nowhere", q / (id + "-4"));
  write(dir(id), "fourth");
  ASSERT_TRUE(blocking::quarantine(dir(id), q, id));
  // This test follows links, and the link's target does not exist, so it can only hold if a real
  // file has taken the link's place.
  EXPECT_TRUE(fs::is_regular_file(q / (id + "-4")));
}

// What decides is the recorded phase together with the files present. An interrupted session
// without a segment and a cancelled one are moved, while interrupted ones with a segment stay,
// with or without a marker.
TEST_F(StartupMaintenance, SessionsByStateAndRecoverability) {
  const std::string interrupted = session(RecordingPhase::recording);
  const std::string cancelled = session(RecordingPhase::cancelling);
  // Interrupted with its unlisted first segment written: recoverable.
  const std::string marked = session(RecordingPhase::recording);
  // The length 4 is given because the literal starts with zero bytes; read as a plain C string it
  // would be empty and the file would hold only the text after it.
  write(dir(marked) / "segments" / "segment-0000.mp4", std::string("\0\0\0\x18", 4) + "ftypisom");
  // The marker holds the session's own id. It counts with a trailing newline, as here, and also
  // without one, as in the export test below.
  write(dir(marked) / "recovery.marker", marked + "\n");
  const std::string unmarked = session(RecordingPhase::paused);
  write(dir(unmarked) / "segments" / "segment-0000.mp4", std::string("\0\0\0\x18", 4) + "ftypisom");

  // Two sessions stay in place but the first number is 1, because the one without a marker is left
  // alone and not counted.
  EXPECT_EQ(run(input()), (MaintenanceReport{1, 2, 0, 0}));
  EXPECT_TRUE(quarantined(interrupted));
  EXPECT_TRUE(quarantined(cancelled));
  EXPECT_TRUE(fs::is_directory(dir(marked)));
  EXPECT_TRUE(fs::is_directory(dir(unmarked)));
}

// A folder is protected if it is listed as in use or holds a recent lock of this process.
// Protection covers its temporaries, its place and its entry in the history's keep set.
TEST_F(StartupMaintenance, SessionsInUseAndFreshLocksOfThisProcessAreUntouched) {
  struct Case {
    std::string name;
    std::optional<std::string> lock;  // content; none: no lock
    std::int64_t lock_modified_ms;
    bool in_use;
    bool protected_folder;
  };
  const std::string pid = std::to_string(::getpid());
  // The lock's age must lie between 0 and 600'000 ms, both ends included: 600'000 still protects,
  // while 601'000 and -1000 do not. Its content must be this process's id, where leading blanks, a
  // plus sign and a final newline are accepted.
  const Case cases[] = {
      {"in use", std::nullopt, 0, true, true},
      {"fresh lock", pid + "\n", kNow - 1000, false, true},
      {"lock with plus", " +" + pid, kNow, false, true},
      {"lock exactly 600 s old", pid, kNow - 600'000, false, true},
      {"lock 601 s old", pid, kNow - 601'000, false, false},
      {"lock from the future", pid, kNow + 1000, false, false},
      {"lock of another process", std::to_string(::getpid() + 1), kNow, false, false},
      {"lock that is not a number", "x" + pid, kNow, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The session has no segment, so without protection it is sure to be moved. Folders of earlier
    // cases remain and take part in later runs, which is why the checks look at this id and not at
    // the report.
    const std::string id = session(RecordingPhase::recording);
    write(dir(id) / "manifest.json.tmp", "half");
    fs::create_directory(dir(id) / "exports");
    const std::string temp_export = ".velmora-export-" + core::Uuid::v4().to_string() + ".mp4";
    write(dir(id) / "exports" / temp_export, "partial");
    if (c.lock) {
      write(dir(id) / ".active.lock", *c.lock);
      // The time is set after the write, since writing would replace it with the real clock's
      // time.
      touch(dir(id) / ".active.lock", c.lock_modified_ms);
    }
    auto in = input();
    // Retention has to be on, because the keep set reaches the fake only through a prune call.
    in.retention_days = 30;
    if (c.in_use) in.sessions_in_use.insert(id);
    FakeHistory history;
    run(in, &history);
    if (c.protected_folder) {
      EXPECT_TRUE(fs::exists(dir(id) / "manifest.json.tmp"));
      EXPECT_TRUE(fs::exists(dir(id) / "exports" / temp_export));
      EXPECT_TRUE(history.kept.contains(id));
    } else {
      // A live lock would have made the session recoverable; none is, so the
      // interrupted folder goes, cleaned first.
      EXPECT_TRUE(quarantined(id));
      EXPECT_FALSE(fs::exists(recordings_ / "quarantine" / id / "manifest.json.tmp"));
      EXPECT_FALSE(history.kept.contains(id));
    }
  }
}

TEST_F(StartupMaintenance, ExportTemporariesAreTheOnlyExportsRemoved) {
  // A session marked for recovery stays in place, so its folder is cleaned.
  const std::string id = session(RecordingPhase::recording);
  write(dir(id) / "segments" / "segment-0000.mp4", std::string("\0\0\0\x18", 4) + "ftypisom");
  write(dir(id) / "recovery.marker", id);
  const fs::path exports = dir(id) / "exports";
  fs::create_directory(exports);
  const std::string uuid = core::Uuid::v4().to_string();
  // A removable name needs a known prefix, a valid uuid and the ending that belongs to that
  // prefix. The names to keep each miss one of these or have nothing in common with the pattern,
  // such as the export prefix ending in .gif.
  const std::vector<std::string> removed = {".velmora-export-" + uuid + ".mp4", ".velmora-gif-export-" + uuid + ".gif",
                                            ".velmora-gif-write-" + uuid + ".gif"};
  const std::vector<std::string> kept = {uuid + ".mp4", ".velmora-export-not-a-uuid.mp4",
                                         ".velmora-export-" + uuid + ".gif", "edit-request.json"};
  for (const auto& name : removed) write(exports / name, "x");
  for (const auto& name : kept) write(exports / name, "x");
  // The link's name fits the pattern, so only its being a link saves it. In the same way
  // last-render.json.tmp below is spared because it is a folder.
  const std::string link = ".velmora-gif-write-" + core::Uuid::v4().to_string() + ".gif";
  fs::create_symlink(exports / kept[0], exports / link);
  write(dir(id) / "edit-project.json.tmp", "x");
  fs::create_directory(dir(id) / "last-render.json.tmp");

  // Four removals: the three matching exports and edit-project.json.tmp.
  EXPECT_EQ(run(input()), (MaintenanceReport{1, 0, 0, 4}));
  for (const auto& name : removed) EXPECT_FALSE(fs::exists(exports / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(exports / name)) << name;
  EXPECT_TRUE(fs::is_symlink(exports / link));
  EXPECT_TRUE(fs::is_directory(dir(id) / "last-render.json.tmp"));
}

// What a killed merge, manifest write, journal write or export left beside
// the session's files goes; so does nothing else, nor anything written since
// this process started.
TEST_F(StartupMaintenance, TemporariesOfInterruptedWritesOlderThanTheProcessAreRemoved) {
  const std::string id = session(RecordingPhase::stopping);
  write(dir(id) / "segments" / "segment-0000.mp4", std::string("\0\0\0\x18", 4) + "ftypisom");
  write(dir(id) / "recovery.marker", id);
  const fs::path exports = dir(id) / "exports";
  fs::create_directory(exports);
  const std::string u = core::Uuid::v4().to_string();
  const std::vector<fs::path> removed = {
      dir(id) / (".recording.mp4." + u + ".partial"), dir(id) / (".system-audio.m4a." + u + ".partial"),
      dir(id) / (".manifest-" + u + ".tmp"),          dir(id) / (".events-" + u + ".tmp"),
      dir(id) / ".tmpAb12Cd",                         exports / (".velmora-edit-request-" + u + ".json"),
      exports / (".velmora-export-clip-" + u + ".mp4"), exports / (".render.mp4." + u + ".partial"),
  };
  // Near misses of the patterns above: no leading dot, a uuid one character short, no uuid, no
  // file name before the uuid, five random characters instead of six, a dash as the sixth, a wrong
  // ending, and nothing between the export prefix and the uuid.
  const std::vector<fs::path> kept = {
      dir(id) / ("recording.mp4." + u + ".partial"), dir(id) / (".recording.mp4." + u.substr(1) + ".partial"),
      dir(id) / ".screen.mp4.partial",                dir(id) / ("." + u + ".partial"),
      dir(id) / ".tmpAb12C",                          dir(id) / ".tmpAb12C-",
      dir(id) / (".manifest-" + u + ".json"),         exports / (".velmora-export--" + u + ".mp4"),
  };
  const fs::path fresh = dir(id) / (".screen.mp4." + u + ".partial");
  for (const auto& path : removed) write(path, "x");
  for (const auto& path : kept) write(path, "x");
  write(fresh, "x");
  // The name fits a pattern, so only the time spares this file. It equals the process start
  // exactly, which shows that the start itself already counts as this run.
  touch(fresh, kNow);

  EXPECT_EQ(run(input()).removed, removed.size());
  for (const auto& path : removed) EXPECT_FALSE(fs::exists(path)) << path;
  for (const auto& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::exists(fresh));
}

// All three sessions would be moved by their phase and lack of segments. One is spared for being
// newer than the process start and one for being the current recording, so only the third goes.
TEST_F(StartupMaintenance, FoldersOfThisRunAndTheCurrentRecordingAreNotMoved) {
  const std::string fresh = session(RecordingPhase::starting);
  const std::string current = session(RecordingPhase::starting);
  const std::string old = session(RecordingPhase::starting);
  touch(dir(fresh), kNow);
  auto in = input();
  in.process_started_ms = kNow - 5000;
  // Ten seconds back is five seconds before the process start set above, so age alone does not
  // protect this folder.
  touch(dir(current), kNow - 10'000);
  touch(dir(old), kNow - 10'000);
  in.current_session = [current] { return std::optional<std::string>(current); };
  // Spared folders appear in none of the counters.
  EXPECT_EQ(run(in), (MaintenanceReport{0, 1, 0, 0}));
  EXPECT_TRUE(fs::is_directory(dir(fresh)));
  EXPECT_TRUE(fs::is_directory(dir(current)));
  EXPECT_TRUE(quarantined(old));
}

TEST_F(StartupMaintenance, HistoryMissingAndRetention) {
  struct Case {
    std::uint32_t retention_days;
    std::vector<std::int64_t> cutoffs;
    MaintenanceReport report;
  };
  // Zero days means no pruning at all. Otherwise the cut-off is now minus days times 86'400'000
  // ms, so 7 days give 604'800'000. The product for 365 days does not fit in 32 bits and so checks
  // the width of the arithmetic.
  const Case cases[] = {
      {0, {}, {0, 0, 3, 0}},
      {7, {kNow - 604'800'000}, {0, 0, 5, 4}},
      {365, {kNow - 31'536'000'000}, {0, 0, 5, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.retention_days);
    FakeHistory history;
    history.missing = 3;
    // The first number is added to the removals and the second to the missing items, so the report
    // shows 3 + 2 = 5 missing and 4 removed.
    history.pruned = HistoryMaintenance::Pruned{4, 2};
    auto in = input();
    in.retention_days = c.retention_days;
    EXPECT_EQ(run(in, &history), c.report);
    EXPECT_EQ(history.cutoffs, c.cutoffs);
  }
  // When both history calls fail, their counters stay at zero and the run still returns a report.
  FakeHistory failing;
  failing.missing = std::nullopt;
  failing.pruned = std::nullopt;
  auto in = input();
  in.retention_days = 30;
  EXPECT_EQ(run(in, &failing), (MaintenanceReport{0, 0, 0, 0}));
}

TEST_F(StartupMaintenance, AnUnusableRecordingsFolderGivesZeros) {
  fs::remove_all(recordings_);
  write(recordings_, "a file in its place");
  FakeHistory history;
  // A nonzero answer, so the empty report below shows that the history's count is not taken over
  // when the folder cannot be used.
  history.missing = 3;
  EXPECT_EQ(run(input(), &history), (MaintenanceReport{}));
  EXPECT_TRUE(history.cutoffs.empty());
}

// The result tells whether a file was really deleted, so the second call on the same path is
// false. The link is tried after its target has gone and must still be there afterwards, as
// is_symlink looks at the link itself.
TEST_F(StartupMaintenance, RemoveRegularFileOnlyRemovesFiles) {
  write(root_ / "file", "x");
  fs::create_directory(root_ / "folder");
  fs::create_symlink(root_ / "file", root_ / "link");
  EXPECT_TRUE(blocking::remove_regular_file(root_ / "file"));
  EXPECT_FALSE(blocking::remove_regular_file(root_ / "file"));
  EXPECT_FALSE(blocking::remove_regular_file(root_ / "folder"));
  EXPECT_FALSE(blocking::remove_regular_file(root_ / "link"));
  EXPECT_TRUE(fs::is_directory(root_ / "folder"));
  EXPECT_TRUE(fs::is_symlink(root_ / "link"));
}

}  // namespace
}  // namespace velmora::lifecycle::maintenance
