/*
 * Runs the commands that deliver an edited screenshot (save, copy, share, pixel colour,
 * completion) and checks the reply together with what is left on disk, in history and in the
 * fixture's shell. A test usually creates a session with a PNG source, then calls a command with
 * the rendered image in base64. Copying goes through a helper script that tests can replace to
 * succeed, fail or stall. One output at a time may hold a session, and a failed history entry
 * stays pending and blocks further outputs until it is retried.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "core/base64.h"
#include "delivery_test_support.h"
#include "results/delivery/delivery_commands.h"
#include "results/delivery/project_preparation.h"

namespace velmora::results::delivery {
namespace {

using delivery_testing::DeliveryFixture;
using delivery_testing::png;
using core::json::Json;
namespace fs = std::filesystem;

// A project of a 4x3 PNG source exported as `format`.
std::string project_json(const std::string& format = "png", std::uint32_t w = 4, std::uint32_t h = 3) {
  // Width and height go into the source record alone. The defaults match the image that
  // new_session writes, and source bytes of another size make the project invalid.
  return R"({"schemaVersion":2,"source":{"format":"png","kind":"region","widthPixels":)" + std::to_string(w) +
         R"(,"heightPixels":)" + std::to_string(h) +
         R"(,"colorSpace":"srgb"},"document":{"version":3,"crop":{"x":0,"y":0,"width":1,"height":1},"annotations":[],)"
         R"("selectedId":null},"export":{"format":")" +
         format +
         R"(","background":{"kind":"solid","color":"#112233","secondaryColor":"#445566ff","angleDegrees":45,)"
         R"("padding":"small","cornerRadius":"small","shadow":true},"windowBackground":{"removeBackground":false,)"
         R"("keepShadow":true}}})";
}

std::string b64(const std::string& bytes) { return core::base64::encode(bytes); }

Json error_of(const commands::testing::Answer& answer) { return answer.reply.value; }
// An error record gives its message, or an empty string if it has none. Other replies are dumped
// whole, so a failed comparison shows what came back.
std::string message_of(const commands::testing::Answer& answer) {
  return answer.reply.value.is_object() ? answer.reply.value.value("message", "") : answer.reply.value.dump();
}

struct Session {
  capture::session::SessionPaths paths;
};

// The session is owned by "capture-editor", the window label that the share test sees as the
// caller. Commands sent from another window are refused.
Session new_session(DeliveryFixture& f, std::uint32_t w = 4, std::uint32_t h = 3) {
  auto paths = f.state->sessions.create_owned("capture-editor").value();
  history::test_support::write_file(paths.source.string(), png(w, h));
  // The file has to be written first, because this overload throws when the path does not exist.
  fs::permissions(paths.source, fs::perms::owner_read | fs::perms::owner_write);
  return {paths};
}

// The destination's form is judged before its folder, and the folder before the image bytes. Each
// refusal carries the code outputFailed, whichever check stopped it.
TEST(SaveResult, RefusalsComeInOrderAndChangeNothing) {
  DeliveryFixture f;
  auto s = new_session(f);
  const std::string folder = f.temp.file("out");
  fs::create_directories(folder);
  struct Case {
    const char* name;
    std::string format;
    std::string destination;
    std::string bytes;
    std::string message;
  };
  // The path with the parent step leads back to the existing folder, so it is refused for the step
  // itself. An empty message means that just the code is compared. The last case has the 8-byte
  // PNG signature but ends before any dimensions, so it gets past the format check and fails on
  // size.
  const Case cases[] = {
      {"jpeg into png name", "jpeg", folder + "/a.png", delivery_testing::jpeg(4, 3), "Choose an absolute PNG or JPEG destination."},
      {"relative", "png", "a.png", png(4, 3), "Choose an absolute PNG or JPEG destination."},
      {"parent step", "png", folder + "/../out/a.png", png(4, 3), "Choose an absolute PNG or JPEG destination."},
      {"no extension", "png", folder + "/a", png(4, 3), "Choose an absolute PNG or JPEG destination."},
      {"missing folder", "png", folder + "/none/a.png", png(4, 3), "The destination folder is unavailable."},
      {"not an image", "png", folder + "/a.png", "hello", ""},
      {"no size", "png", folder + "/a.png", std::string("\x89PNG\r\n\x1a\n", 8) + "xxxx",
       "The rendered screenshot dimensions are invalid."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = f.call("save_result", {{"sessionId", s.paths.id},
                                         {"bytes", b64(c.bytes)},
                                         {"format", c.format},
                                         {"destination", c.destination},
                                         {"project", nullptr}});
    ASSERT_FALSE(answer.reply.ok);
    if (!c.message.empty()) {
      EXPECT_EQ(message_of(answer), c.message);
    }
    EXPECT_EQ(error_of(answer)["code"], "outputFailed");
  }
  // An empty folder also rules out temporary files left behind by a refused save.
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_FALSE(fs::exists(s.paths.rendered));
  EXPECT_TRUE(f.history_updates().empty());
}

TEST(SaveResult, WritesBothFilesPrivatelyAndFilesTheDestination) {
  DeliveryFixture f;
  auto s = new_session(f);
  const std::string destination = f.temp.file("shot.png");
  // The destination already exists, so the save has to replace its content, and the new file must
  // end up with mode 0600.
  history::test_support::write_file(destination, "old content");
  const std::string bytes = png(4, 3, 0x20);
  auto answer = f.call("save_result", {{"sessionId", s.paths.id},
                                       {"bytes", b64(bytes)},
                                       {"format", "png"},
                                       {"destination", destination},
                                       {"project", {{"projectJson", project_json()}, {"sourceBytes", nullptr}}}});
  ASSERT_TRUE(answer.reply.ok) << answer.reply.value.dump();
  EXPECT_EQ(answer.reply.value, Json::parse(R"({"historySaved":true})"));
  EXPECT_EQ(delivery_testing::read(destination), bytes);
  EXPECT_EQ(delivery_testing::read(s.paths.rendered), bytes);
  EXPECT_EQ(delivery_testing::mode_of(destination), 0600u);
  EXPECT_EQ(f.history_updates().size(), 1u);
  // Temporary files beside the destination must be gone once the save has replied.
  for (const auto& entry : fs::directory_iterator(f.temp.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".tmp")) << entry.path();
  // History is looked up by the chosen path. The item is not managed, since it points at the
  // user's own file, and it has an edit project because one was sent with the save.
  auto item = f.library->database().find_by_media_path(destination).value();
  ASSERT_TRUE(item);
  EXPECT_FALSE(item->managed);
  EXPECT_TRUE(item->edit_project_path);
}

TEST(SaveResult, AnotherWindowCannotReachAnOwnedSession) {
  DeliveryFixture f;
  auto s = new_session(f);
  // The last argument makes "history" the calling window. That neither the destination nor the
  // rendered file exists afterwards shows that the refusal comes before any writing.
  auto answer = f.harness.call("save_result",
                               {{"sessionId", s.paths.id},
                                {"bytes", b64(png(4, 3))},
                                {"format", "png"},
                                {"destination", f.temp.file("x.png")}},
                               "history");
  ASSERT_FALSE(answer.reply.ok);
  EXPECT_FALSE(fs::exists(f.temp.file("x.png")));
  EXPECT_FALSE(fs::exists(s.paths.rendered));
}

TEST(CopyResult, FailedHistoryMustBeRetriedBeforeAnotherOutput) {
  DeliveryFixture f;
  auto s = new_session(f);
  // With no library installed the copy itself still succeeds, but the reply says historySaved is
  // false and the archive stays pending on the session.
  f.state->history.install(nullptr);
  Json args = {{"sessionId", s.paths.id}, {"pngBytes", b64(png(4, 3))}, {"project", nullptr}};

  auto copied = f.call("copy_result", args);
  ASSERT_TRUE(copied.reply.ok) << copied.reply.value.dump();
  EXPECT_EQ(copied.reply.value, Json::parse(R"({"historySaved":false})"));
  EXPECT_EQ(message_of(f.call("complete_copied_session", args)),
            "Screenshot history must be retried before another output.");
  // A copy begins first, and a pending archive keeps the session from beginning.
  EXPECT_EQ(message_of(f.call("copy_result", args)), "Screenshot completion is already completed or in progress.");

  // A retry that fails must keep the archive pending, or the retry after the library is back would
  // have nothing to file.
  auto failed_retry = f.call("retry_screenshot_history", {{"sessionId", s.paths.id}});
  EXPECT_EQ(error_of(failed_retry), Json::parse(R"({"code":"internal","message":"Local history is temporarily unavailable.","recoverable":true})"));
  EXPECT_TRUE(f.history_updates().empty());

  f.state->history.install(f.library);
  auto retried = f.call("retry_screenshot_history", {{"sessionId", s.paths.id}});
  ASSERT_TRUE(retried.reply.ok) << retried.reply.value.dump();
  EXPECT_EQ(f.history_updates().size(), 1u);
  // Nothing pending any more: a retry is a no-op, and outputs work again.
  ASSERT_TRUE(f.call("retry_screenshot_history", {{"sessionId", s.paths.id}}).reply.ok);
  EXPECT_EQ(f.history_updates().size(), 1u);
  auto again = f.call("complete_copied_session", args);
  ASSERT_TRUE(again.reply.ok) << again.reply.value.dump();
  // Completing removes the session's directory, and the session then counts as completed, so a
  // further copy is refused.
  EXPECT_FALSE(fs::exists(s.paths.directory));
  EXPECT_EQ(message_of(f.call("copy_result", args)), "Screenshot completion is already completed or in progress.");
}

TEST(CopyResult, SecondCopyOfOneSessionWhileTheFirstRunsIsRefused) {
  DeliveryFixture f;
  auto s = new_session(f);
  const std::string started = f.temp.file("started");
  const std::string release = f.temp.file("release");
  // The helper creates one file to say that it is running, then loops until the other appears.
  // This holds the first copy open, so the second is sure to arrive while the session is taken.
  f.set_helper("touch '" + started + "'\nwhile [ ! -e '" + release + "' ]; do sleep 0.05; done\necho '" +
               delivery_testing::kOkReply + "'");
  Json args = {{"sessionId", s.paths.id}, {"pngBytes", b64(png(4, 3))}};
  // The async policy is required: a deferred call would not start before get(), and the wait for
  // the started file below would not end.
  auto first = std::async(std::launch::async, [&] { return f.call("copy_result", args); });
  while (!fs::exists(started)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // This check must not be fatal. Returning here would skip the release file, and the destructor
  // of the future would then wait on a helper that is still looping.
  EXPECT_EQ(message_of(f.call("copy_result", args)), "Screenshot completion is already completed or in progress.");
  history::test_support::write_file(release, "");
  auto answer = first.get();
  ASSERT_TRUE(answer.reply.ok) << answer.reply.value.dump();
  EXPECT_EQ(answer.reply.value, Json::parse(R"({"historySaved":true})"));
}

TEST(CopyResult, ProjectAndHelperFailuresAreReportedAndReleaseTheSession) {
  DeliveryFixture f;
  auto s = new_session(f);
  struct Case {
    const char* name;
    const char* command;
    Json project;
    std::string helper;
    std::string message;
  };
  // A jpeg project is refused by copy_result, although complete_copied_session accepts one at the
  // end of this test. The 5x3 source bytes contradict the 4x3 in the project. A helper that exits
  // with 1 and prints no JSON gives the general message, while an error record from the helper
  // passes its own message through.
  const Case cases[] = {
      {"jpeg project for a copy", "copy_result", {{"projectJson", project_json("jpeg")}}, "",
       "The screenshot edit project is invalid."},
      {"not a project", "copy_result", {{"projectJson", "{}"}}, "", "The screenshot edit project is invalid."},
      {"source of other size", "complete_copied_session",
       {{"projectJson", project_json("png")}, {"sourceBytes", b64(png(5, 3))}}, "",
       "The screenshot edit project source is invalid."},
      {"failing copy", "copy_result", nullptr, "echo nope; exit 1", "The native capture service is unavailable. Try again."},
      {"helper's own error", "complete_copied_session", nullptr,
       R"(echo '{"schemaVersion":1,"ok":false,"data":null,"error":{"code":"clipboardFailed","message":"The clipboard is busy.","recoverable":true}}')",
       "The clipboard is busy."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A script stays in place until it is replaced, so a case with an empty one runs with whatever
    // helper was set before it.
    if (!c.helper.empty()) f.set_helper(c.helper);
    Json args = {{"sessionId", s.paths.id}, {"pngBytes", b64(png(4, 3))}, {"project", c.project}};
    auto answer = f.call(c.command, args);
    ASSERT_FALSE(answer.reply.ok);
    EXPECT_EQ(message_of(answer), c.message);
  }
  // A jpeg project is fine for a copy-and-close, and every failure above let go
  // of the session.
  f.set_helper(std::string("echo '") + delivery_testing::kOkReply + "'");
  auto done = f.call("complete_copied_session",
                     {{"sessionId", s.paths.id}, {"pngBytes", b64(png(4, 3))}, {"project", {{"projectJson", project_json("jpeg")}}}});
  ASSERT_TRUE(done.reply.ok) << done.reply.value.dump();
  EXPECT_TRUE(done.reply.value.is_null());
  // One update in total, so none of the failed calls before it announced a change to history.
  EXPECT_EQ(f.history_updates().size(), 1u);
}

TEST(PrepareScreenshotProject, SourceBytesNeedAProject) {
  DeliveryFixture f;
  auto s = new_session(f);
  // Source bytes without a project are an error, whereas leaving out both is a success whose value
  // is an empty optional.
  auto prepared = blocking::prepare_screenshot_project(s.paths, RequiredFormat::any, std::nullopt, png(4, 3));
  ASSERT_FALSE(prepared);
  EXPECT_EQ(prepared.error().message, "The screenshot edit project is invalid.");
  EXPECT_EQ(blocking::prepare_screenshot_project(s.paths, RequiredFormat::any, std::nullopt, std::nullopt).value(),
            std::nullopt);
}

TEST(ShareResult, WritesTheRenderedFileThenReportsTheMissingChooser) {
  DeliveryFixture f;
  // With the main thread not answering, the chooser cannot be shown. The rendered file is written
  // before that step, so it exists although the command fails.
  f.shell->main_thread_answers = false;
  auto s = new_session(f);
  const std::string bytes = png(4, 3);
  auto answer = f.call("share_result", {{"sessionId", s.paths.id}, {"pngBytes", b64(bytes)}});
  EXPECT_EQ(message_of(answer), "The system share picker could not share the screenshot.");
  EXPECT_EQ(delivery_testing::read(s.paths.rendered), bytes);
}

TEST(ShareResult, OffersTheRenderedFileToTheChooserAboveTheCallingWindow) {
  DeliveryFixture f;
  auto s = new_session(f);
  auto answer = f.call("share_result", {{"sessionId", s.paths.id}, {"pngBytes", b64(png(4, 3))}});
  EXPECT_TRUE(answer.reply.ok) << answer.reply.value.dump();
  // Each entry is the window label, a space and the path, so this checks the parent window along
  // with the file offered.
  EXPECT_EQ(f.shell->shared(), std::vector<std::string>{"capture-editor " + s.paths.rendered.string()});
}

TEST(CopyPixelColor, NormalisesTheValueOrRefusesBeforeTheClipboard) {
  // These are static because the writer is passed as a plain function pointer, and a lambda
  // converts to one only without captures. Static values outlive a run of the test, hence the
  // clear() below.
  static std::vector<std::string> written;
  static bool accept = true;
  written.clear();
  set_clipboard_text_writer_for_testing(+[](const std::string& text) {
    written.push_back(text);
    return accept;
  });
  DeliveryFixture f;
  struct Case {
    const char* value;
    bool main_thread;
    bool clipboard;
    std::string message;  // empty: copied
  };
  // Surrounding spaces are trimmed and the hex digits put in upper case, so " #a1b2c3 " is copied
  // as #A1B2C3. The rgb() form is refused.
  const Case cases[] = {
      {" #a1b2c3 ", true, true, ""},
      {"rgb(255, 0, 0)", true, true, "The selected pixel color is invalid."},
      {"#a1b2c3", false, true, "The system clipboard is temporarily unavailable."},
      {"#a1b2c3", true, false, "The pixel color could not be copied."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    f.shell->main_thread_answers = c.main_thread;
    accept = c.clipboard;
    auto answer = f.call("copy_pixel_color", {{"value", c.value}});
    if (c.message.empty()) {
      EXPECT_TRUE(answer.reply.ok) << answer.reply.value.dump();
    } else {
      EXPECT_EQ(message_of(answer), c.message);
    }
  }
  // Two writes for four cases: the invalid colour and the silent main thread stop before the
  // writer. The last case is recorded because the writer notes the text before it reports failure.
  EXPECT_EQ(written, (std::vector<std::string>{"#A1B2C3", "#A1B2C3"}));
  // The writer is set outside the fixture, so it has to be taken out here or it would stay in
  // place after this test.
  set_clipboard_text_writer_for_testing(nullptr);
}

TEST(FinishCompletedCapture, AFinishFailureDiscardsTheNewSession) {
  DeliveryFixture f;
  auto s = new_session(f);
  // A target is recorded first so that the check after the failure can show it being forgotten
  // along with the session's directory.
  ASSERT_TRUE(f.state->captured_targets.record(s.paths.id, {}));
  EXPECT_FALSE(finish_completed_capture(*f.state, "not-an-operation", s.paths.id));
  EXPECT_FALSE(fs::exists(s.paths.directory));
  EXPECT_FALSE(f.state->captured_targets.get(s.paths.id));

  auto kept = new_session(f);
  const std::string op = core::Uuid::v4().to_string();
  // Finishing succeeds for an operation that was begun with this same session, and the session's
  // directory is then kept.
  ASSERT_TRUE(f.state->capture_operations.begin(op, kept.paths.id, "c", false).value());
  EXPECT_TRUE(finish_completed_capture(*f.state, op, kept.paths.id));
  EXPECT_TRUE(fs::exists(kept.paths.directory));
}

}  // namespace
}  // namespace velmora::results::delivery
