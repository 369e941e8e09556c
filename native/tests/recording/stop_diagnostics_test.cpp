/*
 * Pins the exact text of two log lines built after a recording stops, so that a change to a word,
 * its order or the closing newline fails here. The times come in as nanosecond stamps and
 * ready-made millisecond counts, and the current time is passed in, so no clock is read.
 */
#include "recording/stop_diagnostics.h"

#include <gtest/gtest.h>

namespace velmora::native::recording {
namespace {

constexpr std::uint64_t kMs = 1'000'000;

TEST(StopDiagnostics, SummaryCarriesItsWordsInOrderAndNeverAWrappedInterval) {
  struct Case {
    const char* name;
    StopMergeTimes times;
    std::uint64_t now_ns;
    std::string line;
  };
  // Intervals are cut to whole milliseconds, not rounded: 125.999999 less 5 ms prints as 120. In
  // the second case each stamp is earlier than the one before it, and unsigned subtraction would
  // wrap, so 0 is expected.
  const Case cases[] = {
      {"a stop while recording",
       {5 * kMs, 125 * kMs + 999'999, 1125 * kMs, 1400 * kMs, 40, 7, std::nullopt, {1, 2, 3, 4}},
       1500 * kMs,
       "velmora-native recording-stop-summary writerFinishMs=40 segmentValidationMs=7 streamStopMs=0 "
       "streamStopDeferred=1 microphoneStopMs=1 outputRemovalMs=2 audioDrainMs=3 writerQueueDrainMs=4 finalizeMs=120 "
       "trackMergeMs=999 validationMs=275 stopMergeMs=1495\n"},
      {"a stream stop known early, and stamps that went back",
       {900 * kMs, 800 * kMs, 700 * kMs, 600 * kMs, 0, 0, 12, {}},
       500 * kMs,
       "velmora-native recording-stop-summary writerFinishMs=0 segmentValidationMs=0 streamStopMs=12 "
       "streamStopDeferred=0 microphoneStopMs=0 outputRemovalMs=0 audioDrainMs=0 writerQueueDrainMs=0 finalizeMs=0 "
       "trackMergeMs=0 validationMs=0 stopMergeMs=0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(stop_summary_line(c.times, c.now_ns), c.line);
  }
}

// A missing duration prints as 0, so the number alone cannot show that the stop failed.
TEST(StopDiagnostics, StreamStopLineTellsAFailedStopByItsFlag) {
  EXPECT_EQ(stream_stop_line(38, false), "velmora-native recording-stream-stop-summary streamStopMs=38 streamStopFailed=0\n");
  EXPECT_EQ(stream_stop_line(std::nullopt, true),
            "velmora-native recording-stream-stop-summary streamStopMs=0 streamStopFailed=1\n");
}

}  // namespace
}  // namespace velmora::native::recording
