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

types::VideoEditProject build(const fs::path& folder, const std::string& id, int clips, int effects, int versions,
                              int positions) {
  types::VideoEditProject p;
  p.revision = 1;
  p.source.session_id = id;
  p.source.path = folder / "recording.mp4";
  p.source.duration_ms = static_cast<std::uint64_t>(clips) * 60'000;
  p.source.width_pixels = 1920;
  p.source.height_pixels = 1080;
  p.source.audio_tracks = {{1, types::AudioRole::system}, {2, types::AudioRole::microphone}};
  p.source.camera = types::VideoCameraSource{folder / "camera.mp4", p.source.duration_ms, 1280, 720};
  p.camera = types::VideoCameraLayer{true, {0.7, 0.7, 0.25, 0.25}, types::VideoCameraShape::circle, true, false, {}};
  if (positions > 0) {
    p.camera->recorded_positions.emplace();
    for (int i = 0; i < positions; ++i)
      p.camera->recorded_positions->push_back({static_cast<std::uint64_t>(i) * 100, {0.70123, 0.70456, 0.25, 0.25}});
  }
  for (int i = 0; i < clips; ++i) {
    const std::uint64_t start = static_cast<std::uint64_t>(i) * 60'000;
    p.clips.push_back({"clip-" + std::to_string(i), start, start + 59'000, i % 3 == 0 ? 1.5 : 1.0, 0.8,
                       {types::AudioRole::system}});
  }
  const std::uint64_t span = 400;
  for (int i = 0; i < effects; ++i) {
    const std::uint64_t start = static_cast<std::uint64_t>(i) * 50;
    const std::string eid = "effect-" + std::to_string(i);
    switch (i % 4) {
      case 0:
        p.overlays.push_back(VideoEditEffect{VideoEditEffect::Text{eid, start, start + span, {0.1, 0.8, 0.8, 0.1},
                                                                   "Caption number " + std::to_string(i), "#FFFFFF",
                                                                   "#00000099", 0.05, {}, {}}});
        break;
      case 1:
        p.overlays.push_back(VideoEditEffect{VideoEditEffect::Zoom{{}, eid, start, start + span, {0.4, 0.6}, 2.0}});
        break;
      case 2:
        p.overlays.push_back(VideoEditEffect{
            VideoEditEffect::Rectangle{eid, start, start + span, {0.2, 0.2, 0.3, 0.3}, "#FF9500", "#FF950033", 0.004}});
        break;
      default:
        p.overlays.push_back(VideoEditEffect{
            VideoEditEffect::Arrow{eid, start, start + span, {0.1, 0.1}, {0.5, 0.5}, "#FF3B30", 0.008}});
        break;
    }
  }
  if (versions > 0) {
    p.output_versions.emplace();
    for (int i = 0; i < versions; ++i) {
      types::VideoOutputVersion v;
      v.id = velmora::core::Uuid::v4().to_string();
      v.name = "Version " + std::to_string(i + 1);
      v.canvas.preset = types::VideoCanvasPreset::custom;
      v.canvas.width_pixels = 1080;
      v.canvas.height_pixels = 1920;
      v.canvas.background = {types::VideoCanvasBackgroundKind::gradient, "#101820", "#2b4a6f", 135};
      v.caption_style = types::VideoCaptionStyle{{0.05, 0.85, 0.9, 0.1}, 0.06};
      p.output_versions->push_back(v);
    }
    p.active_output_id = p.output_versions->front().id;
  }
  return p;
}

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
  f.project = build(f.folder, f.session_id, clips, effects, versions, positions);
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
