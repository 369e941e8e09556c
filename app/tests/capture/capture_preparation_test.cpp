/*
 * Follows a prepared capture from its reply to its frames in the stores. The payload is checked
 * first in memory by validate, then against the disk by validate_files, and is last committed by
 * PreparedBatch, which turns one shared preparation directory into a session per frame. The tests
 * start from the valid payload of two_displays and break it in one respect per refused case, so
 * that the expected error points at a single rule. Prepared adds matching PNG files, and Stores
 * adds the two stores a commit writes to.
 */
#include "capture/capture_preparation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "capture_test_support.h"
#include "core/uuid.h"
#include "session/session_test_support.h"

namespace velmora::capture::capture_preparation {
namespace {

namespace fs = std::filesystem;
using core::json::Json;
using platform::types::PermissionStatus;
using session::testing::ScratchFolder;

// Two displays of 4x2 and 2x2 pixels, their frames at <folder>/0.png and 1.png.
PreparedPayload two_displays(const fs::path& folder = "/prep") {
  PreparedPayload p;
  // Frames are in points: 2x1 at scale 2 becomes 4x2 pixels and 1x1 becomes 2x2. These are the
  // sizes the captures carry, and validate compares the two, so change both together.
  p.context.displays = {testing::display("A", {0, 0, 2, 1}, 2), testing::display("B", {2, 0, 1, 1}, 2)};
  p.captures = {{"A", {(folder / "0.png").string(), 4, 2, 2}}, {"B", {(folder / "1.png").string(), 2, 2, 2}}};
  p.discovery_ms = 12.5;
  p.capture_ms = 30;
  return p;
}

TEST(PreparedPayload, ValidateInOrder) {
  // Builds a fresh valid payload for each case, so an edit cannot leak into the next one.
  auto with = [](auto edit) {
    auto p = two_displays();
    edit(p);
    return p;
  };
  // The three messages show how far validation got. They are compared as exact text, so rewording
  // one in the code under test fails the cases here.
  const std::string invalid = "invalid prepared capture";
  const std::string dimensions = "captured image dimensions are invalid";
  const std::string inconsistent = "inconsistent prepared display";
  struct Case {
    const char* name;
    PreparedPayload payload;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"valid", two_displays(), std::nullopt},
      {"timings at 65000", with([](auto& p) { p.discovery_ms = p.capture_ms = 65000; }), std::nullopt},
      // A first Wayland freeze, while the desktop's Screenshot portal starts on the bus.
      {"captureMs 25494", with([](auto& p) { p.capture_ms = 25494; }), std::nullopt},
      {"scale within 0.001", with([](auto& p) { p.captures[1].image.scale_factor = 2.001; }), std::nullopt},
      {"context's own check", with([](auto& p) { p.context.displays.clear(); }),
       "capture context did not include a display"},
      {"17 displays", with([](auto& p) {
         // Displays and captures grow together with equal ids and 1x1 sizes, so neither a
         // differing count nor a mismatched pair can be the cause of the refusal.
         p.context.displays.clear();
         p.captures.clear();
         for (int d = 0; d < 17; ++d) {
           p.context.displays.push_back(testing::display(std::to_string(d), {d * 1.0, 0, 1, 1}, 1));
           p.captures.push_back({std::to_string(d), {"/p", 1, 1, 1}});
         }
       }),
       invalid},
      {"permission denied", with([](auto& p) { p.context.permission = PermissionStatus::denied; }), invalid},
      {"discoveryMs 65000.5", with([](auto& p) { p.discovery_ms = 65000.5; }), invalid},
      {"captureMs negative", with([](auto& p) { p.capture_ms = -1; }), invalid},
      {"captureMs NaN", with([](auto& p) { p.capture_ms = std::nan(""); }), invalid},
      {"one capture missing", with([](auto& p) { p.captures.pop_back(); }), invalid},
      {"10001 windows", with([](auto& p) { p.context.windows.assign(10001, {.id = "w", .display_id = "A",
                                                                             .frame_points = {0, 0, 1, 1}}); }),
       invalid},
      {"width 0 on a consistent display", with([](auto& p) {
         // Image and display agree on width 0, yet the context's own message is expected, which
         // shows that the context is checked before the images. With only the image at 0, as in
         // the next case, the context passes and the image dimensions are reported.
         p.captures[0].image.width_pixels = 0;
         p.context.displays[0].pixel_size.width = 0;
       }),
       "capture context included invalid display geometry"},
      {"width 0", with([](auto& p) { p.captures[1].image.width_pixels = 0; }), dimensions},
      {"captures out of order", with([](auto& p) { std::swap(p.captures[0], p.captures[1]); }), inconsistent},
      {"scale off by 0.002", with([](auto& p) { p.captures[1].image.scale_factor = 2.002; }), inconsistent},
      {"pixel size differs", with([](auto& p) { p.captures[0].image.height_pixels = 3; }), inconsistent},
      {"display id of 129 bytes", with([](auto& p) {
         // Both ids get the same 129 bytes, so the pair still matches and the length alone is
         // refused.
         p.context.displays[1].id = p.captures[1].display_id = std::string(129, 'x');
       }),
       inconsistent},
      {"display id repeated", with([](auto& p) {
         // The second display takes over the id and the 4x2 pixel size of the first, and its
         // capture is widened from 2 to 4 to fit. Each pair then agrees within itself, which
         // leaves the repeated id as the inconsistency.
         p.context.displays[1].id = p.captures[1].display_id = "A";
         p.context.displays[1].pixel_size = p.context.displays[0].pixel_size;
         p.captures[1].image.width_pixels = 4;
       }),
       inconsistent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto checked = c.payload.validate();
    if (c.error) {
      // An assertion that stops the test, because error() may only be read from a failed result.
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error(), *c.error);
    } else {
      EXPECT_TRUE(checked);
    }
  }
}

TEST(PreparedPayload, ReadsStrictlyInEitherForm) {
  // The unknown keys "x" and "later" sit at a nested and at the top level. Both must be ignored:
  // strictness covers missing, repeated and wrongly typed keys, not additional ones.
  const std::string object =
      R"({"context":{"permission":"granted","displays":[{"id":"A","framePoints":{"x":0,"y":0,"width":2,"height":1},)"
      R"("scaleFactor":2,"pixelSize":{"width":4,"height":2},"isPrimary":true}],"windows":[],"uiElements":[]},)"
      R"("captures":[{"displayId":"A","image":{"path":"/p/0.png","widthPixels":4,"heightPixels":2,"scaleFactor":2},"x":1}],)"
      R"("discoveryMs":1,"captureMs":2,"later":true})";
  auto read = core::json::read_document<PreparedPayload>(object);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->captures.at(0).image.path, "/p/0.png");
  EXPECT_EQ(read->capture_ms, 2);

