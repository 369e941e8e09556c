// The recording screen stream against a private 1920x1080 Xvfb with openbox:
// which pixels each delivered frame shows, when frames are delivered at all,
// the stream's end when its window goes, and system audio.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "linux/pulse_audio_sources.h"
#include "linux/root_painter.h"
#include "linux/screen_stream.h"
#include "linux/xcb_screen.h"
#include "recording/recording_clocks.h"
#include "recording/recording_errors.h"
#include "recording/sound_capture_timeline.h"
#include "support/pulse_server.h"
#include "support/spawned.h"
#include "support/xvfb.h"

namespace velmora::native {
namespace {

using namespace std::chrono_literals;
using linux_platform::ScreenStream;
using recording::ScreenStreamStopReason;
using testing::Spawned;

constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

struct Point {
  std::int32_t x;
  std::int32_t y;
};

std::uint32_t rgb_at(const recording::ScreenFrame& frame, Point p) {
  const std::uint8_t* px = frame.bgrx.data() + static_cast<std::size_t>(p.y) * frame.stride + p.x * 4;
  return static_cast<std::uint32_t>(px[2]) << 16 | static_cast<std::uint32_t>(px[1]) << 8 | px[0];
}

// Keeps what the tests look at: the colours of some points in every frame,
// the last frame, and the audio buffers with the moment each arrived.
class Collector final : public recording::StreamOutput {
 public:
  explicit Collector(std::vector<Point> probes = {}) : probes_(std::move(probes)) {}

  void did_output_screen(recording::ScreenSample sample) override {
    std::lock_guard lock(mutex_);
    std::vector<std::uint32_t> colours;
    for (Point p : probes_) colours.push_back(rgb_at(*sample.image, p));
    colours_.push_back(std::move(colours));
    last_ = sample.image;
    changed_.notify_all();
  }
  void did_output_audio(recording::AudioBufferPtr buffer) override {
    const auto now = recording::RecordingHostClock::now_nanoseconds().value_or(0);
    std::lock_guard lock(mutex_);
    audio_.emplace_back(std::move(buffer), now);
    changed_.notify_all();
  }

  // Waits with a generous bound: a condition, not a timing check.
  bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, done);
  }
  std::size_t frames() {
    std::lock_guard lock(mutex_);
    return colours_.size();
  }
  std::vector<std::vector<std::uint32_t>> colours() {
    std::lock_guard lock(mutex_);
    return colours_;
  }
  std::shared_ptr<const recording::ScreenFrame> last() {
    std::lock_guard lock(mutex_);
    return last_;
  }
  std::vector<std::pair<recording::AudioBufferPtr, std::uint64_t>> audio() {
    std::lock_guard lock(mutex_);
    return audio_;
  }
  // Only while the lock is held, inside wait_until.
  std::size_t frames_locked() const { return colours_.size(); }
  std::size_t audio_locked() const { return audio_.size(); }
  bool heard_locked(float level) const {
    for (const auto& [buffer, arrived] : audio_)
      for (float v : buffer->samples)
        if (v > level) return true;
    return false;
  }
  const std::shared_ptr<const recording::ScreenFrame>& last_locked() const { return last_; }

 private:
  const std::vector<Point> probes_;
  std::mutex mutex_;  // guards the members below
  std::condition_variable changed_;
  std::vector<std::vector<std::uint32_t>> colours_;
  std::shared_ptr<const recording::ScreenFrame> last_;
  std::vector<std::pair<recording::AudioBufferPtr, std::uint64_t>> audio_;
};

class CountingDelegate final : public recording::ScreenStreamDelegate {
 public:
  void stream_did_stop_with_error(ScreenStreamStopReason reason) override {
    std::lock_guard lock(mutex_);
    reasons_.push_back(reason);
  }
  std::vector<ScreenStreamStopReason> reasons() {
    std::lock_guard lock(mutex_);
    return reasons_;
  }

 private:
  std::mutex mutex_;  // guards reasons_
  std::vector<ScreenStreamStopReason> reasons_;
};

protocol::NativeResult<void> run_sync(const std::function<void(recording::StreamCompletion)>& call) {
  std::promise<protocol::NativeResult<void>> done;
  call([&](protocol::NativeResult<void> result) { done.set_value(std::move(result)); });
  return done.get_future().get();
}

