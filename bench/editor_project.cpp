// Loading and writing edit projects. Targets: a 2 MiB project loads (read,
// parse, validate) in at most 60 ms median; a typical project (50 clips, 300
// effects, 3 versions, about 60 KiB) loads in at most 3 ms and is written to
// memory in at most 2 ms. `jq -c .` over the same files runs beside them as a
// yardstick.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "core/uuid.h"
#include "editor/session/session_store.h"
#include "editor/types/project.h"
#include "edit_project_builder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace velmora::editor;
using types::VideoEditEffect;

struct Fixture {
  std::shared_ptr<const fs::path> root_guard;  // removes the temporary folder at exit
  fs::path root;
  std::string session_id;
  fs::path folder;
  types::VideoEditProject project;
};

Fixture make_fixture(int clips, int effects, int versions, int positions) {
  Fixture f;
  char pattern[] = "/tmp/velmora-bench-XXXXXX";
  f.root = mkdtemp(pattern);
  f.root_guard = std::shared_ptr<const fs::path>(new fs::path(f.root), [](const fs::path* p) {
    std::error_code ignored;
    fs::remove_all(*p, ignored);
    delete p;
  });
  f.session_id = velmora::core::Uuid::v4().to_string();
  f.folder = f.root / f.session_id;
  fs::create_directory(f.folder);
  f.project = velmora::bench::build_project(f.folder, f.session_id, clips, effects, versions, positions);
  session::VideoEditSessionStore store(f.root);
  if (auto saved = store.save(f.project); !saved) {
    std::fprintf(stderr, "fixture not saved: %s\n", saved.error().message().c_str());
    std::abort();
  }
  return f;
}

const Fixture& typical() {
  static const Fixture f = make_fixture(50, 300, 3, 0);
  return f;
}

// About 2 MiB: many clips and effects and a full camera track.
const Fixture& large() {
  static const Fixture f = make_fixture(600, 8100, 8, 8192);
  return f;
}

void load(benchmark::State& state, const Fixture& f) {
  state.counters["bytes"] = static_cast<double>(fs::file_size(f.folder / "edit-project.json"));
  for (auto _ : state) {
    auto p = session::VideoEditSessionStore::load_from_directory(f.session_id, f.folder);
    if (!p) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(p);
  }
}

void jq(benchmark::State& state, const Fixture& f) {
  const std::string file = (f.folder / "edit-project.json").native();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    const char* argv[] = {"jq", "-c", ".", file.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "jq", &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
      state.SkipWithError("jq is not installed");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
  }
  posix_spawn_file_actions_destroy(&actions);
}

void BM_LoadTypicalProject(benchmark::State& state) { load(state, typical()); }
void BM_LoadLargeProject(benchmark::State& state) { load(state, large()); }
void BM_JqTypicalProject(benchmark::State& state) { jq(state, typical()); }
void BM_JqLargeProject(benchmark::State& state) { jq(state, large()); }

void BM_WriteTypicalProject(benchmark::State& state) {
  const auto& p = typical().project;
  for (auto _ : state) {
    auto text = types::write_project(p);
    benchmark::DoNotOptimize(text);
  }
}

BENCHMARK(BM_LoadTypicalProject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JqTypicalProject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteTypicalProject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLargeProject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JqLargeProject)->Unit(benchmark::kMillisecond);

}  // namespace
