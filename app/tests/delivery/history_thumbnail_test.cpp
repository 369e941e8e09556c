/*
 * Checks how a history thumbnail is made by a helper process and when that process is not to be
 * started. Scripts stand in for the helper and leave marks in the scratch folder, such as their
 * arguments, their process id or an empty file, which the test reads after the call. Failures of
 * all kinds come back as one error, so the marks and the database row tell what happened. One test
 * runs the real helper, and the last one calls the reply decoder directly.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include "core/base64.h"
#include "delivery_test_support.h"
#include "history/thumbnail_provider.h"

namespace velmora::history::thumbnail {
namespace {

using delivery_testing::DeliveryFixture;
using delivery_testing::png;
using core::json::Json;
namespace fs = std::filesystem;

const Json kGenerationFailed = Json::parse(
    R"({"code":"historyUnavailable","message":"The history thumbnail could not be generated.","recoverable":true})");

types::HistoryItem add_png(DeliveryFixture& f, std::uint32_t w = 40, std::uint32_t h = 30) {
  // The random part of the name lets one test file several pictures without overwriting any.
  const std::string path = f.temp.file("shot-" + core::Uuid::v4().to_string() + ".png");
  history::test_support::write_file(path, png(w, h));
  return f.library->record_external_screenshot(path, types::HistoryMimeType::png, w, h).value();
}

types::HistoryItem add_recording(DeliveryFixture& f, std::optional<std::uint64_t> time_ms, const std::string& ext = "mp4") {
  types::HistoryItem item = add_png(f);
  const std::string media = f.temp.file("clip-" + item.id + "." + ext);
  history::test_support::write_file(media, "video bytes");
  // The length of "video bytes", so the row agrees with the new file. The type stays MP4 whatever
  // `ext` says, which is how a test gets a mismatch.
  item.size_bytes = 11;
  item.kind = types::HistoryKind::recording;
  item.mime_type = types::HistoryMimeType::mp4;
  item.media_path = media;
  item.duration_ms = 5000;
  item.thumbnail_time_ms = time_ms;
  EXPECT_TRUE(f.library->database().upsert(item));
  return item;
}

// Returns a shell command, not bare JSON. The path sits inside single quotes and a JSON string, so
// it must contain no quotes. Height and size are fixed; tests vary the path and the width.
std::string reply_for(const std::string& output, std::uint32_t width) {
  return R"(echo '{"schemaVersion":1,"ok":true,"data":{"outputPath":")" + output + R"(","widthPixels":)" +
         std::to_string(width) + R"(,"heightPixels":10,"sizeBytes":3},"error":null}')";
}

TEST(HistoryThumbnail, TheHelperGetsExactlyThreeArgumentsAndTheRequest) {
  DeliveryFixture f;
  const std::string argv_file = f.temp.file("argv");
  // Writes one argument per line and then fails. The call therefore reports an error each time,
  // but the argument file is there to read.
  f.set_helper("printf '%s\\n' \"$@\" > '" + argv_file + "'; exit 1");
  struct Case {
    const char* name;
    std::function<types::HistoryItem()> make;
    bool with_time;
  };
  const Case cases[] = {
      {"png screenshot", [&] { return add_png(f); }, false},
      {"recording at 1500", [&] { return add_recording(f, 1500); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto item = c.make();
    // The error is expected here; the test is about what the helper was given.
    EXPECT_EQ(f.call("ensure_history_thumbnail", {{"id", item.id}}).reply.value, kGenerationFailed);
    std::istringstream lines(delivery_testing::read(argv_file));
    std::vector<std::string> argv;
    for (std::string line; std::getline(lines, line);) argv.push_back(line);
    ASSERT_EQ(argv.size(), 3u);
    EXPECT_EQ(argv[0], "thumbnail");
    EXPECT_EQ(argv[1], "--request-json");
    Json expected = {{"schemaVersion", 2},
                     {"sourcePath", item.media_path},
                     {"outputPath", f.temp.file("history/thumbnails/" + item.id + ".jpg")},
                     {"maxPixelSize", 512}};
    // A still picture must have no timeMs key at all, not a null one.
    if (c.with_time) expected["timeMs"] = 1500;
    // The request is compared as text after decoding, so an extra key or a different number format
    // fails as well.
    EXPECT_EQ(core::base64::decode(argv[2]).value_or(""), expected.dump());
  }
}

TEST(HistoryThumbnail, EveryBadRunFailsLeavesNoChildAndNoThumbnail) {
  DeliveryFixture f;
  auto item = add_png(f);
  const std::string output = f.temp.file("history/thumbnails/" + item.id + ".jpg");
  const std::string pid_file = f.temp.file("pid");
  struct Case {
    const char* name;
    std::string body;
  };
  // Covers output that is too long on either stream, a good-looking reply with a failing exit
  // code, a reply for another path, a width one above the 512 asked for, and an error sent by the
  // helper itself.
  const Case cases[] = {
      {"65,537 bytes", "head -c 65537 /dev/zero | tr '\\0' a"},
      {"exit 1 after a valid reply", reply_for(output, 10) + "; exit 1"},
      {"another path", reply_for(output + ".other.jpg", 10)},
      {"width 513", reply_for(output, 513)},
      {"helper error", R"(echo '{"schemaVersion":1,"ok":false,"data":null,"error":{"code":"internalError","message":"x","recoverable":true}}')"},
      {"too much standard error", "head -c 70000 /dev/zero >&2; " + reply_for(output, 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Put back before each run, so a missing output file is not the reason for the failure.
    history::test_support::write_file(output, "jpeg");
    // $$ is the script's own process id, written first so that it is known however the body ends.
    f.set_helper("echo $$ > '" + pid_file + "'\n" + c.body);
    EXPECT_EQ(f.call("ensure_history_thumbnail", {{"id", item.id}}).reply.value, kGenerationFailed);
    EXPECT_FALSE(f.library->database().get(item.id)->thumbnail_path);
    pid_t pid = std::stoi(delivery_testing::read(pid_file));
    // Signal 0 sends nothing and only tests whether the process exists. It also succeeds for a
    // child that has ended but was not waited for, so this checks that the child was reaped.
    EXPECT_NE(::kill(pid, 0), 0) << "child " << pid << " is still there";
  }
}

TEST(HistoryThumbnail, RefusedMediaStartsNoHelper) {
  DeliveryFixture f;
  const std::string ran = f.temp.file("ran");
  // The mark appears if the helper is started at all, even though the run then fails.
  f.set_helper("touch '" + ran + "'; exit 1");
  auto mov = add_recording(f, std::nullopt, "mov");
  auto gif = add_png(f);
  // Keeps the id, so the PNG row becomes a GIF export. It also has a thumbnail time, and this
  // pairing must be refused.
  types::HistoryItem timed_gif = gif;
  const std::string gif_path = f.temp.file("anim-" + gif.id + ".gif");
  history::test_support::write_file(gif_path, "GIF89a");
  timed_gif.size_bytes = 6;
  timed_gif.kind = types::HistoryKind::video_export;
  timed_gif.mime_type = types::HistoryMimeType::gif;
  timed_gif.media_path = gif_path;
  timed_gif.duration_ms = 3000;
  timed_gif.thumbnail_time_ms = 100;
  ASSERT_TRUE(f.library->database().upsert(timed_gif));
  for (const auto& id : {mov.id, timed_gif.id}) {
    EXPECT_EQ(f.call("ensure_history_thumbnail", {{"id", id}}).reply.value, kGenerationFailed);
  }
  EXPECT_FALSE(fs::exists(ran));
  // The extension is compared without regard to case, and a path with no extension has no backend.
  EXPECT_TRUE(thumbnail_backend("/a/b.MP4", 5));
  EXPECT_FALSE(thumbnail_backend("/a/b", std::nullopt));
}

TEST(HistoryThumbnail, TheHelperRendersOnceAndLaterCallsStartNothing) {
  const fs::path helper = VELMORA_NATIVE_BINARY;
  if (!fs::exists(helper)) GTEST_SKIP() << "velmora-native is not built";
  DeliveryFixture f;
  // Wider and taller than the 512 pixels requested, so the helper has real scaling to do.
  auto item = add_png(f, 1200, 600);
  f.state->helper.set_for_testing(helper);
  auto made = f.call("ensure_history_thumbnail", {{"id", item.id}});
  ASSERT_TRUE(made.reply.ok) << made.reply.value.dump();
  const std::string thumbnail = f.temp.file("history/thumbnails/" + item.id + ".jpg");
  EXPECT_EQ(made.reply.value["thumbnailPath"], thumbnail);
  const std::string jpeg = delivery_testing::read(thumbnail);
  ASSERT_GE(jpeg.size(), 3u);
  // Two bytes that start every JPEG file, so the output was really encoded as one.
  EXPECT_EQ(jpeg.substr(0, 2), std::string("\xFF\xD8", 2));

  const std::string ran = f.temp.file("ran");
  // From here a started helper would leave a mark and fail. An equal reply and no mark show that
  // the stored thumbnail was used.
  f.set_helper("touch '" + ran + "'; exit 1");
  auto again = f.call("ensure_history_thumbnail", {{"id", item.id}});
  EXPECT_EQ(again.reply.value, made.reply.value);
  EXPECT_FALSE(fs::exists(ran));
}

TEST(HistoryThumbnail, RepliesAreCheckedAgainstTheRequest) {
  const std::string out = "/h/thumbnails/a.jpg";
  auto reply = [](const std::string& path, int w, int h, int size) {
    return R"({"schemaVersion":1,"ok":true,"data":{"outputPath":")" + path + R"(","widthPixels":)" + std::to_string(w) +
           R"(,"heightPixels":)" + std::to_string(h) + R"(,"sizeBytes":)" + std::to_string(size) + "},\"error\":null}";
  };
  struct Case {
    std::string output;
    bool accepted;
  };
  // The limits are inclusive: 512 passes and 513 does not, while a height or size of 0 is refused.
  // A doubled slash still names the same path, but one with ".." is refused even though it leads
  // there. The last reply is valid JSON followed by 65,536 spaces, so its length alone gets it
  // refused.
  const Case cases[] = {
      {reply(out, 512, 512, 1), true},
      {reply("/h//thumbnails/a.jpg", 10, 10, 1), true},
      {reply(out, 513, 10, 1), false},
      {reply(out, 10, 0, 1), false},
      {reply(out, 10, 10, 0), false},
      {reply("/h/../h/thumbnails/a.jpg", 10, 10, 1), false},
      {reply(out, 10, 10, 1) + std::string(65'536, ' '), false},
  };
  for (const auto& c : cases) {
    // Cut short because the last case is over 65,000 characters long.
    SCOPED_TRACE(c.output.substr(0, 120));
    EXPECT_EQ(decode_helper_response(c.output, out, 512).has_value(), c.accepted);
  }
}

}  // namespace
}  // namespace velmora::history::thumbnail
