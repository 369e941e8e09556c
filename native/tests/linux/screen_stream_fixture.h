/*
 * Lets a test put known colours on a real X server, confirm on the server itself that they are
 * there, then record and compare the pixels a stream hands out. Frames arrive through output
 * callbacks while the test body waits, so they are stored under a mutex and a condition variable
 * wakes the waiter. Starting and stopping, which answer through a completion, become blocking
 * calls. Helpers that change windows or the root end with a round trip, so other clients started
 * afterwards find the change in place. The window manager has to be up before a test opens its
 * windows.
 */
#pragma once
// What the screen stream tests share: a private 1920x1080 Xvfb with openbox
// (RecordingScreen), windows of the test's own on a connection of its own
// (TestWindows), and an output that keeps what the tests look at (Collector).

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

namespace velmora::native::screen_stream_testing {

using namespace std::chrono_literals;
using linux_platform::ScreenStream;
using recording::ScreenStreamStopReason;
using testing::Spawned;

// Written as 0xRRGGBB, the form rgb_at and RootPainter::shown return, so the same constant serves
// for drawing and for comparing.
inline constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

struct Point {
  std::int32_t x;
  std::int32_t y;
};

// Rows are stride bytes apart and pixels 4 bytes: with a stride of 7680, point (2, 1) starts at
// byte 7688. Nothing is bounds-checked, so the point must lie inside the frame.
inline std::uint32_t rgb_at(const recording::ScreenFrame& frame, Point p) {
  const std::uint8_t* px = frame.bgrx.data() + static_cast<std::size_t>(p.y) * frame.stride + p.x * 4;
  return static_cast<std::uint32_t>(px[2]) << 16 | static_cast<std::uint32_t>(px[1]) << 8 | px[0];
}

// Keeps what the tests look at: the colours of some points in every frame,
// the last frame, and the audio buffers with the moment each arrived.
class Collector final : public recording::StreamOutput {
 public:
  explicit Collector(std::vector<Point> probes = {}) : probes_(std::move(probes)) {}

  // Adds one row per frame, with colours in the order of the probes. A collector without probes
  // adds an empty row, which keeps the frame count right.
  void did_output_screen(recording::ScreenSample sample) override {
    std::lock_guard lock(mutex_);
    std::vector<std::uint32_t> colours;
    for (Point p : probes_) colours.push_back(rgb_at(*sample.image, p));
    colours_.push_back(std::move(colours));
    last_ = sample.image;
    changed_.notify_all();
  }
  void did_output_audio(recording::AudioBufferPtr buffer) override {
    // Taken before the lock, so time spent waiting for the mutex does not count as part of the
    // arrival. A clock that gives no value is recorded as 0.
    const auto now = recording::RecordingHostClock::now_nanoseconds().value_or(0);
    std::lock_guard lock(mutex_);
    audio_.emplace_back(std::move(buffer), now);
    changed_.notify_all();
  }

  // Waits with a generous bound: a condition, not a timing check.
  bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
    // The condition runs with mutex_ held, so it may use only the _locked accessors; frames() or
    // last() would lock the same non-recursive mutex again. The result is false if the limit
    // passes with the condition still unmet.
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, done);
  }
  std::size_t frames() {
    std::lock_guard lock(mutex_);
    return colours_.size();
  }
  // Returns a copy, so a test can loop over it without holding the lock while further frames
  // arrive.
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
  // True as soon as one sample in the buffers so far is strictly greater than level.
  bool heard_locked(float level) const {
    for (const auto& [buffer, arrived] : audio_)
      for (float v : buffer->samples)
        if (v > level) return true;
    return false;
  }
  // The reference is good only under the lock, since the next frame replaces the pointer; last()
  // gives a copy that keeps its frame alive. Null before the first frame.
  const std::shared_ptr<const recording::ScreenFrame>& last_locked() const { return last_; }

 private:
  const std::vector<Point> probes_;
  std::mutex mutex_;  // guards the members below
  std::condition_variable changed_;
  std::vector<std::vector<std::uint32_t>> colours_;
  std::shared_ptr<const recording::ScreenFrame> last_;
  std::vector<std::pair<recording::AudioBufferPtr, std::uint64_t>> audio_;
};

// Keeps every stop reason in order of arrival, so a test can check both how often the stream
// reported a stop and why.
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

