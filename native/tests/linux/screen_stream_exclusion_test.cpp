// The windows a display recording keeps out (their sharing property, the
// recording border's ring, their tooltips and menus) and what every frame
// shows in their place: the windows beneath, or the root's background.

#include "linux/screen_stream_fixture.h"

namespace velmora::native::screen_stream_testing {
namespace {

TEST_F(RecordingScreen, ExcludedWindowsShowWhatLiesBeneathThemInEveryFrame) {
  auto backdrop = red_backdrop();
  const std::uint32_t panel = windows_->create(1512, 768, 384, 288, kGreen);
  ASSERT_TRUE(screen_shows({1600, 900}, kGreen));

  struct Case {
    const char* name;
    bool registered;
    bool by_pid;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {"not excluded", false, false, kGreen},
      {"excluded by its process", false, true, kRed},
      {"one of our overlays", true, false, kRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.registered) overlays_->add(panel);
    recording::DisplayContentFilter filter{"screen", {}};
    if (c.by_pid) filter.excluded_pids = {::getpid()};
    Collector frames({{1600, 900}, {1000, 500}});
    auto s = stream(filter, whole_screen());
    ASSERT_TRUE(s->add_output(recording::StreamOutputType::screen, &frames));
    ASSERT_TRUE(run_sync([&](auto done) { s->start(done); }));
    // A repaint of the terminal delivers more frames; each must hold.
    Spawned({"xdotool", "mousemove", "1700", "950"}, xvfb_.display()).wait();
    ASSERT_TRUE(frames.wait_until([&] { return frames.frames_locked() >= 1; }));
    ASSERT_TRUE(run_sync([&](auto done) { s->stop(done); }));
    for (const auto& colours : frames.colours()) {
      EXPECT_EQ(colours[0], c.expected);
      EXPECT_EQ(colours[1], kRed);
    }
  }
}

TEST_F(RecordingScreen, TheSharingPropertyAndTheBorderRingDecideWhatIsRepaired) {
  auto backdrop = red_backdrop();
  Spawned blue({"xterm", "-T", "blue", "-bg", "blue", "-geometry", "40x10+100+100"}, xvfb_.display());
  const std::uint32_t client = find_window("blue");
  ASSERT_NE(client, 0u);
  const std::uint32_t frame = windows_->top_level(client);
  const Point inside_blue{200, 180};
  ASSERT_TRUE(screen_shows(inside_blue, kBlue));

  struct Case {
    const char* name;
    std::uint32_t sharing;
    std::uint32_t expected;
  };
  for (const Case& c : {Case{"left out", 0, kRed}, Case{"kept", 1, kBlue}}) {
    SCOPED_TRACE(c.name);
    // As the other programs mark their windows: on the window manager's frame.
    ASSERT_EQ(Spawned({"xprop", "-id", std::to_string(frame), "-f", "_VELMORA_CAPTURE_SHARING", "32c", "-set",
                       "_VELMORA_CAPTURE_SHARING", std::to_string(c.sharing)},
                      xvfb_.display())
                  .wait(),
              0);
    Collector frames({inside_blue});
    auto s = stream(recording::DisplayContentFilter{"screen", {}}, whole_screen());
    ASSERT_TRUE(s->add_output(recording::StreamOutputType::screen, &frames));
    ASSERT_TRUE(run_sync([&](auto done) { s->start(done); }));
    ASSERT_TRUE(frames.wait_until([&] { return frames.frames_locked() >= 1; }));
    ASSERT_TRUE(run_sync([&](auto done) { s->stop(done); }));
    for (const auto& colours : frames.colours()) EXPECT_EQ(colours[0], c.expected);
  }

  // The recording border: a green ring over 800x600, left out.
  const std::uint32_t ring = windows_->create(100, 300, 800, 600, kGreen);
  windows_->shape_ring(ring, 800, 600, 4);
  windows_->set_sharing(ring, 0);
  const Point on_ring{102, 600}, on_top_edge{500, 301}, inside{500, 600};
  ASSERT_TRUE(screen_shows(on_ring, kGreen));
  Collector frames({on_ring, on_top_edge, inside});
  auto s = stream(recording::DisplayContentFilter{"screen", {}}, whole_screen());
  ASSERT_TRUE(s->add_output(recording::StreamOutputType::screen, &frames));
  ASSERT_TRUE(run_sync([&](auto done) { s->start(done); }));
  ASSERT_TRUE(frames.wait_until([&] { return frames.frames_locked() >= 1; }));
  ASSERT_TRUE(run_sync([&](auto done) { s->stop(done); }));
  for (const auto& colours : frames.colours()) EXPECT_EQ(colours, (std::vector<std::uint32_t>{kRed, kRed, kRed}));
}

// Over the bare desktop an excluded window shows the root's own background,
// whatever form it takes, and never black; under a compositing manager it
// shows the wallpaper the manager paints, from the published pixmap.
TEST_F(RecordingScreen, ExcludedWindowsOverTheBareDesktopShowTheRootsBackground) {
  constexpr std::uint32_t kYellow = 0xFFFF00, kCyan = 0x00FFFF, kWhite = 0xFFFFFF;
  const std::uint32_t panel = windows_->create(1500, 800, 300, 200, kGreen);
  windows_->set_sharing(panel, 0);
  // Pixels of the panel at each place of the 2 x 2 tile.
  const std::vector<Point> places{{1600, 900}, {1601, 900}, {1600, 901}, {1601, 901}};

  struct Case {
    const char* name;
    std::vector<std::uint32_t> background;
    bool compositor;
    std::vector<std::uint32_t> expected;
  };
  const Case cases[] = {
      {"a solid colour", {kBlue}, false, {kBlue, kBlue, kBlue, kBlue}},
      {"a tile", {kRed, kYellow, kCyan, kWhite}, false, {kRed, kYellow, kCyan, kWhite}},
      {"the published tile under a compositing manager", {kRed, kYellow, kCyan, kWhite}, true,
       {kRed, kYellow, kCyan, kWhite}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Spawned> compositor;
    if (c.compositor) {
      if (access("/usr/bin/picom", X_OK) != 0) GTEST_SKIP() << "picom is not available";
      windows_->publish_root_pixmap(windows_->set_root_background(c.background));
      compositor = std::make_unique<Spawned>(std::vector<std::string>{"picom", "--backend", "xrender"}, xvfb_.display());
      // picom paints the published tile where the panel is not.
      ASSERT_TRUE(screen_shows({1400, 700}, c.expected[(1400 % 2) + 2 * (700 % 2)]));
    } else {
      windows_->set_root_background(c.background);
      ASSERT_TRUE(screen_shows({1400, 700}, c.expected[0]));
    }
    ASSERT_TRUE(screen_shows({1600, 900}, kGreen));
    Collector frames(places);
    auto s = stream(recording::DisplayContentFilter{"screen", {}}, whole_screen());
    ASSERT_TRUE(s->add_output(recording::StreamOutputType::screen, &frames));
    ASSERT_TRUE(run_sync([&](auto done) { s->start(done); }));
    ASSERT_TRUE(frames.wait_until([&] { return frames.frames_locked() >= 1; }));
    // A second frame repaints from what the first one read.
    Spawned({"xdotool", "mousemove", "300", "300"}, xvfb_.display()).wait();
    windows_->destroy(windows_->create(10, 10, 20, 20, kBlue));
    frames.wait_until([&] { return frames.frames_locked() >= 2; }, 10s);
    ASSERT_TRUE(run_sync([&](auto done) { s->stop(done); }));
    for (const auto& colours : frames.colours()) EXPECT_EQ(colours, c.expected);
    if (compositor) {
      compositor->kill(SIGTERM);
      compositor->wait();
    }
  }
}

// A tooltip or menu of an excluded window is a top-level of its own, made and
// mapped while the recording runs: it is left out as its owner is, from the
// first frame it could appear in; a window of another owner still shows. The
// area our windows cover is published for the interaction recorder.
TEST_F(RecordingScreen, WindowsTransientForAnExcludedWindowAreLeftOutToo) {
  auto backdrop = red_backdrop();
  const std::uint32_t panel = windows_->create(1500, 800, 300, 200, kGreen);
  windows_->set_sharing(panel, 0);
  const Point on_tip{1450, 760}, on_other{600, 500}, on_panel{1600, 900};
  auto covered = std::make_shared<recording::ExcludedScreenArea>();
  Collector frames({on_tip, on_other, on_panel});
  auto s = std::make_unique<ScreenStream>(recording::DisplayContentFilter{"screen", {}}, whole_screen(), nullptr,
                                          overlays_, std::make_shared<linux_platform::PulseAudioSources>(), covered);
  ASSERT_TRUE(s->add_output(recording::StreamOutputType::screen, &frames));
  ASSERT_TRUE(run_sync([&](auto done) { s->start(done); }));
  ASSERT_TRUE(frames.wait_until([&] { return frames.frames_locked() >= 1; }));
  for (int round = 0; round < 5; ++round) {
    const std::uint32_t tip = windows_->create_transient(1400, 740, 120, 40, kBlue, panel);
    const std::uint32_t other = windows_->create(550, 450, 100, 100, kBlue);
    ASSERT_TRUE(screen_shows(on_tip, kBlue));
    const std::size_t seen = frames.frames();
    ASSERT_TRUE(frames.wait_until([&] { return frames.frames_locked() > seen; }));
    windows_->destroy(tip);
    windows_->destroy(other);
  }
  ASSERT_TRUE(run_sync([&](auto done) { s->stop(done); }));
  bool other_seen = false;
  for (const auto& colours : frames.colours()) {
    EXPECT_EQ(colours[0], kRed);
    EXPECT_EQ(colours[2], kRed);
    other_seen = other_seen || colours[1] == kBlue;
  }
  EXPECT_TRUE(other_seen);
  EXPECT_TRUE(covered->contains(on_panel.x, on_panel.y));
  EXPECT_FALSE(covered->contains(on_other.x, on_other.y));
}

}  // namespace
}  // namespace velmora::native::screen_stream_testing
