// The HDR commands through the bridge, with a fake helper that copies
// prepared outputs into the artifact folder it is given.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <future>
#include <thread>

#include "../../delivery/delivery_test_support.h"
#include "capture/hdr/app_store.h"
#include "core/base64.h"
#include "core/uuid.h"
#include "results/hdr/artifact_files.h"

namespace velmora::results::hdr {
namespace {

using core::json::Json;
using delivery_testing::DeliveryFixture;
namespace fs = std::filesystem;

// The fixture PNG with `depth` 8 or 16 bits a sample (RGB, stored deflate).
std::string png(std::uint32_t width, std::uint32_t height, unsigned char shade = 0x80, unsigned depth = 8) {
  // The fixture image is already 8-bit RGB, so only a depth of 16 needs the rebuilding below.
  if (depth == 8) return delivery_testing::png(width, height, shade);
  // Twice the samples at 8 bits make the same stream a 16-bit image of the
  // original width: only the header's width and depth differ.
  std::string bytes = delivery_testing::png(width * 2, height, shade);
  // The five bytes are depth 16, colour type 2 (RGB), and zero for compression, filter and
  // interlace. The explicit length is needed because the zero bytes would otherwise end the string
  // early.
  std::string ihdr = delivery_testing::be32(width) + delivery_testing::be32(height) + std::string("\x10\x02\x00\x00\x00", 5);
  // Skips the old signature (8 bytes) and the old IHDR chunk (4 length + 4 type + 13 data + 4
  // checksum = 25) and keeps the rest. For width 4 a row holds 8 x 3 = 24 bytes in the source
  // image, which is also 4 x 3 x 2 for 16-bit samples.
  return std::string("\x89PNG\r\n\x1a\n", 8) + delivery_testing::chunk("IHDR", ihdr) + bytes.substr(8 + 25);
}

constexpr const char* kHdrError = "HDR output unavailable.";

// The source size of 4 x 3 matches the PNG that the fixture writes as the session's source. A
// caller that asks for another output format has to pass the same format here.
std::string project_json(const std::string& format = "png") {
  return R"({"schemaVersion":2,"source":{"format":"png","kind":"region","widthPixels":4,"heightPixels":3,)"
         R"("colorSpace":"srgb"},"document":{"version":3,"crop":{"x":0,"y":0,"width":1,"height":1},"annotations":[],)"
         R"("selectedId":null},"export":{"format":")" +
         format +
         R"(","background":{"kind":"solid","color":"#112233","secondaryColor":"#445566ff","angleDegrees":45,)"
         R"("padding":"small","cornerRadius":"small","shadow":true},"windowBackground":{"removeBackground":false,)"
         R"("keepShadow":true}}})";
}

// A reply that is not an object is returned as its JSON text, so a failed comparison prints what
// came back instead of throwing.
std::string message_of(const commands::testing::Answer& answer) {
  return answer.reply.value.is_object() ? answer.reply.value.value("message", "") : answer.reply.value.dump();
}

std::string b64(const std::string& bytes) { return core::base64::encode(bytes); }

// What render-hdr leaves in the folder; each file can be swapped for a faulty one.
struct Outputs {
  // The defaults form an accepted set: image and preview have 16 bits a sample, the fallback has
  // 8, and all three are 4 x 3. A refusal case spoils one of these and leaves the others valid.
  std::string image = png(4, 3, 0x80, 16);
  std::string image_name = "image.png";
  std::string preview = png(4, 3, 0x80, 16);
  std::string fallback = png(4, 3);
  std::string reply = delivery_testing::kOkReply;
};

// Owns one capture session for the window "capture-editor" and a shell script that stands in for
// the helper. Tests choose the script's behaviour with render_with, send commands through call,
// and then inspect the session directory, the log of helper arguments and the history.
struct HdrFixture : DeliveryFixture {
  capture::session::SessionPaths session;
  // Numbers the output folders so that a second render_with never copies files left from the
  // first, such as a misnamed image.
  int outputs_made = 0;

  HdrFixture() {
    session = state->sessions.create_owned("capture-editor").value();
    history::test_support::write_file(session.source.string(), png(4, 3));
    render_with(Outputs{});
  }

