// The recording screen stream against a private 1920x1080 Xvfb with openbox:
// a window target's own pixels and the stream's end when it closes, system
// audio, and what start and stop refuse. What each frame shows of the windows
// kept out is in screen_stream_exclusion_test, when frames come in
// screen_stream_pacing_test.

#include "linux/screen_stream_fixture.h"

namespace velmora::native::screen_stream_testing {
namespace {

TEST_F(RecordingScreen, AWindowIsRecordedWithItsOwnPixelsAndEndsTheStreamWhenItCloses) {
  Spawned note({"xterm", "-T", "note", "-bg", "green", "-geometry", "60x20+100+100"}, xvfb_.display());
  const std::uint32_t client = find_window("note");
  ASSERT_NE(client, 0u);
  auto listed = linux_platform::XcbScreen().windows();
  ASSERT_TRUE(listed);
  const auto window = std::find_if(listed->begin(), listed->end(), [&](const auto& w) { return w.id == client; });
  ASSERT_NE(window, listed->end());
  const screenshot::PixelRect bounds = window->frame;
  const Point covered{static_cast<std::int32_t>(bounds.width * 3 / 4), static_cast<std::int32_t>(bounds.height / 2)};
  Spawned cover({"xterm", "-T", "cover", "-bg", "red", "-geometry", "60x40+300+50"}, xvfb_.display());
  ASSERT_NE(find_window("cover"), 0u);
  ASSERT_TRUE(screen_shows({static_cast<std::int32_t>(bounds.x) + covered.x, static_cast<std::int32_t>(bounds.y) + covered.y},
                           kRed));

  recording::StreamConfiguration configuration = whole_screen();
  configuration.source_rect = {0, 0, static_cast<double>(bounds.width), static_cast<double>(bounds.height)};
  auto delegate = std::make_shared<CountingDelegate>();
  Collector frames({covered});
  auto s = stream(recording::WindowContentFilter{client}, configuration, delegate);
  ASSERT_TRUE(s->add_output(recording::StreamOutputType::screen, &frames));
  ASSERT_TRUE(run_sync([&](auto done) { s->start(done); }));
  ASSERT_TRUE(frames.wait_until([&] { return frames.frames_locked() >= 1; }));
  for (const auto& colours : frames.colours()) EXPECT_EQ(colours[0], kGreen);
  EXPECT_EQ(frames.last()->width, bounds.width);

  note.kill(SIGKILL);
  note.wait();
  for (int i = 0; i < 1200 && delegate->reasons().empty(); ++i) std::this_thread::sleep_for(50ms);
  // Stopping a stream that ended on its own fails; the delegate heard of it once.
  EXPECT_FALSE(run_sync([&](auto done) { s->stop(done); }));
  s.reset();
  EXPECT_EQ(delegate->reasons(), std::vector<ScreenStreamStopReason>{ScreenStreamStopReason::window_closed});
}

TEST_F(RecordingScreen, SystemAudioArrivesAsStampedStereoFloatBuffers) {
  testing::PulseServer pulse;
  if (!pulse.running()) GTEST_SKIP() << "pulseaudio is not available";
  recording::StreamConfiguration configuration = whole_screen();
  configuration.captures_audio = true;
  Collector output;
  auto s = stream(recording::DisplayContentFilter{"screen", {}}, configuration);
  ASSERT_TRUE(s->add_output(recording::StreamOutputType::audio, &output));
  ASSERT_TRUE(pulse.play_tone(0.5, 1.0));
  ASSERT_TRUE(run_sync([&](auto done) { s->start(done); }));
  // On a busy machine the player can start after the first buffers: the wait
  // ends once the tone is heard, or at its bound (and the check below fails).
  output.wait_until([&] { return output.audio_locked() >= 25 && output.heard_locked(0.25f); });
  ASSERT_TRUE(s->remove_output(recording::StreamOutputType::audio, &output));
  ASSERT_TRUE(run_sync([&](auto done) { s->stop(done); }));

  const auto buffers = output.audio();
  std::uint64_t previous = 0;
  bool heard = false;
  for (const auto& [buffer, arrived] : buffers) {
    EXPECT_EQ(buffer->channels, 2);
    EXPECT_EQ(buffer->sample_rate, 48'000);
    EXPECT_GT(buffer->pts_ns, previous);
    previous = buffer->pts_ns;
    // A buffer read late is stamped at its recording, before its arrival;
    // never after it, nor as far back as the idle sink's two-second block.
    const auto lag = static_cast<std::int64_t>(arrived) - static_cast<std::int64_t>(buffer->pts_ns);
    EXPECT_GE(lag, -recording::SoundCaptureTimeline::kEarlyNanoseconds) << "stamped " << -lag << " ns after it arrived";
    EXPECT_LE(lag, 500'000'000) << "stamped " << lag << " ns before it arrived";
    for (float v : buffer->samples) heard = heard || v > 0.25f;
  }
  EXPECT_TRUE(heard) << "the tone never reached the monitor";
}

TEST_F(RecordingScreen, StartAndStopRefuseWhatTheStreamCannotDo) {
  const auto unavailable = protocol::NativeFailure{protocol::NativeServiceError{
      protocol::NativeErrorCode::contentUnavailable, "Shareable screen content is temporarily unavailable.", true}};
  struct Case {
    const char* name;
    recording::ScreenContentFilter filter;
  };
  const Case cases[] = {
      {"a display the server does not have", recording::DisplayContentFilter{"nowhere", {}}},
      {"a window that does not exist", recording::WindowContentFilter{0x7ffffe}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = stream(c.filter, whole_screen());
    const auto started = run_sync([&](auto done) { s->start(done); });
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), unavailable);
    EXPECT_FALSE(run_sync([&](auto done) { s->stop(done); }));
  }

  {
    // System audio with no sound server answering: the start names that source.
    SCOPED_TRACE("system audio without a sound server");
    const char* saved = std::getenv("PULSE_SERVER");
    const std::optional<std::string> server = saved ? std::optional<std::string>(saved) : std::nullopt;
    setenv("PULSE_SERVER", "unix:/nonexistent/velmora-no-sound-server", 1);
    recording::StreamConfiguration configuration = whole_screen();
    configuration.captures_audio = true;
    auto s = stream(recording::DisplayContentFilter{"screen", {}}, configuration);
    const auto started = run_sync([&](auto done) { s->start(done); });
    if (server)
      setenv("PULSE_SERVER", server->c_str(), 1);
    else
      unsetenv("PULSE_SERVER");
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), protocol::NativeFailure{recording::system_audio_unavailable()});
  }

  auto s = stream(recording::DisplayContentFilter{"screen", {}}, whole_screen());
  EXPECT_FALSE(run_sync([&](auto done) { s->stop(done); })) << "stopped before it started";
  ASSERT_TRUE(run_sync([&](auto done) { s->start(done); }));
  EXPECT_FALSE(run_sync([&](auto done) { s->start(done); })) << "started twice";
  Collector first, second;
  ASSERT_TRUE(s->add_output(recording::StreamOutputType::screen, &first));
  EXPECT_FALSE(s->add_output(recording::StreamOutputType::screen, &second)) << "a second screen output";
  EXPECT_FALSE(s->remove_output(recording::StreamOutputType::screen, &second));
  ASSERT_TRUE(s->remove_output(recording::StreamOutputType::screen, &first));
  EXPECT_TRUE(run_sync([&](auto done) { s->stop(done); }));
}

}  // namespace
}  // namespace velmora::native::screen_stream_testing
