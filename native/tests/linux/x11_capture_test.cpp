// The helper against a private Xvfb screen of 3840x1080 split into two
// monitors, the way a two-display desktop reports itself through RandR.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/base64.h"
#include "core/json.h"
#include "linux/root_painter.h"
#include "models/capture_model.h"
#include "support/helper_process.h"
#include "support/png_file.h"
#include "support/spawned.h"
#include "support/xvfb.h"

namespace velmora::native {
namespace {

namespace fs = std::filesystem;
using core::json::Json;

using testing::Spawned;

// Waits, cheaply, until a window titled exactly `title` is mapped: every
// listing by the helper costs a whole process start, which under a sanitizer
// on a busy machine is seconds, so the helper is asked only once it can succeed.
bool wait_until_mapped(const std::string& title, const std::string& display) {
  // The title goes into a regular expression, so ^ and $ keep "probe" from matching a longer
  // title, and a title with special characters would need escaping. --sync blocks until a match
  // exists; timeout ends that wait after 120 s with a nonzero status, which comes back as false.
  return Spawned({"timeout", "120", "xdotool", "search", "--sync", "--onlyvisible", "--name", "^" + title + "$"},
                 display)
             .wait() == 0;
}

// Gives each test its own X screen, split by SetUp into a monitor over columns 0 to 1919 and
// another over 1920 to 3839, plus a temporary folder for the images. Tests put windows or painted
// pixels on that screen, run the helper as a separate process against it, and compare its JSON
// reply and PNG files with what they drew. googletest builds a new fixture object per test, so
// windows and files of one test are not seen by the next.
class TwoMonitorScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp at once and the test body is not run, so folder_ is still
    // empty after either skip.
    if (!xvfb_.running()) GTEST_SKIP() << "Xvfb is not available";
    if (access("/usr/bin/xrandr", X_OK) != 0) GTEST_SKIP() << "xrandr is not available";
    // The first monitor takes over the screen's output, so it is named after
    // it; the second has no output and keeps its own name.
    ASSERT_EQ(Spawned({"xrandr", "--setmonitor", "left", "1920/508x1080/286+0+0", "screen"}, xvfb_.display()).wait(),
              0);
    // Each side reads pixels/millimetres and the offset follows, so +1920+0 starts this monitor
    // right where the first one ends.
    ASSERT_EQ(Spawned({"xrandr", "--setmonitor", "right", "1920/508x1080/286+1920+0", "none"}, xvfb_.display()).wait(),
              0);
    // mkdtemp overwrites the X characters in place, hence the writable local string. The pointer
    // it returns points into tmpl, and folder_ takes its own copy before tmpl goes away.
    std::string tmpl = (fs::temp_directory_path() / "velmora-x11.XXXXXX").string();
    folder_ = ::mkdtemp(tmpl.data());
  }
  void TearDown() override {
    // TearDown also runs after a skipped or failed SetUp, when there may be no folder to remove.
    if (!folder_.empty()) fs::remove_all(folder_);
  }

  testing::HelperRun helper(const std::vector<std::string>& args) const {
    // The display is passed in the helper's environment for this run alone; the test process keeps
    // its own DISPLAY.
    return testing::run_helper(args, {.env = {{"DISPLAY", xvfb_.display()}}});
  }

  // Base64 turns the JSON into one plain command-line argument, with no quotes or spaces to
  // escape.
  static std::string request_text(const Json& request) { return core::base64::encode(request.dump()); }

  // The width must stay 2 x 1920 for the monitors set in SetUp to cover the screen exactly.
  testing::Xvfb xvfb_{"3840x1080x24"};
  fs::path folder_;
};