  // In the array form, values are matched to fields by position. Forms may be mixed: the context
  // stays an object here while its display, frame and pixel size are arrays. Reordering the fields
  // of a type would break this form but not the keyed one.
  const std::string array =
      R"([{"permission":"granted","displays":[["A",[0,0,2,1],2,[4,2],true]],"windows":[],"uiElements":[]},)"
      R"([["A",["/p/0.png",4,2,2]]],1,2])";
  EXPECT_EQ(core::json::read_document<PreparedPayload>(array), read);

  struct Case {
    const char* name;
    std::string from, to;
  };
  const Case refused[] = {
      {"a repeated key", R"("discoveryMs":1,)", R"("discoveryMs":1,"discoveryMs":1,)"},
      {"a missing key", R"("captureMs":2,)", ""},
      {"a missing nested key", R"("displayId":"A",)", ""},
      {"an integer pixel size as float", R"("widthPixels":4)", R"("widthPixels":4.5)"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    std::string text = object;
    // Replaces the first occurrence only. The searched text must occur in the object: if it were
    // absent, find would return npos and replace would throw std::out_of_range, so a changed
    // document cannot silently turn a case into a test of nothing.
    text.replace(text.find(c.from), c.from.size(), c.to);
    EXPECT_FALSE(core::json::read_document<PreparedPayload>(text));
  }
}

// The members depend on their order of declaration: the folder is derived from the scratch path
// and the payload from the folder. Moving one up would read a member that is not yet constructed.
struct Prepared {
  ScratchFolder scratch;
  fs::path folder = scratch.path() / "prep";
  PreparedPayload payload = two_displays(folder);