  // The helper copies `outputs` into "$3" (the --directory) after running
  // `before` (a shell line).
  void render_with(const Outputs& outputs, const std::string& before = "") {
    fs::path from = temp.path() / ("outputs-" + std::to_string(++outputs_made));
    fs::create_directories(from);
    history::test_support::write_file((from / outputs.image_name).string(), outputs.image);
    history::test_support::write_file((from / "preview.png").string(), outputs.preview);
    history::test_support::write_file((from / "fallback.png").string(), outputs.fallback);
    const std::string log = temp.file("helper-args");
    // The arguments are "render-hdr --directory <folder> ...", which makes the folder "$3". They
    // are logged first, then `before` runs, and only then are the outputs copied, so a `before`
    // that blocks holds the render open with no output in place. The log is appended to, so it
    // shows every run.
    set_helper("echo \"$@\" >> '" + log + "'\n" + before + "\ncp '" + from.string() + "'/* \"$3\"/\necho '" +
               outputs.reply + "'");
  }

  Json prepare_args(const std::string& request, std::optional<std::string> format = "png",
                    const std::string& sdr = png(4, 3), const std::string& mask = png(4, 3)) {
    Json args = {{"sessionId", session.id},
                 {"requestId", request},
                 {"sdrBytes", b64(sdr)},
                 {"maskBytes", b64(mask)},
                 {"project", {{"projectJson", project_json()}, {"sourceBytes", nullptr}}}};
    // Without a format the key is left out altogether, not sent as null.
    if (format) args["format"] = *format;
    return args;
  }

  commands::testing::Answer prepare(const std::string& request, std::optional<std::string> format = "png") {
    return call("prepare_hdr_image", prepare_args(request, std::move(format)));
  }

  // A prepared png artifact's id.
  std::string prepared() {
    // The request id doubles as the result id in the later save, share, copy and preview calls.
    std::string request = core::Uuid::v4().to_string();
    auto answer = prepare(request);
    // EXPECT is used because ASSERT returns without a value, which does not compile in a function
    // that returns a string.
    EXPECT_TRUE(answer.reply.ok) << answer.reply.value.dump();
    return request;
  }

  // Finds artifacts by the "hdr-" prefix of their folder names. Directory order is unspecified, so
  // callers check that there is exactly one folder before using the first.
  std::vector<fs::path> artifact_folders() const {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(session.directory))
      if (entry.path().filename().string().starts_with("hdr-")) out.push_back(entry.path());
    return out;
  }

  Json ids(const std::string& result) const { return {{"sessionId", session.id}, {"resultId", result}}; }

  // Asks through the bridge, as a window would, and counts the returned page, so the result cannot
  // exceed the limit of 50.
  std::size_t history_rows() {
    auto page = call("query_history", {{"query", {{"favoritesOnly", false}, {"limit", 50}}}});
    return page.reply.value["items"].size();
  }
};

