#pragma once
// How long each step of taking a segment writer off the stream took, in whole
// milliseconds: the microphone's handler cleared, the stream outputs removed,
// the system audio drained, the writer queue drained.

#include <cstdint>

namespace velmora::native::recording {

struct RecordingDetachTiming {
  std::uint64_t microphone_stop_ms = 0;
  std::uint64_t output_removal_ms = 0;
  std::uint64_t audio_drain_ms = 0;
  std::uint64_t writer_queue_drain_ms = 0;
};

}  // namespace velmora::native::recording
