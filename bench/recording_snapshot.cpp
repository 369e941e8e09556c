// One recorder event under the recording lock: apply, snapshot, write. Target: at
// most 0.5 ms median with 2,048 markers and 512 retake ranges.
#include <benchmark/benchmark.h>

#include "core/json.h"
#include "core/uuid.h"
#include "recording/state_machine.h"

namespace {
using namespace velmora::recording;

// Fills one state machine to the target's marker and range counts before the loop, then times an
// event, a snapshot and its JSON text together. The machine lives through the whole run, so every
// pass works on the same full lists.
void BM_ApplySnapshotWrite(benchmark::State& state) {
  const std::string session = velmora::core::Uuid::v4().to_string();
  state_machine::RecordingStateMachine m(session, types::RecordingSettings{});
  std::vector<types::RecordingMarker> markers;
  for (int i = 0; i < 2048; ++i)
    markers.push_back({velmora::core::Uuid::v4().to_string(), static_cast<std::uint64_t>(i) * 100,
                       types::RecordingMarkerKind::chapter, "Chapter title"});
  std::vector<types::RecordingRejectedRange> ranges;
  // Ranges start 400 ms apart and last 150 ms, so they never overlap: the second runs from 400 to
  // 550, the third from 800.
  for (int i = 0; i < 512; ++i)
    ranges.push_back({velmora::core::Uuid::v4().to_string(), static_cast<std::uint64_t>(i) * 400,
                      static_cast<std::uint64_t>(i) * 400 + 150});
  m.set_markers(markers);
  m.set_rejected_ranges(ranges);
  (void)m.apply(state_machine::event::StateChanged{session, types::RecordingPhase::recording, 0});
  std::uint64_t t = 0;
  for (auto _ : state) {
    // The phase stays at recording and only the time moves on, from 1 in the first pass, after the
    // 0 used in set-up.
    auto r = m.apply(state_machine::event::StateChanged{session, types::RecordingPhase::recording, ++t});
    benchmark::DoNotOptimize(r);
    auto text = types::write_snapshot(m.snapshot());
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_ApplySnapshotWrite)->Unit(benchmark::kMicrosecond);

}  // namespace