// The accepted 8192 x 2048 image has 16,777,216 pixels, and 4097 x 4097 has 16,785,409, so it is
// refused for its area although both sides are below 8192. The 4 x 3 header shows that a permitted
// size is not enough without pixel data.
TEST(HdrDimensions, SidesAndAreaAreLimitedBeforeTheDecode) {
  // Header-only PNGs: the limits must refuse them before any pixel is read.
  auto header_only = [](std::uint32_t w, std::uint32_t h) {
    std::string ihdr = delivery_testing::be32(w) + delivery_testing::be32(h) + std::string("\x08\x02\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + delivery_testing::chunk("IHDR", ihdr);
  };
  struct Case {
    const char* name;
    std::string bytes;
    bool accepted;
  };
  const Case cases[] = {
      {"8192 x 2048", png(8192, 2048), true},
      {"8193 x 1", header_only(8193, 1), false},
      {"4097 x 4097", header_only(4097, 4097), false},
      {"header without pixels", header_only(4, 3), false},
      {"16-bit", png(4, 3, 0x10, 16), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto size = blocking::dimensions(c.bytes);
    EXPECT_EQ(size.has_value(), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(size.error().message, kHdrError);
    }
  }
  // Empty input has its own message, unlike the other refusals here.
  EXPECT_EQ(blocking::dimensions("").error().message, "The rendered screenshot has an invalid size.");
}

TEST(PrepareHdrImage, AnswersTheArtifactAndKeepsItsFolderPrivate) {
  HdrFixture f;
  const std::string request = core::Uuid::v4().to_string();
  auto answer = f.prepare(request);
  ASSERT_TRUE(answer.reply.ok) << answer.reply.value.dump();
  auto folders = f.artifact_folders();
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(delivery_testing::mode_of(folders[0]), 0700u);
  // Drops the four characters of "hdr-"; what remains has to be a UUID.
  EXPECT_TRUE(core::Uuid::parse(folders[0].filename().string().substr(4)));
  // Comparing the serialized text fixes the order of the keys as well as their values.
  const std::string expected = R"({"id":")" + request + R"(","width":4,"height":3,"fallbackPath":")" +
                               (folders[0] / "fallback.png").string() + R"("})";
  EXPECT_EQ(answer.reply.value.dump(), expected);
  EXPECT_EQ(delivery_testing::read(folders[0] / "sdr.png"), png(4, 3));
  // The log holds one line per helper run, so matching the whole file also proves that the helper
  // ran once.
  EXPECT_EQ(delivery_testing::read(f.temp.file("helper-args")),
            "render-hdr --directory " + folders[0].string() + " --format png\n");
}

// Each case starts from valid input and changes what its name says, so the refusal can be put down
// to that change. Bad input, a foreign window and faulty helper output all have to end with the
// same error code and an empty session directory.
TEST(PrepareHdrImage, RefusalsLeaveNoArtifactBehind) {
  struct Case {
    const char* name;
    std::string sdr = png(4, 3);
    std::string mask = png(4, 3);
    std::optional<std::string> format = "png";
    // Evaluated for each Case that is built, so no two cases share a request id.
    std::string request = core::Uuid::v4().to_string();
    std::string label = "capture-editor";
    Outputs outputs;
    std::string message = kHdrError;
  };
  auto with = [](auto change) {
    Case c;
    change(c);
    return c;
  };
  // The mask is widened together with the SDR image so that their sizes still agree and only the
  // 8193 side is at fault.
  const Case cases[] = {
      with([](Case& c) { c.name = "sdr 8193 wide", c.sdr = png(8193, 1), c.mask = png(8193, 1); }),
      with([](Case& c) { c.name = "mask one pixel taller", c.mask = png(4, 4); }),
      with([](Case& c) { c.name = "sdr without PNG signature", c.sdr = "GIF89a";
                         c.message = "The rendered screenshot does not match its output format."; }),
      with([](Case& c) { c.name = "request id not a UUID", c.request = "r-1"; }),
      with([](Case& c) { c.name = "heic is not rendered here", c.format = std::nullopt; }),
      with([](Case& c) { c.name = "another window", c.label = "history"; }),
      with([](Case& c) { c.name = "8-bit image.png", c.outputs.image = png(4, 3); }),
      with([](Case& c) { c.name = "image.png of another size", c.outputs.image = png(4, 2, 0x80, 16); }),
      with([](Case& c) { c.name = "8-bit preview", c.outputs.preview = png(4, 3); }),
      with([](Case& c) { c.name = "fallback of another size", c.outputs.fallback = png(3, 3); }),
      with([](Case& c) { c.name = "image missing", c.outputs.image_name = "other.png"; }),
      with([](Case& c) {
        c.name = "helper not completed";
        // The reply says ok but not completed, which must not count as a finished render even
        // though the output files are there.
        c.outputs.reply = R"({"schemaVersion":1,"ok":true,"data":{"completed":false},"error":null})";
      }),
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HdrFixture f;
    f.render_with(c.outputs);
    Json args = f.prepare_args(c.request, c.format, c.sdr, c.mask);
    auto answer = f.call("prepare_hdr_image", args, c.label);
    ASSERT_FALSE(answer.reply.ok);
    EXPECT_EQ(message_of(answer), c.message);
    EXPECT_EQ(answer.reply.value["code"], "outputFailed");
    EXPECT_TRUE(f.artifact_folders().empty());
    // The job is cleared: the next preparation runs.
    f.render_with(Outputs{});
    EXPECT_TRUE(f.prepare(core::Uuid::v4().to_string()).reply.ok);
  }
}

