/*
 * Drives the preparation and capture services over a fake screen and checks the PNG files, the
 * JSON reply and the refusals they give. The fixture lays out two monitors and two windows in a
 * temporary root, and the session folder made there is what the service fills. A scripted watch
 * stands in for repaint detection, so a test decides after which pass the screen counts as quiet.
 * The fake screen counts its grabs and window list reads, which lets the tests prove that a
 * refusal came before any capture.
 */
#include "screenshot/capture_preparation_service.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "screenshot/screen_listing_source.h"
#include "screenshot/screen_pixel_writer.h"
#include "support/fake_screen.h"
#include "support/png_file.h"

namespace velmora::native::screenshot {
namespace {

namespace fs = std::filesystem;
using testing::FakeScreen;

// The hex letters matter: the refusal test upper-cases this id to get a folder whose name differs
// from the session only in case.
constexpr const char* kSession = "6f1c2f43-2b7e-4c1e-9d0a-3c5b8e7f9a10";
// The first fake window carries this number as its owner, which is what keeps it out of the
// windows offered.
constexpr std::int32_t kParent = 900;

struct Fixture {
  fs::path root;
  std::shared_ptr<FakeScreen> screen = std::make_shared<FakeScreen>();

  // The monitors stand side by side, so desktop x 64 is column 0 of "right". mkdtemp writes the
  // final name over the X characters in place, which is why the template is a mutable string.
  Fixture() {
    std::string tmpl = (fs::temp_directory_path() / "velmora-prepare.XXXXXX").string();
    root = ::mkdtemp(tmpl.data());
    screen->fixed_layout.monitors = {{"left", {0, 0, 64, 48}, true}, {"right", {64, 0, 32, 24}, false}};
    screen->fixed_windows = {
        {1, {4, 4, 20, 20}, "overlay", kParent, "Velmora", WindowRole::normal, false, true},
        {2, {30, 4, 20, 20}, "editor", 31, "Editor", WindowRole::normal, false, true},
    };
  }
  ~Fixture() { fs::remove_all(root); }

  // Builds a new service for each call, with no watch passed in; only the screen is shared, so
  // grabs add up over several calls in one test.
  DisplayFreezingPreparationService service() const {
    auto listing = std::make_shared<ScreenListingSource>(screen);
    return DisplayFreezingPreparationService(
        ContentService(listing),
        CaptureService(ContentService(listing),
                       std::make_shared<ScreenPixelWriter>(screen, PngCompression::fastest())),
        [] { return kParent; });
  }

  // The folder bears the session id as its name because preparation refuses a folder named
  // otherwise. Calling this twice is harmless, as create_directory accepts a folder that exists.
  fs::path session_folder() const {
    fs::path folder = root / kSession;
    fs::create_directory(folder);
    return folder;
  }

