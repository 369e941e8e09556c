// When the recording screen stream delivers a frame: only on a change of the
// picture or the pointer, at once to an output added over a still screen, and
// never while the frames already handed out are all held downstream.

#include "linux/screen_stream_fixture.h"

namespace velmora::native::screen_stream_testing {
namespace {

TEST_F(RecordingScreen, AStillScreenDeliversNothingUntilThePointerMoves) {
  auto backdrop = red_backdrop();
  ASSERT_EQ(Spawned({"xdotool", "mousemove", "300", "300"}, xvfb_.display()).wait(), 0);
  Collector frames;
  auto s = stream(recording::DisplayContentFilter{"screen", {}}, whole_screen(true));
  ASSERT_TRUE(s->add_output(recording::StreamOutputType::screen, &frames));
  ASSERT_TRUE(run_sync([&](auto done) { s->start(done); }));
  ASSERT_TRUE(frames.wait_until([&] { return frames.frames_locked() >= 1; }));
  const std::size_t first = frames.frames();
  std::this_thread::sleep_for(2s);
  const std::size_t still = frames.frames();
  EXPECT_LE(still, first + 1);

  ASSERT_EQ(Spawned({"xdotool", "mousemove", "700", "500"}, xvfb_.display()).wait(), 0);
  // The cursor's own pixels are drawn where the pointer now is.
  auto cursor_at_pointer = [&] {
    const auto& frame = frames.last_locked();
    int drawn = 0;
    for (std::int32_t y = 484; y < 516; ++y)
      for (std::int32_t x = 684; x < 716; ++x) drawn += rgb_at(*frame, {x, y}) != kRed;
    return drawn > 0;
  };
  EXPECT_TRUE(frames.wait_until([&] { return frames.frames_locked() > still && cursor_at_pointer(); }));
  const auto last = frames.last();
  EXPECT_EQ(rgb_at(*last, {1200, 800}), kRed);
  ASSERT_TRUE(run_sync([&](auto done) { s->stop(done); }));
}

// A writer resumed over a still screen gets its first frame at once.
TEST_F(RecordingScreen, AnOutputAddedToAStillScreenGetsAFrame) {
  auto backdrop = red_backdrop();
  Collector first, next;
  auto s = stream(recording::DisplayContentFilter{"screen", {}}, whole_screen());
  ASSERT_TRUE(s->add_output(recording::StreamOutputType::screen, &first));
  ASSERT_TRUE(run_sync([&](auto done) { s->start(done); }));
  ASSERT_TRUE(first.wait_until([&] { return first.frames_locked() >= 1; }));
  ASSERT_TRUE(s->remove_output(recording::StreamOutputType::screen, &first));
  ASSERT_TRUE(s->add_output(recording::StreamOutputType::screen, &next));
  EXPECT_TRUE(next.wait_until([&] { return next.frames_locked() >= 1; }));
  EXPECT_EQ(rgb_at(*next.last(), {1200, 800}), kRed);
  ASSERT_TRUE(run_sync([&](auto done) { s->stop(done); }));
}

TEST_F(RecordingScreen, FramesHeldDownstreamStopTheGrabsUntilOneComesBack) {
  Spawned busy({"xterm", "-T", "busy", "-maximized", "-e", "sh", "-c", "while :; do ls -l /usr/bin; done"},
               xvfb_.display());
  ASSERT_NE(find_window("busy"), 0u);
  // Keeps every frame it is given until told to let them go.
  class Holding final : public recording::StreamOutput {
   public:
    void did_output_screen(recording::ScreenSample sample) override {
      std::lock_guard lock(mutex);
      held.push_back(std::move(sample.image));
      ++delivered;
    }
    void did_output_audio(recording::AudioBufferPtr) override {}
    std::mutex mutex;  // guards held, delivered
    std::vector<std::shared_ptr<const recording::ScreenFrame>> held;
    int delivered = 0;
  } output;
  recording::StreamConfiguration configuration = whole_screen();
  configuration.queue_depth = 3;
  auto s = stream(recording::DisplayContentFilter{"screen", {}}, configuration);
  ASSERT_TRUE(s->add_output(recording::StreamOutputType::screen, &output));
  ASSERT_TRUE(run_sync([&](auto done) { s->start(done); }));
  auto delivered = [&] {
    std::lock_guard lock(output.mutex);
    return output.delivered;
  };
  for (int i = 0; i < 1200 && delivered() < 3; ++i) std::this_thread::sleep_for(50ms);
  ASSERT_EQ(delivered(), 3);
  // The terminal keeps printing, yet nothing more arrives while all three are held.
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(delivered(), 3);
  {
    std::lock_guard lock(output.mutex);
    output.held.clear();
  }
  for (int i = 0; i < 1200 && delivered() == 3; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_GT(delivered(), 3);
  ASSERT_TRUE(s->remove_output(recording::StreamOutputType::screen, &output));
  ASSERT_TRUE(run_sync([&](auto done) { s->stop(done); }));
  std::lock_guard lock(output.mutex);
  output.held.clear();
}

}  // namespace
}  // namespace velmora::native::screen_stream_testing
