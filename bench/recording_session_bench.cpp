// Recording session folders, with manifests of 2,048 markers and 512 rejected
// ranges (the most a manifest holds):
//   load_current_manifest of a session whose journal is 8 MiB: at most 1.5
//     times `jq -c . events.jsonl > /dev/null` on the same file in the same run
//   one persist of such a manifest on tmpfs: at most 3 ms median, with exactly
//     four fsync calls (counted with strace: reported as fsyncs_per_persist;
//     a compacting persist adds the checkpoint's two)
// It runs under the recording lock for every recorder event.

#include <sys/utsname.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <regex>
#include <vector>

#include "bench_support.h"
#include "core/uuid.h"
#include "recording/session/session_store.h"

namespace {

using namespace velmora;
using recording::session::RecordingManifest;
using recording::session::RecordingSessionStore;

std::filesystem::path tmpfs() {
  return std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
}

RecordingManifest full_manifest(RecordingManifest manifest) {
  manifest.active_duration_ms = 3'600'000;
  for (int i = 0; i < 2048; ++i) {
    recording::types::RecordingMarker marker;
    marker.id = core::Uuid::v4().to_string();
    marker.timestamp_ms = static_cast<std::uint64_t>(i) * 1000;
    if (i % 8 == 0) {
      marker.kind = recording::types::RecordingMarkerKind::chapter;
      marker.label = "Chapter " + std::to_string(i / 8);
    }
    manifest.markers.push_back(std::move(marker));
  }
  for (int i = 0; i < 512; ++i) {
    const auto start = static_cast<std::uint64_t>(i) * 7000;
    manifest.rejected_ranges.push_back({core::Uuid::v4().to_string(), start, start + 500});
  }
  return manifest;
}

// Removed at exit: the session below is left alive on purpose.
const bench::Scratch& tmpfs_scratch() {
  static const bench::Scratch folder{tmpfs()};
  return folder;
}

struct Session {
  const bench::Scratch& root = tmpfs_scratch();
  std::unique_ptr<RecordingSessionStore> store;
  RecordingSessionStore::Created created;
  RecordingManifest manifest;
  bool ok = false;
};

// A session whose journal has grown to just under the compaction point, as a
// long recording's does.
Session& session() {
  static Session* s = [] {
    auto* made = new Session;
    made->store = std::make_unique<RecordingSessionStore>(made->root.path().string());
    platform::types::CaptureRequest target;
    target.display_id = "1";
    target.rect_points = {0, 0, 1920, 1080};
    auto created = made->store->create(target, recording::types::RecordingSettings{});
    if (!created) return made;
    made->created = *created;
    made->manifest = full_manifest(created->manifest);
    for (;;) {
      made->manifest.revision += 1;
      if (!made->store->persist(made->manifest)) return made;
      const auto size = std::filesystem::file_size(made->created.paths.events);
      const auto line = size / made->manifest.revision;
      if (size + line >= recording::session::kJournalCompactionBytes) break;
    }
    made->ok = true;
    return made;
  }();
  return *s;
}

void BM_LoadCurrentManifest(benchmark::State& state) {
  Session& s = session();
  if (!s.ok) {
    state.SkipWithError("the session was not built");
    return;
  }
  state.counters["journal_mib"] = std::filesystem::file_size(s.created.paths.events) / 1048576.0;
  for (auto _ : state) {
    auto loaded = recording::session::load_current_manifest(s.created.paths);
    if (!loaded || loaded->revision != s.manifest.revision) {
      state.SkipWithError("the current manifest did not load");
      break;
    }
  }
}
BENCHMARK(BM_LoadCurrentManifest)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JqJournal(benchmark::State& state) {
  Session& s = session();
  bench::time_program(state, {"jq", "-c", ".", s.created.paths.events});
}
BENCHMARK(BM_JqJournal)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each persist a new revision; the journal is compacted when it would pass
// 8 MiB, as in a real session, so a few samples include a compaction. The
// target is the median, so each persist is timed on its own, on the wall clock
// and on this thread's CPU clock (the machine may be loaded).
double thread_cpu_ms() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_Persist(benchmark::State& state) {
  Session& s = session();
  if (!s.ok) {
    state.SkipWithError("the session was not built");
    return;
  }
  std::vector<double> wall, cpu;
  for (auto _ : state) {
    s.manifest.revision += 1;
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = thread_cpu_ms();
    if (!s.store->persist(s.manifest)) {
      state.SkipWithError("persist failed");
      break;
    }
    cpu.push_back(thread_cpu_ms() - c0);
    wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  state.counters["median_wall_ms"] = median(wall);
  state.counters["median_cpu_ms"] = median(cpu);
}
BENCHMARK(BM_Persist)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

// strace marks the one measured persist with uname calls on each side.
int one_traced_persist() {
  Session& s = session();
  if (!s.ok) return 1;
  // The session is built just short of compaction: compact first, untraced,
  // so that the marks hold an ordinary persist.
  s.manifest.revision += 1;
  if (!s.store->persist(s.manifest)) return 1;
  s.manifest.revision += 1;
  utsname name;
  ::uname(&name);
  const bool persisted = s.store->persist(s.manifest).has_value();
  ::uname(&name);
  return persisted ? 0 : 1;
}

void BM_FsyncsPerPersist(benchmark::State& state) {
  bench::Scratch folder;
  const std::string trace = folder.file("trace.txt");
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  for (auto _ : state) {
    if (!bench::run({"strace", "-f", "-o", trace, "-e", "trace=fsync,fdatasync,uname", self,
                     "--one-traced-persist"})) {
      state.SkipWithError("strace of one persist failed");
      return;
    }
  }
  const std::string text = bench::read_file(trace);
  const auto first = text.find("uname(");
  const auto last = text.rfind("uname(");
  if (first == std::string::npos || first == last) {
    state.SkipWithError("the trace has no marks");
    return;
  }
  const std::string between = text.substr(first, last - first);
  const std::regex call("(fsync|fdatasync)\\(");
  state.counters["fsyncs_per_persist"] = static_cast<double>(
      std::distance(std::sregex_iterator(between.begin(), between.end(), call), std::sregex_iterator()));
}
BENCHMARK(BM_FsyncsPerPersist)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--one-traced-persist") return one_traced_persist();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
