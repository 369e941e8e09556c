// The helper reading an edit request file: open, bounded read, decode and both
// validations. Targets: a request around a 2 MiB project in at most 40 ms
// median; a typical project (50 clips, 300 effects, 3 versions) in at most
// 2 ms. `jq -c .` over the same files runs beside them as a yardstick. The
// projects are written by the main application's own writer.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "edit_project_builder.h"
#include "video_edit/video_edit_request_file.h"

// Handed to posix_spawnp so that jq runs with this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The path is usable only while some copy of the fixture holds the guard; the last copy to go
// deletes the whole folder.
struct RequestFixture {
  std::shared_ptr<const fs::path> root_guard;  // removes the temporary folder at exit
  std::string path;
};

// Lays out <root>/<session>/exports/ and puts the request file inside exports. One session id
// names the folder, the project's source and the request's sessionId, so the three agree.
RequestFixture make_request(int clips, int effects, int versions, int positions) {
  // A writable array, because mkdtemp replaces the X characters in place.
  char pattern[] = "/tmp/velmora-bench-XXXXXX";
  const fs::path root = mkdtemp(pattern);
  RequestFixture f;
  // The deleter takes the error-code form of remove_all, so a failed removal at exit is ignored
  // and does not throw.
  f.root_guard = std::shared_ptr<const fs::path>(new fs::path(root), [](const fs::path* p) {
    std::error_code ignored;
    fs::remove_all(*p, ignored);
    delete p;
  });
  const std::string session = velmora::core::Uuid::v4().to_string();
  const fs::path exports = root / session / "exports";
  fs::create_directories(exports);
  auto project = velmora::editor::types::write_project(
      velmora::bench::build_project(root / session, session, clips, effects, versions, positions));
  if (!project) std::abort();
  f.path = (exports / (".velmora-edit-request-" + velmora::core::Uuid::v4().to_string() + ".json")).native();
  // The project is already JSON text and is inserted unquoted as an object. The session id and
  // paths need no escaping, being made of UUIDs and fixed names. The stream is a temporary, so the
  // file is flushed and closed at the end of this statement, before its mode is changed and anyone
  // reads it.
  std::ofstream(f.path) << R"({"sessionId":")" << session << R"(","project":)" << *project << R"(,"outputPath":")"
                        << (exports / "out.mp4").native() << R"("})";
  ::chmod(f.path.c_str(), 0600);
  return f;
}

// Built on the first call and then shared by the reader and jq benchmarks, so both see the same
// file. The call is made as an argument, which keeps the building outside the timed loop.
const RequestFixture& typical() {
  static const RequestFixture f = make_request(50, 300, 3, 0);
  return f;
}

// Effects reach 405,350 ms and camera samples 819,100 ms, both well within the 36,000,000 ms that
// 600 clips give the source.
const RequestFixture& large() {
  static const RequestFixture f = make_request(600, 8100, 8, 8192);
  return f;
}

void read(benchmark::State& state, const RequestFixture& f) {
  state.counters["bytes"] = static_cast<double>(fs::file_size(f.path));
  const velmora::native::video_edit::blocking::ExportsFolderRequestFile reader;
  for (auto _ : state) {
    auto request = reader.read(f.path);
    if (!request) state.SkipWithError("the request was refused");
    benchmark::DoNotOptimize(request);
  }
}

void jq(benchmark::State& state, const RequestFixture& f) {
  // One set of file actions serves every spawn: it sends jq's standard output to /dev/null, so the
  // terminal does not affect the timing.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    const char* argv[] = {"jq", "-c", ".", f.path.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "jq", &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
      state.SkipWithError("jq is not installed");
      // Leaves the loop instead of returning, so the file actions are still destroyed below.
      break;
    }
    int status = 0;
    // Waiting makes each iteration cover jq's whole run and reaps the child; without it only the
    // launch would be timed and finished processes would pile up.
    waitpid(pid, &status, 0);
  }
  posix_spawn_file_actions_destroy(&actions);
}

void BM_HelperReadsTypicalRequest(benchmark::State& state) { read(state, typical()); }
void BM_JqTypicalRequest(benchmark::State& state) { jq(state, typical()); }
void BM_HelperReadsLargeRequest(benchmark::State& state) { read(state, large()); }
void BM_JqLargeRequest(benchmark::State& state) { jq(state, large()); }

BENCHMARK(BM_HelperReadsTypicalRequest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JqTypicalRequest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HelperReadsLargeRequest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JqLargeRequest)->Unit(benchmark::kMillisecond);

}  // namespace