TEST_F(TwoMonitorScreen, ListsBothMonitorsAndTheWindowsOnThem) {
  // xterm takes its size in character cells but its position in pixels: x = 2000 lies 80 pixels
  // inside the right monitor.
  Spawned probe({"xterm", "-T", "probe", "-geometry", "40x10+2000+100"}, xvfb_.display());
  ASSERT_GT(probe.pid(), 0);

  // The terminal maps its window a moment after it starts.
  ASSERT_TRUE(wait_until_mapped("probe", xvfb_.display())) << "the probe was never mapped";
  std::optional<models::CaptureContextPayload> context;
  std::optional<models::WindowInfo> window;
  // A mapped window still has to turn up in the helper's own listing, so this asks up to 40 times.
  // context is replaced on each pass, and the loop ends on the pass that found the window, so all
  // checks below look at one and the same listing.
  for (int attempt = 0; attempt < 40 && !window; ++attempt) {
    auto run = helper({"list"});
    ASSERT_EQ(run.status, 0) << run.out;
    auto reply = core::json::parse_strict(run.out);
    ASSERT_TRUE(reply);
    context = models::CaptureContextPayload::from_json((*reply)["data"], "data").value();
    for (const auto& w : context->windows)
      if (w.title == "probe") window = w;
    if (!window) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(window) << "the terminal never showed";
  // Vectors compare element by element, so the order counts too: the monitor at the origin comes
  // first and is the one with the closing flag set.
  const std::vector<models::DisplayInfo> displays{
      {"screen", {0, 0, 1920, 1080}, 1, {1920, 1080}, true},
      {"right", {1920, 0, 1920, 1080}, 1, {1920, 1080}, false},
  };
  EXPECT_EQ(context->permission, models::PermissionStatus::granted);
  EXPECT_EQ(context->displays, displays);
  EXPECT_EQ(window->display_id, "right");
  // This holds only while Spawned's pid is that of xterm itself; a wrapper such as timeout in
  // front of it would change the number.
  EXPECT_EQ(window->owner_pid, probe.pid());
  // XTerm is the class half of the terminal's WM_CLASS property; the instance half is the
  // lower-case xterm.
  EXPECT_EQ(window->owner_name, "XTerm");
  // No window manager runs in this test, so nothing adds a frame or moves the window and the
  // requested position can be compared exactly.
  EXPECT_EQ(window->frame_points.x, 2000);
  EXPECT_EQ(window->frame_points.y, 100);
  EXPECT_EQ(window->layer, 0);
  EXPECT_TRUE(window->is_on_screen);
  EXPECT_TRUE(context->ui_elements.empty());
}

TEST_F(TwoMonitorScreen, PrepareCaptureFreezesEachMonitorIntoItsOwnFrame) {
  testing::RootPainter painter(xvfb_.display());
  ASSERT_TRUE(painter.connected());
  // The background has to be painted first, as it covers both monitors and would wipe out the
  // mark.
  painter.fill(0, 0, 3840, 1080, 0x204060);
  // In the right monitor's own coordinates the mark covers columns 5 to 14 and rows 7 to 16, which
  // the pixel checks at the end rely on.
  painter.fill(1920 + 5, 7, 10, 10, 0xFF8000);

  const std::string session = "0f8fad5b-d9cb-469f-a165-70867728950e";
  const fs::path session_folder = folder_ / session;
  // The folder bears the session id as its name and exists before the helper is asked to write
  // into it.
  fs::create_directory(session_folder);
  auto run = helper({"prepare-capture", "--request-json",
                     request_text({{"schemaVersion", 1}, {"sessionId", session}, {"directory", session_folder.string()}})});
  ASSERT_EQ(run.status, 0) << run.out;
  auto reply = core::json::parse_strict(run.out);
  ASSERT_TRUE(reply);
  const Json& captures = (*reply)["data"]["captures"];
  ASSERT_EQ(captures.size(), 2u);
  // Files are numbered in the order of the captures: index 0 is the left monitor and goes to
  // 0.png, index 1 the right one.
  EXPECT_EQ(captures[0]["image"]["path"], (session_folder / "0.png").string());
  EXPECT_EQ(captures[1]["displayId"], "right");

  // The set gives the names a fixed order, which directory_iterator does not promise, and
  // comparing all of them also catches a leftover temporary file.
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(session_folder)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"0.png", "1.png"}));
  auto left = testing::read_png((session_folder / "0.png").string());
  auto right = testing::read_png((session_folder / "1.png").string());
  ASSERT_TRUE(left && right);
  using Size = std::pair<std::int64_t, std::int64_t>;
  EXPECT_EQ(Size(left->width, left->height), Size(1920, 1080));
  EXPECT_EQ(Size(right->width, right->height), Size(1920, 1080));
  // This is where the mark sits on the other monitor, so a frame taken from the wrong half of the
  // screen would be orange here.
  EXPECT_EQ(left->rgb(5, 7), 0x204060u);
  EXPECT_EQ(left->rgb(1919, 1079), 0x204060u);
  EXPECT_EQ(right->rgb(5, 7), 0xFF8000u);
  EXPECT_EQ(right->rgb(14, 16), 0xFF8000u);
  // One step past the mark in both directions: 5 + 10 = 15 and 7 + 10 = 17.
  EXPECT_EQ(right->rgb(15, 17), 0x204060u);
}