// Windows of the test's own, on a connection of its own.
class TestWindows {
 public:
  explicit TestWindows(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
  }
  ~TestWindows() { xcb_disconnect(c_); }

  // A plain override-redirect window the window manager leaves where it is.
  std::uint32_t create(std::int16_t x, std::int16_t y, std::uint16_t width, std::uint16_t height, std::uint32_t rgb) {
    const xcb_window_t window = xcb_generate_id(c_);
    const std::uint32_t values[] = {rgb, 1};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, screen_->root, x, y, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c_, window);
    sync();
    return window;
  }
  void set_sharing(std::uint32_t window, std::uint32_t value) {
    const char name[] = "_VELMORA_CAPTURE_SHARING";
    auto* reply = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, sizeof name - 1, name), nullptr);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, reply->atom, XCB_ATOM_CARDINAL, 32, 1, &value);
    std::free(reply);
    sync();
  }
  // Leaves only a frame `thickness` wide, the way the recording border is shaped.
  void shape_ring(std::uint32_t window, std::uint16_t width, std::uint16_t height, std::uint16_t thickness) {
    const auto t = static_cast<std::int16_t>(thickness);
    const xcb_rectangle_t ring[] = {{0, 0, width, thickness},
                                    {0, static_cast<std::int16_t>(height - thickness), width, thickness},
                                    {0, t, thickness, static_cast<std::uint16_t>(height - 2 * thickness)},
                                    {static_cast<std::int16_t>(width - thickness), t, thickness,
                                     static_cast<std::uint16_t>(height - 2 * thickness)}};
    xcb_shape_rectangles(c_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, window, 0, 0, 4,
                         ring);
    sync();
  }
  // The root's own background: one pixel colour, or a 2 x 2 tile of four
  // (repeated from the root's origin). Answers the tile's pixmap.
  std::uint32_t set_root_background(const std::vector<std::uint32_t>& colours) {
    xcb_pixmap_t tile = XCB_NONE;
    if (colours.size() == 1) {
      xcb_change_window_attributes(c_, screen_->root, XCB_CW_BACK_PIXEL, colours.data());
    } else {
      tile = xcb_generate_id(c_);
      xcb_create_pixmap(c_, screen_->root_depth, tile, screen_->root, 2, 2);
      const xcb_gcontext_t gc = xcb_generate_id(c_);
      xcb_create_gc(c_, gc, tile, 0, nullptr);
      for (std::size_t i = 0; i < 4; ++i) {
        xcb_change_gc(c_, gc, XCB_GC_FOREGROUND, &colours[i]);
        const xcb_rectangle_t pixel{static_cast<std::int16_t>(i % 2), static_cast<std::int16_t>(i / 2), 1, 1};
        xcb_poly_fill_rectangle(c_, tile, gc, 1, &pixel);
      }
      xcb_free_gc(c_, gc);
      xcb_change_window_attributes(c_, screen_->root, XCB_CW_BACK_PIXMAP, &tile);
    }
    xcb_clear_area(c_, 0, screen_->root, 0, 0, 0, 0);
    sync();
    return tile;
  }
  // As a wallpaper setter publishes its picture for compositing managers.
  void publish_root_pixmap(std::uint32_t pixmap) {
    const char name[] = "_XSETROOT_ID";
    auto* reply = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, sizeof name - 1, name), nullptr);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, screen_->root, reply->atom, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    std::free(reply);
    sync();
  }
  // A toolkit's tooltip: override-redirect, transient for the window it explains.
  std::uint32_t create_transient(std::int16_t x, std::int16_t y, std::uint16_t width, std::uint16_t height,
                                 std::uint32_t rgb, std::uint32_t owner) {
    const xcb_window_t window = xcb_generate_id(c_);
    const std::uint32_t values[] = {rgb, 1};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, screen_->root, x, y, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &owner);
    xcb_map_window(c_, window);
    sync();
    return window;
  }
  void destroy(std::uint32_t window) {
    xcb_destroy_window(c_, window);
    sync();
  }
  std::uint32_t top_level(std::uint32_t window) {
    for (;;) {
      auto* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr);
      if (!tree) return window;
      const xcb_window_t parent = tree->parent;
      std::free(tree);
      if (parent == screen_->root || parent == XCB_NONE) return window;
      window = parent;
    }
  }

 private:
  void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }
  xcb_connection_t* c_;
  xcb_screen_t* screen_;
};

class RecordingScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!xvfb_.running()) GTEST_SKIP() << "Xvfb is not available";
    if (access("/usr/bin/openbox", X_OK) != 0 || access("/usr/bin/xdotool", X_OK) != 0 ||
        access("/usr/bin/xterm", X_OK) != 0)
      GTEST_SKIP() << "openbox, xdotool or xterm is not available";
    const char* old = std::getenv("DISPLAY");
    if (old) saved_display_ = old;
    setenv("DISPLAY", xvfb_.display().c_str(), 1);
    manager_ = std::make_unique<Spawned>(std::vector<std::string>{"openbox"}, xvfb_.display());
    ASSERT_TRUE(testing::wait_for_window_manager(xvfb_.display())) << "openbox never started";
    windows_ = std::make_unique<TestWindows>(xvfb_.display());
  }
  void TearDown() override {
    windows_.reset();
    manager_.reset();
    if (saved_display_)
      setenv("DISPLAY", saved_display_->c_str(), 1);
    else
      unsetenv("DISPLAY");
  }

  // Client id of a mapped window titled exactly `title`, or 0.
  std::uint32_t find_window(const std::string& title) {
    for (int attempt = 0; attempt < 600; ++attempt) {
      const std::string out =
          testing::output_of({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, xvfb_.display());
      if (const auto id = static_cast<std::uint32_t>(std::strtoul(out.c_str(), nullptr, 10)); id != 0) return id;
      std::this_thread::sleep_for(100ms);
    }
    return 0;
  }

  // Waits until the screen itself shows `rgb` at `p`, our own windows
  // included: the server's pixels, not a capture's.
  bool screen_shows(Point p, std::uint32_t rgb) {
    testing::RootPainter screen(xvfb_.display());
    for (int attempt = 0; attempt < 1200; ++attempt) {
      if (screen.shown(static_cast<std::int16_t>(p.x), static_cast<std::int16_t>(p.y)) == rgb) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // A red terminal over the whole screen, painted.
  std::unique_ptr<Spawned> red_backdrop() {
    auto terminal = std::make_unique<Spawned>(
        std::vector<std::string>{"xterm", "-T", "backdrop", "-bg", "red", "-maximized"}, xvfb_.display());
    EXPECT_NE(find_window("backdrop"), 0u);
    EXPECT_TRUE(screen_shows({1600, 900}, kRed));
    EXPECT_TRUE(screen_shows({700, 500}, kRed));
    return terminal;
  }

  static recording::StreamConfiguration whole_screen(bool cursor = false) {
    recording::StreamConfiguration configuration;
    configuration.source_rect = {0, 0, 1920, 1080};
    configuration.width = 1920;
    configuration.height = 1080;
    configuration.minimum_frame_interval = recording::MediaTime::make(1, 30);
    configuration.queue_depth = 5;
    configuration.shows_cursor = cursor;
    return configuration;
  }

  std::unique_ptr<ScreenStream> stream(recording::ScreenContentFilter filter,
                                       recording::StreamConfiguration configuration,
                                       std::shared_ptr<recording::ScreenStreamDelegate> delegate = nullptr) {
    return std::make_unique<ScreenStream>(std::move(filter), std::move(configuration), std::move(delegate), overlays_,
                                          std::make_shared<linux_platform::PulseAudioSources>());
  }

  testing::Xvfb xvfb_{"1920x1080x24"};
  std::optional<std::string> saved_display_;
  std::unique_ptr<Spawned> manager_;
  std::unique_ptr<TestWindows> windows_;
  std::shared_ptr<recording::OverlayWindowRegistry> overlays_ = std::make_shared<recording::OverlayWindowRegistry>();
};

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

}  // namespace
}  // namespace velmora::native

namespace velmora::native {
namespace {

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
}  // namespace velmora::native
