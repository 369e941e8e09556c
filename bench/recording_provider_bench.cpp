// The recording provider:
//   list_recoverable_recordings over 200 recording session folders with 50
//     journal lines each: at most 2 times `cat */manifest.json */events.jsonl |
//     jq -c . > /dev/null` over the same folders in the same run
//   one segmentFinalized applied (decode, apply, persist on tmpfs, snapshot):
//     at most 3 ms median

#include <cstdio>

#include "bench_support.h"
#include "recording/linux/recording_provider.h"
#include "recording/protocol/event_line.h"

namespace {

using namespace velmora;
namespace session = recording::session;
using recording::types::RecordingPhase;

// Falls back to the temp directory when /dev/shm is missing; that may sit on a disk, and the
// persist times then include its sync cost.
std::filesystem::path tmpfs() {
  return std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
}

// The length is passed because the text starts with a zero byte, which would end a plain C string
// at once and leave it empty. The literal is split after \x10 because the f of ftyp is also a hex
// digit and would join the escape.
const std::string kMedia("\0\0\0\x10" "ftypisom\0\0\0\0", 16);

platform::types::CaptureRequest region() {
  platform::types::CaptureRequest target;
  target.display_id = "1";
  target.rect_points = {0, 0, 1920, 1080};
  return target;
}

struct Folders {
  bench::Scratch folder{tmpfs()};
  std::string recordings = folder.file("recordings");
};

// Built on the first call and shared by both listing benchmarks, so they read the same folders.
// Each calls it before its timed loop, which keeps the 10,000 persists out of the figures.
Folders& folders() {
  static Folders* made = [] {
    auto* f = new Folders;
    session::RecordingSessionStore store(f->recordings);
    for (int i = 0; i < 200; ++i) {
      auto created = store.create(region(), {});
      // A session that fails to build is skipped here; the count check in
      // BM_ListRecoverableRecordings then reports it.
      if (!created) continue;
      bench::write_file(created->paths.segments_dir + "/segment-0000.mp4", kMedia);
      session::RecordingManifest m = created->manifest;
      m.state = RecordingPhase::recording;
      m.created_at_ms = 1000 + i;
      for (int line = 0; line < 50; ++line) {
        // Each persist carries a revision one above the last and a second more of active time, so
        // no two of a session's 50 writes are alike.
        ++m.revision;
        m.active_duration_ms += 1000;
        (void)store.persist(m);
      }
    }
    return f;
  }();
  return *made;
}

void BM_ListRecoverableRecordings(benchmark::State& state) {
  Folders& f = folders();
  auto provider = recording::linux::LinuxRecordingProvider::create(
      {}, std::make_shared<session::RecordingSessionStore>(f.recordings));
  for (auto _ : state) {
    auto list = provider->recovery_candidates();
    // A short list would be quicker to produce and flatter the figure, so anything but 200
    // candidates ends the run with an error.
    if (!list || list->size() != 200) {
      state.SkipWithError("the candidates were not listed");
      break;
    }
    benchmark::DoNotOptimize(list);
  }
}
BENCHMARK(BM_ListRecoverableRecordings)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JqSessionFolders(benchmark::State& state) {
  Folders& f = folders();
  bench::time_program(state, {"sh", "-c", "cd '" + f.recordings + "' && cat */manifest.json */events.jsonl | jq -c ."});
}
// Wall time, because the work happens in child processes that this process's CPU clock does not
// count.
BENCHMARK(BM_JqSessionFolders)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ApplySegmentFinalized(benchmark::State& state) {
  bench::Scratch folder(tmpfs());
  auto store = std::make_shared<session::RecordingSessionStore>(folder.file("recordings"));
  auto provider = recording::linux::LinuxRecordingProvider::create({}, store);
  auto created = store->create(region(), {});
  if (!created || !provider->actor().reserve_start()) {
    state.SkipWithError("no session");
    return;
  }
  const std::string id = created->paths.session_id;
  const std::string folder_path = created->paths.session_dir;
  recording::state_machine::RecordingStateMachine machine(id, {});
  (void)machine.apply(recording::state_machine::event::StateChanged{id, RecordingPhase::recording, 0});
  // The manifest is put in the same phase as the state machine before both are handed to the
  // actor.
  created->manifest.state = RecordingPhase::recording;
  (void)provider->actor().install_started(
      {std::move(machine), created->manifest, created->paths, std::nullopt, std::nullopt, std::nullopt, {}});
  std::uint32_t index = 0;
  for (auto _ : state) {
    // Writing the segment and building its event line are set-up, so the clock covers only
    // decoding, applying and the status call.
    state.PauseTiming();
    char name[32];
    // Pads to at least four digits: index 7 gives /segment-0007.mp4. The longest 32-bit index
    // still fits in the 32 bytes.
    std::snprintf(name, sizeof name, "/segment-%04u.mp4", index);
    const std::string path = created->paths.segments_dir + name;
    bench::write_file(path, kMedia);
    // The figures agree with the file just written and the events before it: sizeBytes is the
    // length of kMedia, and at index 2 the active duration is 3000, three segments of 1000 ms.
    const std::string line = R"({"schemaVersion":2,"event":"segmentFinalized","sessionId":")" + id +
                             R"(","index":)" + std::to_string(index) + R"(,"path":")" + path +
                             R"(","durationMs":1000,"sizeBytes":16,"activeDurationMs":)" +
                             std::to_string((index + 1) * 1000) + "}";
    ++index;
    state.ResumeTiming();
    auto event = recording::protocol::decode_recording_event_line(line, id, folder_path);
    if (!event || !provider->apply_event(*event)) {
      state.SkipWithError("the event was not applied");
      break;
    }
    auto snapshot = provider->status();
    benchmark::DoNotOptimize(snapshot);
  }
}
BENCHMARK(BM_ApplySegmentFinalized)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