TEST_F(TwoMonitorScreen, TheCaptureWorkerListsAndFreezesOneRequestAfterAnother) {
  const std::string session = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
  const fs::path session_folder = folder_ / session;
  fs::create_directory(session_folder);
  // The two requests have different ids, so a reply can be matched to the request it answers.
  const Json list{{"schemaVersion", 1},
                  {"requestId", "0f8fad5b-d9cb-469f-a165-70867728950e"},
                  {"arguments", {"list", "--exclude-parent-application"}}};
  const Json prepare{
      {"schemaVersion", 1},
      {"requestId", "16fd2706-8baf-433b-82eb-8c7fada847da"},
      {"arguments",
       {"prepare-capture", "--request-json",
        request_text({{"schemaVersion", 1}, {"sessionId", session}, {"directory", session_folder.string()}})}}};
  // Each request is one line of JSON ended by a newline. Both are handed over as a single input to
  // one worker process, which has to deal with them in turn and then exit with status 0.
  auto run = testing::run_helper({"capture-worker"}, {.input = list.dump() + "\n" + prepare.dump() + "\n",
                                                      .env = {{"DISPLAY", xvfb_.display()}}});
  EXPECT_EQ(run.status, 0);
  std::vector<Json> lines;
  // Cuts the output at its newlines, with start moving just past each one. Text after the last
  // newline is not collected, so a reply counts only when its line is complete.
  std::size_t start = 0;
  for (std::size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(*core::json::parse_strict(run.out.substr(start, end - start)));
  // Two requests give three lines: the worker writes one line ahead of the replies, so those begin
  // at index 1 and follow the order of the requests.
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_EQ(lines[1]["requestId"], list["requestId"]);
  EXPECT_EQ(lines[1]["ok"], true);
  EXPECT_EQ(lines[1]["data"]["displays"].size(), 2u);
  EXPECT_EQ(lines[2]["requestId"], prepare["requestId"]);
  EXPECT_EQ(lines[2]["data"]["captures"].size(), 2u) << lines[2].dump();
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(session_folder)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"0.png", "1.png"}));
}

TEST_F(TwoMonitorScreen, CapturesARegionWidenedToWholePixels) {
  testing::RootPainter painter(xvfb_.display());
  ASSERT_TRUE(painter.connected());
  painter.fill(0, 0, 3840, 1080, 0x000000);
  // These marks pin the widened region's corners: (10, 10) on the right monitor is its first
  // pixel, (110, 60) its last, and the white one at (111, 61) lies just outside. A region shifted
  // by one pixel both ways would show white in its last corner.
  painter.fill(1920 + 10, 10, 1, 1, 0x11AA22);
  painter.fill(1920 + 110, 60, 1, 1, 0x3344CC);
  painter.fill(1920 + 111, 61, 1, 1, 0xFFFFFF);

  const std::string out = (folder_ / "region.png").string();
  // The rectangle is in coordinates of the whole screen, not of the display. Horizontally it runs
  // from 1930.25 to 2030.25, which widens to 1930 to 2031 and so 101 pixels; vertically 10.25 to
  // 60.25 widens to 10 to 61, giving 51.
  Json request{{"kind", "region"},
               {"displayId", "right"},
               {"rectPoints", {{"x", 1930.25}, {"y", 10.25}, {"width", 100}, {"height", 50}}},
               {"outputPath", out}};
  auto run = helper({"capture", "--request-json", request_text(request)});
  ASSERT_EQ(run.status, 0) << run.out;
  // The reply is compared as text, which pins the key order and the closing newline as well. The
  // path is pasted in as it is, so it must hold nothing that JSON would escape.
  EXPECT_EQ(run.out, R"({"data":{"heightPixels":51,"path":")" + out +
                         R"(","scaleFactor":1,"widthPixels":101},"ok":true,"schemaVersion":1})" "\n");
  auto png = testing::read_png(out);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 101);
  EXPECT_EQ(png->height, 51);
  EXPECT_EQ(png->rgb(0, 0), 0x11AA22u);
  EXPECT_EQ(png->rgb(100, 50), 0x3344CCu);

  // 3800 + 100 = 3900 runs past the display's right edge at 3840, so the request is refused rather
  // than clipped.
  request["rectPoints"] = {{"x", 3800}, {"y", 10}, {"width", 100}, {"height", 50}};
  auto outside = helper({"capture", "--request-json", request_text(request)});
  EXPECT_EQ(outside.out,
            R"({"error":{"code":"invalidRequest","message":"The selected region must stay within its display.",)"
            R"("recoverable":true},"ok":false,"schemaVersion":1})" "\n");
  EXPECT_EQ(outside.status, 2);
}