// Only the main image changes to JPEG; the preview and fallback stay PNG. The format argument and
// the project's export format are switched together.
TEST(PrepareHdrImage, JpegOutputIsCheckedByItsFrameSize) {
  HdrFixture f;
  Outputs jpeg;
  jpeg.image = delivery_testing::jpeg(4, 3);
  jpeg.image_name = "image.jpg";
  f.render_with(jpeg);
  Json args = f.prepare_args(core::Uuid::v4().to_string(), "jpeg");
  args["project"]["projectJson"] = project_json("jpeg");
  auto answer = f.call("prepare_hdr_image", args);
  EXPECT_TRUE(answer.reply.ok) << answer.reply.value.dump();
}

// The second request comes from its own window with its own valid session, so only the running job
// can be the reason for its refusal.
TEST(PrepareHdrImage, OnePreparationAtATimeInTheWholeApplication) {
  HdrFixture f;
  auto other = f.state->sessions.create_owned("capture-editor-2").value();
  history::test_support::write_file(other.source.string(), png(4, 3));
  const std::string started = f.temp.file("started");
  const std::string release = f.temp.file("release");
  // The "started" file tells the test that the helper is running, and the helper then waits until
  // the test creates "release". This makes the overlap certain without relying on timing.
  f.render_with(Outputs{},
                "touch '" + started + "'\nwhile [ ! -e '" + release + "' ]; do sleep 0.05; done");
  // launch::async is required: a deferred call would not start before get(), and the wait for
  // "started" would never end.
  auto first = std::async(std::launch::async, [&] { return f.prepare(core::Uuid::v4().to_string()); });
  while (!fs::exists(started)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  Json second = f.prepare_args(core::Uuid::v4().to_string());
  second["sessionId"] = other.id;
  EXPECT_EQ(message_of(f.call("prepare_hdr_image", second, "capture-editor-2")), kHdrError);
  history::test_support::write_file(release, "");
  // get() waits for the first answer, so the next call cannot meet a job still in progress. That
  // call repeats the refused arguments, which shows that a refusal does not use up the request id.
  EXPECT_TRUE(first.get().reply.ok);
  EXPECT_TRUE(f.call("prepare_hdr_image", second, "capture-editor-2").reply.ok);
}

// Both ways of stopping act while the helper sleeps, before it has copied anything. The pending
// call must then answer with an error and leave no artifact folder.
TEST(PrepareHdrImage, CancelAndSessionEndStopARunningRender) {
  for (bool by_session_end : {false, true}) {
    SCOPED_TRACE(by_session_end ? "session end" : "cancel");
    HdrFixture f;
    const std::string started = f.temp.file("started");
    // Left alone, the render would succeed after the sleep.
    f.render_with(Outputs{}, "touch '" + started + "'\nsleep 20");
    const std::string request = core::Uuid::v4().to_string();
    auto running = std::async(std::launch::async, [&] { return f.prepare(request); });
    while (!fs::exists(started)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (by_session_end) {
      capture::hdr::remove_session(*f.state, f.session.id);
    } else {
      EXPECT_TRUE(f.call("cancel_hdr_image", {{"sessionId", f.session.id}, {"requestId", request}}).reply.ok);
    }
    // Waits for the preparation to return, so the folder check below does not race with its
    // cleanup.
    auto answer = running.get();
    EXPECT_EQ(message_of(answer), kHdrError);
    EXPECT_TRUE(f.artifact_folders().empty());
  }
}

// Early cancels are remembered up to 32. The first one and 31 more still fit, so the request is
// refused; the 33rd pushes out the oldest and the same request then succeeds. The refusal in
// between does not use up the remembered cancel.
TEST(CancelHdrImage, AnEarlyCancelRefusesItsPreparationUntilPushedOut) {
  HdrFixture f;
  const std::string request = core::Uuid::v4().to_string();
  auto cancel = [&](const std::string& id) {
    return f.call("cancel_hdr_image", {{"sessionId", f.session.id}, {"requestId", id}});
  };
  ASSERT_TRUE(cancel(request).reply.ok);
  EXPECT_EQ(message_of(f.prepare(request)), kHdrError);
  for (int i = 0; i < 31; ++i) ASSERT_TRUE(cancel(core::Uuid::v4().to_string()).reply.ok);
  EXPECT_EQ(message_of(f.prepare(request)), kHdrError);
  ASSERT_TRUE(cancel(core::Uuid::v4().to_string()).reply.ok);
  EXPECT_TRUE(f.prepare(request).reply.ok);
  // Refused outright, and not recorded: a non-UUID or another window's session.
  EXPECT_EQ(message_of(cancel("not-a-uuid")), kHdrError);
  EXPECT_EQ(message_of(f.call("cancel_hdr_image", {{"sessionId", f.session.id}, {"requestId", request}}, "history")),
            kHdrError);
}

TEST(CancelHdrImage, ACancelledArtifactCanNoLongerBeDelivered) {
  HdrFixture f;
  const std::string id = f.prepared();
  ASSERT_EQ(f.artifact_folders().size(), 1u);
  ASSERT_TRUE(f.call("cancel_hdr_image", {{"sessionId", f.session.id}, {"requestId", id}}).reply.ok);
  EXPECT_TRUE(f.artifact_folders().empty());
  Json save = f.ids(id);
  save["destination"] = f.temp.file("x.png");
  Json preview = f.ids(id);
  // A rectangle is needed here because a preview call without one succeeds without looking up the
  // result id.
  preview["rect"] = {{"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}};
  EXPECT_EQ(message_of(f.call("save_hdr_image", save)), kHdrError);
  EXPECT_EQ(message_of(f.call("share_hdr_image", f.ids(id))), kHdrError);
  EXPECT_EQ(message_of(f.call("copy_hdr_image", f.ids(id))), kHdrError);
  EXPECT_EQ(message_of(f.call("show_hdr_preview", preview)), kHdrError);
  EXPECT_FALSE(fs::exists(f.temp.file("x.png")));
}

// Follows one artifact through a failed save, two good saves and two shares. History must gain one
// row and send one update in total, however many files are written.
TEST(SaveHdrImage, WritesOnlyNewFilesAndRecordsTheArtifactOnce) {
  HdrFixture f;
  const std::string id = f.prepared();
  const fs::path out = f.temp.path() / "out";
  fs::create_directories(out);
  auto save = [&](const fs::path& destination) {
    Json args = f.ids(id);
    args["destination"] = destination.string();
    return f.call("save_hdr_image", args);
  };
  history::test_support::write_file((out / "taken.png").string(), "keep me");
  EXPECT_EQ(message_of(save(out / "taken.png")), kHdrError);
  EXPECT_EQ(delivery_testing::read(out / "taken.png"), "keep me");
  // The failed save still recorded the artifact; the saves below add nothing.
  EXPECT_EQ(f.history_rows(), 1u);

  // The upper-case extension is accepted for a png artifact, so the match ignores case.
  ASSERT_TRUE(save(out / "x.PNG").reply.ok);
  ASSERT_TRUE(save(out / "y.png").reply.ok);
  EXPECT_EQ(delivery_testing::read(out / "x.PNG"), png(4, 3, 0x80, 16));
  EXPECT_EQ(f.history_rows(), 1u);
  EXPECT_EQ(f.history_updates().size(), 1u);
  // No file starting with ".tmp" may remain beside the results, neither from the refused save nor
  // from the good ones.
  for (const auto& entry : fs::directory_iterator(out))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".tmp")) << entry.path();

  // Shares the last saved file, and only while it holds the saved bytes.
  ASSERT_TRUE(f.call("share_hdr_image", f.ids(id)).reply.ok);
  // Two files were saved, and the share must pick y.png, the later one.
  EXPECT_EQ(f.shell->shared(), std::vector<std::string>{"capture-editor " + (out / "y.png").string()});
  history::test_support::write_file((out / "y.png").string(), "edited");
  EXPECT_EQ(message_of(f.call("share_hdr_image", f.ids(id))), kHdrError);
}

// The refused destinations are a relative path, a path with "..", a wrong extension, no extension,
// a missing parent folder and a parent that is a symlink.
TEST(SaveHdrImage, RefusedDestinationsWriteNothing) {
  HdrFixture f;
  const std::string id = f.prepared();
  const fs::path real = f.temp.path() / "real";
  fs::create_directories(real);
  fs::create_directory_symlink(real, f.temp.path() / "link");
  const std::string cases[] = {
      "relative.png",
      (real / ".." / "real" / "a.png").string(),
      (real / "a.jpg").string(),
      (real / "a").string(),
      (real / "missing" / "a.png").string(),
      (f.temp.path() / "link" / "a.png").string(),
  };
  for (const auto& destination : cases) {
    SCOPED_TRACE(destination);
    Json args = f.ids(id);
    args["destination"] = destination;
    EXPECT_EQ(message_of(f.call("save_hdr_image", args)), kHdrError);
  }
  // The link points at this folder and the missing parent would be created inside it, so one
  // emptiness check covers those cases too.
  EXPECT_TRUE(fs::is_empty(real));
}

// The artifact is a png that has not been saved. Unlike a failed save, a refused share or copy
// must not add it to the history.
TEST(DeliverHdrImage, ShareNeedsASaveAndCopyNeedsHeic) {
  HdrFixture f;
  const std::string id = f.prepared();
  EXPECT_EQ(message_of(f.call("share_hdr_image", f.ids(id))), kHdrError);
  EXPECT_EQ(message_of(f.call("copy_hdr_image", f.ids(id))), kHdrError);
  EXPECT_EQ(f.history_rows(), 0u);
  EXPECT_TRUE(f.shell->shared().empty());
}

// A rectangle's far edge may reach 32768 but not pass it: 32767.5 + 0.5 is accepted and 1 + 32768
// is refused. The array form lists x, y, width and height, and a null rectangle counts as none.
TEST(ShowHdrPreview, AnswersNoHeadroomAndChecksTheRectangle) {
  HdrFixture f;
  const std::string id = f.prepared();
  struct Case {
    const char* name;
    Json rect;
    bool accepted;
  };
  const Case cases[] = {
      {"inside", {{"x", 10}, {"y", 20}, {"width", 300}, {"height", 200}}, true},
      {"array form", Json::array({0, 0, 32768, 1}), true},
      {"far edge at the limit", {{"x", 32767.5}, {"y", 0}, {"width", 0.5}, {"height", 1}}, true},
      {"no rectangle", nullptr, true},
      {"negative y", {{"x", 0}, {"y", -1}, {"width", 10}, {"height", 10}}, false},
      {"zero width", {{"x", 0}, {"y", 0}, {"width", 0}, {"height", 10}}, false},
      {"beyond the limit", {{"x", 1}, {"y", 0}, {"width", 32768}, {"height", 10}}, false},
      {"unknown key", {{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}, {"z", 0}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json args = f.ids(id);
    args["rect"] = c.rect;
    auto answer = f.call("show_hdr_preview", args);
    EXPECT_EQ(answer.reply.ok, c.accepted) << answer.reply.value.dump();
    if (c.accepted) {
      // Each accepted call answers 1.0, whatever the rectangle.
      EXPECT_EQ(answer.reply.value, Json(1.0));
    }
  }
  // Without a rectangle nothing is looked up; with one the result id must match.
  Json unknown = f.ids(core::Uuid::v4().to_string());
  EXPECT_TRUE(f.call("show_hdr_preview", unknown).reply.ok);
  unknown["rect"] = {{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}};
  EXPECT_EQ(message_of(f.call("show_hdr_preview", unknown)), kHdrError);
  // The window is checked even without a rectangle, so another window's label is refused although
  // the ids are valid.
  EXPECT_EQ(message_of(f.call("show_hdr_preview", f.ids(id), "history")), kHdrError);
}

}  // namespace
}  // namespace velmora::results::hdr
