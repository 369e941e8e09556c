// Start-up maintenance over 200 completed recording sessions and a history of
// 5,000 items: at most 1.5 s median. Completed sessions stay in place and the
// items are newer than the cut-off, so every iteration does the same work: one
// recoverable scan, an audit per folder, the missing-media listing and a prune
// that deletes nothing.

#include <unistd.h>

#include <limits>

#include "bench_support.h"
#include "history/service.h"
#include "lifecycle/maintenance/startup_maintenance.h"
#include "recording/session/manifest.h"
#include "recording/session/session_store.h"

namespace {

using namespace velmora;

constexpr int kSessions = 200;
constexpr int kItems = 5'000;
// A fixed clock instead of the real one keeps the items' age constant. With 30 days of retention
// the cut-off is 1,700,000,000,000 - 2,592,000,000 = 1,697,408,000,000, and the oldest item, at
// 1,699,999,000,001, lies well after it.
constexpr std::int64_t kNow = 1'700'000'000'000;

struct Fixture {
  bench::Scratch folder;
  std::string recordings;
  std::optional<history::service::HistoryService> history;
};

Fixture& fixture() {
  // The fixture is built by the first call and shared by the later repetitions, so the sessions
  // and rows are written once, outside the timed loop.
  static Fixture* made = [] {
    auto* f = new Fixture;
    f->recordings = f->folder.file("recordings");
    recording::session::RecordingSessionStore store(f->recordings);
    for (int i = 0; i < kSessions; ++i) {
      platform::types::CaptureRequest target;
      target.display_id = "1";
      target.rect_points = {0, 0, 1920, 1080};
      auto created = store.create(target, recording::types::RecordingSettings{});
      if (!created) continue;
      // This changes the manifest in memory only. persist_at below writes it to the session's
      // folder, and the active lock is then unlinked, so the folder is left looking like a
      // finished session and not a running one.
      created->manifest.state = recording::types::RecordingPhase::completed;
      (void)recording::session::persist_at(created->paths, created->manifest);
      ::unlink(created->paths.active_lock.c_str());
    }
    const std::string root = f->folder.file("history");
    auto service = history::service::HistoryService::new_with_owned_roots(root, {f->recordings});
    if (service) f->history.emplace(std::move(*service));
    // The recursive query yields i = 1 to 5,000, and i also forms the id: i = 4096 gives
    // 00001000-0000-4000-8000-000000001000. The media paths lie under a "missing" folder that the
    // fixture does not create, so the missing-media listing has every item to report. The root is
    // pasted into a quoted SQL string that is also a printf format, so it must hold no quote or
    // percent sign.
    const std::string sql =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kItems) +
        ") INSERT INTO history_items (id, kind, created_at_ms, title, media_path, thumbnail_path, mime_type,"
        " width_pixels, height_pixels, duration_ms, thumbnail_time_ms, size_bytes, favorite, managed,"
        " source_session_id, edit_project_path) SELECT printf('%08x-0000-4000-8000-%012x', i, i), 'screenshot',"
        " 1699999000000 + i, printf('capture-%d.png', i), printf('" + root + "/missing/%d.png', i), NULL,"
        " 'image/png', 1920, 1080, NULL, NULL, 1000, 0, 1, NULL, NULL FROM n;";
    // The statement inserts into history_items without creating it, so the service above has to
    // open the library first.
    bench::run({"sqlite3", root + "/history.sqlite3", sql});
    return f;
  }();
  return *made;
}

void BM_StartupMaintenance(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.history) {
    state.SkipWithError("the history library could not be opened");
    return;
  }
  lifecycle::maintenance::StartupInput input;
  input.recordings = f.recordings;
  input.retention_days = 30;
  input.now_ms = kNow;
  input.pid = ::getpid();
  // No 64-bit timestamp is later than this, so whatever time a session carries, it counts as made
  // before this process started.
  input.process_started_ms = std::numeric_limits<std::int64_t>::max();
  lifecycle::maintenance::ServiceHistoryMaintenance history(*f.history);
  for (auto _ : state) {
    // A new audit for each pass keeps anything it may remember from making later passes cheaper.
    // Its construction is part of the figure.
    lifecycle::maintenance::FolderSessionAudit audit(f.recordings);
    auto report = lifecycle::maintenance::blocking::run_startup(input, audit, &history);
    benchmark::DoNotOptimize(report);
  }
}
BENCHMARK(BM_StartupMaintenance)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

}  // namespace