  std::set<std::string> entries(const fs::path& folder) const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
  }
};

// Folds the error variants into one code so a test can compare a single value. Success gives
// nullopt, an unexpected error counts as internalError, and whatever is left counts as
// invalidArguments.
std::optional<protocol::NativeErrorCode> code_of(const protocol::NativeResult<core::json::Json>& result) {
  if (result) return std::nullopt;
  if (const auto* e = std::get_if<protocol::NativeServiceError>(&result.error())) return e->code;
  if (std::holds_alternative<protocol::UnexpectedError>(result.error())) return protocol::NativeErrorCode::internalError;
  return protocol::NativeErrorCode::invalidArguments;
}

// Answers the service's waits from a script, noting how many grabs had been
// made at each; the screen's pixels change when the script says drawing happened.
struct ScriptedWatch final : RepaintWatch {
  std::shared_ptr<FakeScreen> screen;
  std::vector<bool> unchanged;  // one answer per wait
  // Points at a vector of the test, since the service owns the watch and may destroy it before the
  // test looks at the counts.
  std::vector<std::size_t>* grabs_at_wait;
  std::size_t waits = 0;
  bool unchanged_once_quiet() override {
    grabs_at_wait->push_back(screen->grabs.size());
    // Once the script runs out the answer is "unchanged", so a service that waits too often still
    // ends and then fails on the recorded counts.
    const bool answer = waits < unchanged.size() ? unchanged[waits] : true;
    ++waits;
    // The new colour shows up in later grabs only, which tells frames of the first pass from those
    // of a later one.
    if (!answer) screen->repainted = 0x336699;
    return answer;
  }
};

TEST(CapturePreparation, FramesAreKeptOnlyWhenNothingWasDrawnUntilTheScreenWasQuiet) {
  struct Case {
    const char* name;
    std::vector<bool> unchanged;
    std::vector<std::size_t> grabs_at_wait;  // two displays per pass
  };
  // With {false, true}, the first pass makes 2 grabs and the wait reports drawing; the second pass
  // brings the total to 4 and its wait reports quiet, so the counts seen are {2, 4}.
  const Case cases[] = {
      {"quiet throughout: one pass, then one wait", {true}, {2}},
      {"drawn during the first pass: everything again", {false, true}, {2, 4}},
      {"drawn twice", {false, false, true}, {2, 4, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    std::vector<std::size_t> grabs_at_wait;
    std::size_t watches = 0;
    auto listing = std::make_shared<ScreenListingSource>(f.screen);
    DisplayFreezingPreparationService service(
        ContentService(listing),
        CaptureService(ContentService(listing), std::make_shared<ScreenPixelWriter>(f.screen, PngCompression::fastest())),
        [] { return kParent; },
        [&]() -> std::unique_ptr<RepaintWatch> {
          ++watches;
          auto watch = std::make_unique<ScriptedWatch>();
          watch->screen = f.screen;
          watch->unchanged = c.unchanged;
          watch->grabs_at_wait = &grabs_at_wait;
          return watch;
        });
    const fs::path folder = f.session_folder();
    ASSERT_TRUE(service.prepare({1, kSession, folder.string()}));
    // One watch serves all passes of a preparation; it is not made anew for each.
    EXPECT_EQ(watches, 1u);
    EXPECT_EQ(grabs_at_wait, c.grabs_at_wait);
    EXPECT_EQ(f.entries(folder), (std::set<std::string>{"0.png", "1.png"}));
    // The frames kept are those of the last pass: the screen as it was once quiet.
    auto frame = testing::read_png((folder / "0.png").string());
    ASSERT_TRUE(frame);
    // A first answer of true means the first pass was kept, with the fake screen's own pattern;
    // otherwise the kept frame must show the repainted colour.
    EXPECT_EQ(frame->rgb(0, 0), c.unchanged.front() ? FakeScreen::pixel_at(0, 0) : 0x336699u);
  }
}

TEST(CapturePreparation, FreezesEveryDisplayIntoItsNumberedFile) {
  Fixture f;
  const fs::path folder = f.session_folder();
  auto prepared = f.service().prepare({1, kSession, folder.string()});
  // The message is evaluated only on failure, when code_of does hold a value.
  ASSERT_TRUE(prepared) << static_cast<int>(*code_of(prepared));

  EXPECT_EQ(f.entries(folder), (std::set<std::string>{"0.png", "1.png"}));
  const auto& captures = (*prepared)["captures"];
  ASSERT_EQ(captures.size(), 2u);
  const std::pair<const char*, models::CapturedImagePayload> expected[] = {
      {"left", {(folder / "0.png").string(), 64, 48, 1}},
      {"right", {(folder / "1.png").string(), 32, 24, 1}},
  };
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(captures[i]["displayId"], expected[i].first);
    EXPECT_EQ(models::CapturedImagePayload::from_json(captures[i]["image"], "image"), expected[i].second);
  }
  // Each frame holds its own monitor's pixels.
  auto second = testing::read_png((folder / "1.png").string());
  ASSERT_TRUE(second);
  EXPECT_EQ(second->width, 32);
  EXPECT_EQ(second->height, 24);
  // Pixels are compared at desktop positions: "right" begins at x 64, so its last column, 31, is
  // desktop column 95.
  EXPECT_EQ(second->rgb(0, 0), FakeScreen::pixel_at(64, 0));
  EXPECT_EQ(second->rgb(31, 23), FakeScreen::pixel_at(95, 23));

  // The parent's own windows stay in the frames but are not offered.
  const auto& windows = (*prepared)["context"]["windows"];
  // Of the two fake windows only the editor is left; its numeric id 2 appears in the reply as a
  // string.
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0]["id"], "2");
  EXPECT_TRUE((*prepared)["discoveryMs"].is_number_float());
  EXPECT_TRUE((*prepared)["captureMs"].is_number_float());
}