  Prepared() {
    fs::create_directories(folder);
    // 8-bit RGB takes three bytes per pixel, so the frames need 4 * 2 * 3 = 24 and 2 * 2 * 3 = 12
    // bytes. Only the second carries a colour profile, which the commit test relies on to tell the
    // colour spaces apart.
    testing::write_png(folder / "0.png", {.width = 4, .height = 2, .pixels = std::vector<std::uint8_t>(24, 7)});
    testing::write_png(folder / "1.png", {.width = 2, .height = 2, .pixels = std::vector<std::uint8_t>(12, 9),
                                          .icc_profile = testing::display_p3_profile()});
  }
};

TEST(PreparedPayload, ValidateFilesChecksEachFrameFile) {
  struct Case {
    const char* name;
    std::function<void(Prepared&)> edit;
    bool valid;
  };
  // The doubled separator passes although its text differs from the path built by the fixture, so
  // paths are not compared as raw strings.
  const Case cases[] = {
      {"valid", [](Prepared&) {}, true},
      {"path with a doubled separator", [](Prepared& p) { p.payload.captures[0].image.path = p.folder.string() + "//0.png"; },
       true},
      {"symbolic link to a valid frame",
       [](Prepared& p) {
         // The link leads to the unaltered frame, so a check that followed it would find nothing
         // wrong. The refusal has to come from the entry itself being a link.
         fs::rename(p.folder / "1.png", p.scratch.path() / "real.png");
         fs::create_symlink(p.scratch.path() / "real.png", p.folder / "1.png");
       },
       false},
      {"missing", [](Prepared& p) { fs::remove(p.folder / "1.png"); }, false},
      {"a folder", [](Prepared& p) {
         fs::remove(p.folder / "1.png");
         fs::create_directory(p.folder / "1.png");
       },
       false},
      {"reply names another file",
       [](Prepared& p) {
         // The copy has the same bytes as the expected frame, so only its name can cause the
         // refusal.
         fs::copy_file(p.folder / "1.png", p.folder / "other.png");
         p.payload.captures[1].image.path = (p.folder / "other.png").string();
       },
       false},
      {"header of another size", [](Prepared& p) {
         // A valid PNG of 2x3 pixels, hence 18 bytes, while the payload still says 2x2.
         testing::write_png(p.folder / "1.png", {.width = 2, .height = 3, .pixels = std::vector<std::uint8_t>(18, 9)});
       },
       false},
      {"not a PNG", [](Prepared& p) { session::testing::touch(p.folder / "0.png", "GIF89a"); }, false},
      {"larger than 256 MiB", [](Prepared& p) {
         // truncate extends the file with zero bytes and leaves the PNG header at its start
         // intact. The new size is 256 * 1,048,576 + 1, one byte past the limit.
         ASSERT_EQ(::truncate((p.folder / "0.png").c_str(), 268'435'457), 0);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Edits change files on disk, so every case needs its own folder.
    Prepared p;
    c.edit(p);
    auto checked = blocking::validate_files(p.payload, p.folder);
    EXPECT_EQ(checked.has_value(), c.valid);
    if (!c.valid) {
      EXPECT_EQ(checked.error().kind, platform::desktop::CaptureProviderError::Kind::protocol_failed);
    }
  }
}

// The cache folder comes first because the session store's root is built from its path. It is also
// destroyed last, after both stores.
struct Stores {
  ScratchFolder cache;
  session::SessionStore sessions{cache.path() / "sessions"};
  frozen_capture::FrozenCaptureStore frozen;
};

TEST(PreparedBatch, CommitMovesEachFrameIntoItsOwnSession) {
  Stores s;
  auto preparation = s.sessions.create_image(session::OutputFormat::png).value();
  Prepared p;
  // The frames move into the preparation directory, so the payload is built anew for that place;
  // the fixture's own paths would no longer exist. A rename does not copy, so both scratch folders
  // have to be on one filesystem.
  for (auto name : {"0.png", "1.png"}) fs::rename(p.folder / name, preparation.directory / name);
  auto payload = two_displays(preparation.directory);
  const std::string capture = core::Uuid::v4().to_string();

  ASSERT_TRUE(PreparedBatch::commit(PreparedBatch(s.sessions, s.frozen, preparation, payload, nullptr), capture));
  EXPECT_FALSE(fs::exists(preparation.directory));
  auto a = s.frozen.get(capture, "A").value();
  auto b = s.frozen.get(capture, "B").value();
  EXPECT_NE(a.session_id, b.session_id);
  for (const auto& frame : {a, b}) {
    // The frozen store and the session store must name the same file, or cleaning up through one
    // would leave the other pointing elsewhere.
    EXPECT_EQ(fs::path(frame.source_path), s.sessions.get(frame.session_id)->source);
    EXPECT_TRUE(fs::is_regular_file(frame.source_path));
  }
  EXPECT_EQ(a.to_json(), (Json{{"sessionId", a.session_id}, {"sourcePath", a.source_path}, {"widthPixels", 4},
                               {"heightPixels", 2}, {"scaleFactor", 2.0}, {"colorSpace", "srgb"},
                               {"display", payload.context.displays[0].to_json()}}));
  // The first frame has no embedded profile and is reported as srgb above; the second was written
  // with the Display P3 profile.
  EXPECT_EQ(b.color_space, "display-p3");

  // A malformed capture id and an unknown display of a known capture give different errors.
  EXPECT_EQ(s.frozen.get("not-a-uuid", "A").error(), frozen_capture::FrozenCaptureError::InvalidSession);
  EXPECT_EQ(s.frozen.get(capture, "C").error(), frozen_capture::FrozenCaptureError::Unusable);
  s.frozen.cleanup_group(capture, s.sessions);
  EXPECT_FALSE(fs::exists(a.source_path));
  EXPECT_FALSE(fs::exists(b.source_path));
  // A second cleanup of the same group finds nothing left and must be harmless.
  s.frozen.cleanup_group(capture, s.sessions);
  EXPECT_EQ(s.frozen.get(capture, "A").error(), frozen_capture::FrozenCaptureError::Unusable);
}

TEST(PreparedBatch, AFailedCommitLeavesNoFrameAndNoSession) {
  struct Case {
    const char* name;
    std::string capture_session;
  };
  const Case cases[] = {{"second frame missing", core::Uuid::v4().to_string()},
                        {"capture session id not a UUID", "capture-1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Stores s;
    auto preparation = s.sessions.create_image(session::OutputFormat::png).value();
    Prepared p;
    fs::rename(p.folder / "0.png", preparation.directory / "0.png");
    // The id doubles as the mark of the case. With "capture-1" both frames are in place and only
    // the id is wrong; otherwise 1.png stays behind, so the commit fails although the first frame
    // is present.
    if (c.capture_session == "capture-1") fs::rename(p.folder / "1.png", preparation.directory / "1.png");
    auto committed = PreparedBatch::commit(
        PreparedBatch(s.sessions, s.frozen, preparation, two_displays(preparation.directory), nullptr),
        c.capture_session);
    ASSERT_FALSE(committed);
    EXPECT_EQ(committed.error().message, "The native capture service is unavailable. Try again.");
    EXPECT_FALSE(s.frozen.get(c.capture_session, "A"));
    // An empty root proves that both the preparation and any session already made for the first
    // frame were removed.
    EXPECT_TRUE(fs::is_empty(s.sessions.root()));
  }
}

TEST(PreparedBatch, DroppingAnUncommittedBatchRemovesThePreparation) {
  Stores s;
  auto preparation = s.sessions.create_image(session::OutputFormat::png).value();
  // A file inside makes the directory non-empty, so its removal has to be recursive.
  session::testing::touch(preparation.directory / "0.png");
  { PreparedBatch batch(s.sessions, s.frozen, preparation, two_displays(preparation.directory), nullptr); }
  EXPECT_FALSE(fs::exists(preparation.directory));
}

}  // namespace
}  // namespace velmora::capture::capture_preparation