TEST_F(TwoMonitorScreen, ACoveredWindowIsCapturedWithItsOwnPixels) {
  if (access("/usr/bin/openbox", X_OK) != 0) GTEST_SKIP() << "openbox is not available";
  Spawned manager({"openbox"}, xvfb_.display());
  ASSERT_TRUE(testing::wait_for_window_manager(xvfb_.display())) << "openbox never started";
  // sleep takes the place of a shell, so no prompt is drawn over the plain red. -e has to come
  // last because xterm takes all that follows it as the command.
  Spawned target({"xterm", "-T", "target", "-bg", "#ff0000", "-geometry", "40x10+100+100", "-e", "sleep", "600"},
                 xvfb_.display());
  ASSERT_TRUE(wait_until_mapped("target", xvfb_.display())) << "the target was never mapped";
  std::optional<models::WindowInfo> window;
  std::string last_listing;
  // last_listing keeps the helper's latest reply so that a failure below can show what was listed
  // instead of the target.
  for (int attempt = 0; attempt < 40 && !window; ++attempt) {
    auto run = helper({"list"});
    last_listing = run.out;
    auto context = models::CaptureContextPayload::from_json((*core::json::parse_strict(run.out))["data"], "data");
    for (const auto& w : context->windows)
      if (w.title == "target") window = w;
    if (!window) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(window) << "the target never showed; last listing: " << last_listing;
  // Same size in character cells as the target but 50 pixels further right and down, so it hides
  // the target's lower right part and leaves a strip at the top and left.
  Spawned cover({"xterm", "-T", "cover", "-bg", "#0000ff", "-geometry", "40x10+150+150", "-e", "sleep", "600"},
                xvfb_.display());
  ASSERT_TRUE(wait_until_mapped("cover", xvfb_.display())) << "the cover was never mapped";
  bool covered = false;
  // Waits until the cover is listed with index 0, ahead of the target. Being mapped is not enough,
  // since the window manager may still be placing and stacking it.
  for (int attempt = 0; attempt < 40 && !covered; ++attempt) {
    auto run = helper({"list"});
    auto context = models::CaptureContextPayload::from_json((*core::json::parse_strict(run.out))["data"], "data");
    std::optional<models::WindowInfo> target_now;
    for (const auto& w : context->windows) {
      if (w.title == "cover" && w.z_index == 0) covered = true;
      if (w.title == "target") target_now = w;
    }
    // The frame as the window manager left it once both windows are managed.
    if (covered && target_now) window = target_now;
    if (!covered) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(covered) << "the cover never showed";

  const std::string out = (folder_ / "window.png").string();
  // The rectangle must be the frame the window has now: the last part of this test shows that a
  // differing one is refused.
  const Json request{{"kind", "window"},
                     {"displayId", window->display_id},
                     {"windowId", window->id},
                     {"rectPoints", window->frame_points.to_json()},
                     {"outputPath", out}};
  // Well inside the part the cover hides, below the title bar.
  const auto x = static_cast<std::int64_t>(150 - window->frame_points.x + 40);
  // With a frame that starts at 100 this gives 90, which is screen row 190 and 40 pixels below the
  // cover's requested top at 150.
  const auto y = static_cast<std::int64_t>(150 - window->frame_points.y + 40);
  // The capture brings the window forward and gives the window manager a
  // moment to raise it; a loaded machine can take longer than that moment, so
  // a capture that still shows the cover is taken again.
  std::optional<testing::DecodedPng> png;
  for (int attempt = 0; attempt < 10; ++attempt) {
    // Without this an image left by the previous attempt could be read again as if it were new.
    std::filesystem::remove(out);
    auto run = helper({"capture", "--request-json", request_text(request)});
    ASSERT_EQ(run.status, 0) << run.out;
    png = testing::read_png(out);
    ASSERT_TRUE(png);
    // Red is the target's background and blue the cover's. If ten attempts bring no red, the loop
    // just ends and the last image fails the pixel check below.
    if (png->rgb(x, y) == 0xFF0000u) break;
  }
  EXPECT_EQ(png->width, static_cast<std::int64_t>(window->frame_points.width));
  EXPECT_EQ(png->height, static_cast<std::int64_t>(window->frame_points.height));
  EXPECT_EQ(png->rgb(x, y), 0xFF0000u);

  // Moved by more than half a point since it was selected.
  Json moved = request;
  // Only x differs from the request that was accepted above, so the shift alone decides the
  // refusal.
  moved["rectPoints"]["x"] = window->frame_points.x + 0.6;
  auto refused = helper({"capture", "--request-json", request_text(moved)});
  EXPECT_EQ(refused.out, R"({"error":{"code":"windowNotFound","message":"The selected window moved or resized. )"
                         R"(Select it again.","recoverable":true},"ok":false,"schemaVersion":1})" "\n");
}

}  // namespace
}  // namespace velmora::native