// Each bad folder sits under its own parent, so that its last component can still be the session
// id and the name alone does not cause the refusal.
TEST(CapturePreparation, RefusesFoldersItMayNotFill) {
  Fixture f;
  const fs::path good = f.session_folder();
  const fs::path hidden = f.root / "a" / kSession;
  fs::create_directories(hidden);
  std::ofstream(hidden / ".keep") << "x";
  std::string upper = kSession;
  // toupper is undefined for negative values, hence the step through unsigned char.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  fs::create_directory(f.root / upper);
  const fs::path linked = f.root / "b" / kSession;
  fs::create_directories(f.root / "b");
  fs::create_directory_symlink(good, linked);
  const fs::path file = f.root / "c" / kSession;
  fs::create_directories(f.root / "c");
  std::ofstream(file) << "x";

  using Code = protocol::NativeErrorCode;
  // The schema case points at the good, empty folder, so only the version number can be what is
  // refused. The missing folder is the one case that reports internalError instead of
  // outputFailed.
  struct Case {
    const char* name;
    CapturePreparationRequest request;
    Code code;
  } cases[] = {
      {"a hidden entry", {1, kSession, hidden.string()}, Code::outputFailed},
      {"named in another letter case than the session", {1, kSession, (f.root / upper).string()},
       Code::outputFailed},
      {"a symbolic link to an empty folder", {1, kSession, linked.string()}, Code::outputFailed},
      {"a file", {1, kSession, file.string()}, Code::outputFailed},
      {"a parent component", {1, kSession, (f.root / "a" / ".." / kSession).string()}, Code::outputFailed},
      {"relative", {1, kSession, std::string("tmp/") + kSession}, Code::outputFailed},
      {"too long", {1, kSession, "/" + std::string(4096, 'a') + "/" + kSession}, Code::outputFailed},
      {"another schema", {2, kSession, good.string()}, Code::outputFailed},
      {"not a session id", {1, "session", (f.root / "session").string()}, Code::outputFailed},
      {"missing", {1, kSession, (f.root / "d" / kSession).string()}, Code::internalError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(code_of(f.service().prepare(c.request)), c.code);
  }
  // No case may reach the screen, and the good folder, which the link and the schema case lead to,
  // must stay empty.
  EXPECT_TRUE(f.screen->grabs.empty());
  EXPECT_TRUE(f.entries(good).empty());
  // A trailing slash names the same folder.
  EXPECT_TRUE(f.service().prepare({1, kSession, good.string() + "/"}));
}

TEST(CapturePreparation, SeventeenDisplaysAreRefusedBeforeAnyCapture) {
  Fixture f;
  f.screen->fixed_layout.monitors.clear();
  // Seventeen monitors of 10 by 10 in a row, each starting where the last one ends, so nothing but
  // their number is unusual.
  for (int i = 0; i < 17; ++i) f.screen->fixed_layout.monitors.push_back({std::to_string(i), {i * 10, 0, 10, 10}, i == 0});
  const fs::path folder = f.session_folder();
  EXPECT_EQ(code_of(f.service().prepare({1, kSession, folder.string()})), protocol::NativeErrorCode::contentUnavailable);
  EXPECT_TRUE(f.entries(folder).empty());
}

TEST(LiveCapture, RegionsAreWidenedToWholePixelsOfTheirDisplay) {
  Fixture f;
  auto listing = std::make_shared<ScreenListingSource>(f.screen);
  CaptureService capture(ContentService(listing),
                         std::make_shared<ScreenPixelWriter>(f.screen, PngCompression::standard()));
  const std::string out = (f.root / "region.PNG").string();
  // The rectangle is in desktop points. x runs from 74.25 to 84.25 and widens to pixels 74 up to
  // 85, 11 wide; y runs from 2.5 to 7.5 and widens to 2 up to 8, 6 high.
  models::NativeCaptureRequest request{models::CaptureKind::region, "right", std::nullopt, {74.25, 2.5, 10, 5}, out,
                                       false};
  auto captured = capture.capture(request, kParent);
  ASSERT_TRUE(captured);
  EXPECT_EQ(*captured, (models::CapturedImagePayload{out, 11, 6, 1}));
  // A region takes no window: the desktop's window list is never read for it.
  EXPECT_EQ(f.screen->window_list_reads, 0);
  auto png = testing::read_png(out);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->rgb(0, 0), FakeScreen::pixel_at(74, 2));
  EXPECT_EQ(png->rgb(10, 5), FakeScreen::pixel_at(84, 7));

  // "right" ends at x 96, and this region would reach 100. It is refused, not cut to the display.
  request.rect_points = {90, 2, 10, 5};
  auto outside = capture.capture(request, kParent);
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error(), protocol::NativeFailure{protocol::CaptureRequestError::regionOutsideDisplay});

  // A window that moved by more than half a point is refused before any grab.
  f.screen->grabs.clear();
  // Window 2 really stands at x 30, so 30.6 is 0.6 points off and refused, while 30.4 further down
  // is within the half point.
  models::NativeCaptureRequest moved{models::CaptureKind::window, "left", "2", {30.6, 4, 20, 20}, out, false};
  auto refused = capture.capture(moved, kParent);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), protocol::NativeFailure{protocol::CaptureRequestError::windowChanged});
  EXPECT_TRUE(f.screen->grabs.empty());
  moved.rect_points.x = 30.4;
  auto window = capture.capture(moved, kParent);
  EXPECT_TRUE(window);
  // A window capture does read the window list, unlike the region above.
  EXPECT_GT(f.screen->window_list_reads, 0);
}

}  // namespace
}  // namespace velmora::native::screenshot