// Blocks until the completion is called and returns its result. The completion must be called
// exactly once: without a call this waits forever, and a second one would use a promise that is
// already satisfied or gone.
inline protocol::NativeResult<void> run_sync(const std::function<void(recording::StreamCompletion)>& call) {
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
  // Closing the connection makes the server destroy the windows created on it, so a test need not
  // destroy each one.
  ~TestWindows() { xcb_disconnect(c_); }

  // A plain override-redirect window the window manager leaves where it is.
  std::uint32_t create(std::int16_t x, std::int16_t y, std::uint16_t width, std::uint16_t height, std::uint32_t rgb) {
    const xcb_window_t window = xcb_generate_id(c_);
    // The server reads the values in mask bit order: the background pixel, then 1 for
    // override-redirect.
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
    // The length leaves out the terminating zero, which is not part of an atom's name. The 0 for
    // only_if_exists creates the atom if no client has used it yet.
    auto* reply = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, sizeof name - 1, name), nullptr);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, reply->atom, XCB_ATOM_CARDINAL, 32, 1, &value);
    std::free(reply);
    sync();
  }
  // Leaves only a frame `thickness` wide, the way the recording border is shaped.
  void shape_ring(std::uint32_t window, std::uint16_t width, std::uint16_t height, std::uint16_t thickness) {
    const auto t = static_cast<std::int16_t>(thickness);
    // Top, bottom, left and right bars; the side bars fit between the other two, so nothing
    // overlaps. For 800x600 and thickness 4, the bottom bar starts at y 596, the right one at x
    // 796, and the sides are 592 high from y 4.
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
    // Stays XCB_NONE for a solid colour, so only the tile form gives a pixmap that can be
    // published.
    xcb_pixmap_t tile = XCB_NONE;
    // Any size other than one takes the tile branch, which reads four entries.
    if (colours.size() == 1) {
      xcb_change_window_attributes(c_, screen_->root, XCB_CW_BACK_PIXEL, colours.data());
    } else {
      tile = xcb_generate_id(c_);
      xcb_create_pixmap(c_, screen_->root_depth, tile, screen_->root, 2, 2);
      const xcb_gcontext_t gc = xcb_generate_id(c_);
      xcb_create_gc(c_, gc, tile, 0, nullptr);
      for (std::size_t i = 0; i < 4; ++i) {
        xcb_change_gc(c_, gc, XCB_GC_FOREGROUND, &colours[i]);
        // Colours fill the tile row by row: index 1 lands at (1, 0) and index 2 at (0, 1). A
        // screen pixel therefore shows entry x % 2 + 2 * (y % 2).
        const xcb_rectangle_t pixel{static_cast<std::int16_t>(i % 2), static_cast<std::int16_t>(i / 2), 1, 1};
        xcb_poly_fill_rectangle(c_, tile, gc, 1, &pixel);
      }
      xcb_free_gc(c_, gc);
      xcb_change_window_attributes(c_, screen_->root, XCB_CW_BACK_PIXMAP, &tile);
    }
    // A new background attribute does not repaint what is already shown. Zero width and height
    // extend the clear to the far edges, so the whole root is redrawn.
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
    // Set before mapping, so the owner can already be read when the window first appears.
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &owner);
    xcb_map_window(c_, window);
    sync();
    return window;
  }
  void destroy(std::uint32_t window) {
    xcb_destroy_window(c_, window);
    sync();
  }
  // Climbs from parent to parent until the next one is the root. For a client reparented by the
  // window manager this gives the frame around it; a window directly under the root is returned as
  // it is. If a query fails, the last window reached is the answer.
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
  // The server handles one connection's requests in order, so a reply to this one means the
  // earlier ones have been processed. It also flushes the output buffer.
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
    // Copied into a string before setenv, which may invalidate the pointer getenv returned.
    const char* old = std::getenv("DISPLAY");
    if (old) saved_display_ = old;
    setenv("DISPLAY", xvfb_.display().c_str(), 1);
    manager_ = std::make_unique<Spawned>(std::vector<std::string>{"openbox"}, xvfb_.display());
    // Without a running manager, nothing would act on the -maximized that the terminals ask for.
    ASSERT_TRUE(testing::wait_for_window_manager(xvfb_.display())) << "openbox never started";
    windows_ = std::make_unique<TestWindows>(xvfb_.display());
  }
  void TearDown() override {
    // The test's connection is closed while the server still runs; xvfb_ is a member and goes
    // later.
    windows_.reset();
    manager_.reset();
    if (saved_display_)
      setenv("DISPLAY", saved_display_->c_str(), 1);
    else
      unsetenv("DISPLAY");
  }

  // Client id of a mapped window titled exactly `title`, or 0.
  std::uint32_t find_window(const std::string& title) {
    // 600 tries with 100 ms between them allow at least a minute for a slow program to map its
    // window.
    for (int attempt = 0; attempt < 600; ++attempt) {
      const std::string out =
          testing::output_of({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, xvfb_.display());
      // Only the first id in the output is read; empty output parses as 0 and leads to another
      // try.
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
      // A refused read is an empty optional, which equals no colour, so it counts as not yet
      // shown. The 1200 tries span at least a minute.
      if (screen.shown(static_cast<std::int16_t>(p.x), static_cast<std::int16_t>(p.y)) == rgb) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // A red terminal over the whole screen, painted.
  std::unique_ptr<Spawned> red_backdrop() {
    auto terminal = std::make_unique<Spawned>(
        std::vector<std::string>{"xterm", "-T", "backdrop", "-bg", "red", "-maximized"}, xvfb_.display());
    // Fatal assertions need a function returning void, so these are EXPECT: a failure is recorded
    // and the test goes on.
    EXPECT_NE(find_window("backdrop"), 0u);
    EXPECT_TRUE(screen_shows({1600, 900}, kRed));
    EXPECT_TRUE(screen_shows({700, 500}, kRed));
    return terminal;
  }

  // Source and output have the size of the Xvfb screen, so a point has the same coordinates in a
  // frame as on the display.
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

  // Hands the stream the same registry the fixture holds, so a window a test adds to overlays_ is
  // known to the stream as well.
  std::unique_ptr<ScreenStream> stream(recording::ScreenContentFilter filter,
                                       recording::StreamConfiguration configuration,
                                       std::shared_ptr<recording::ScreenStreamDelegate> delegate = nullptr) {
    return std::make_unique<ScreenStream>(std::move(filter), std::move(configuration), std::move(delegate), overlays_,
                                          std::make_shared<linux_platform::PulseAudioSources>());
  }

  // Declared first so that it is destroyed last, after the members that depend on its display.
  testing::Xvfb xvfb_{"1920x1080x24"};
  std::optional<std::string> saved_display_;
  std::unique_ptr<Spawned> manager_;
  std::unique_ptr<TestWindows> windows_;
  std::shared_ptr<recording::OverlayWindowRegistry> overlays_ = std::make_shared<recording::OverlayWindowRegistry>();
};

}  // namespace velmora::native::screen_stream_testing
