/*
 * Exercises the Linux side of screen capture: the provider, media access, the timeouts for text
 * recognition and the process that carries translation requests. Most process tests write a small
 * shell script that plays the helper, drive the returned coroutine to its end on a local
 * io_context, and then inspect the result and the files the script left behind. Two tests run the
 * real helper binary, one with a display and one without.
 */
#include "platform/linux/capture_provider.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <asio/executor_work_guard.hpp>

#include "../../shell_gui_support.h"
#include "fake_helper.h"
#include "platform/linux/translation_process.h"

namespace velmora::platform::linux {
namespace {

using namespace std::chrono_literals;
using testing::ScratchDir;
using testing::run_to_end;
using Kind = CaptureProviderError::Kind;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Answers from constants, so results do not depend on the hardware of the machine running the
// tests.
class FixedDevices final : public MediaDevices {
 public:
  FixedDevices(bool camera, bool microphone) : camera_(camera), microphone_(microphone) {}
  bool has_camera() override { return camera_; }
  bool has_microphone() override { return microphone_; }

 private:
  bool camera_;
  bool microphone_;
};

class ProviderTest : public ::testing::Test {
 protected:
  // The helper can be a script or a real binary, since the provider just gets a path to run.
  std::shared_ptr<LinuxCaptureProvider> provider_for(const std::string& helper) {
    return LinuxCaptureProvider::create(io_.get_executor(), helper, std::make_shared<FixedDevices>(true, false));
  }
  template <class T>
  T run(asio::awaitable<T> task) {
    return run_to_end(io_, std::move(task));
  }

  ScratchDir dir_;
  asio::io_context io_;
};

TEST_F(ProviderTest, CopyPngPassesThePathAndReadsTheReply) {
  auto args = dir_.path() / "args";
  // The script writes each argument followed by a bar. That shows the path with a space arriving
  // as one argument: "copy|--path|/tmp/s/shot one.png|" has three parts, not four.
  auto helper = dir_.script("velmora-native", "printf '%s|' \"$@\" > '" + args.string() +
                                                  "'; printf '{\"data\":{\"completed\":true},\"ok\":true,\"schemaVersion\":1}'");
  auto provider = provider_for(helper);
  EXPECT_TRUE(run(provider->copy_png("/tmp/s/shot one.png")));
  EXPECT_EQ(read_file(args), "copy|--path|/tmp/s/shot one.png|");

  // Removed so that its absence after the next call proves the script did not run.
  std::filesystem::remove(args);
  // The byte 0xff cannot occur in UTF-8, so this path is refused as a bad request before a helper
  // is started.
  auto refused = run(provider->copy_png("/tmp/s/\xff.png"));
  EXPECT_EQ(refused, std::unexpected(CaptureProviderError(Kind::invalid_request)));
  EXPECT_FALSE(std::filesystem::exists(args));
}

TEST_F(ProviderTest, CopyPngKeepsTheHelpersOwnFailure) {
  // The script exits with 1 but also prints a well-formed failure. The printed error must win over
  // the exit status, or the user would lose the clipboard message.
  auto helper = dir_.script("velmora-native", R"(printf '{"error":{"code":"clipboardFailed","message":"The screenshot could not be copied to the clipboard.","recoverable":true},"ok":false,"schemaVersion":1}'; exit 1)");
  auto copied = run(provider_for(helper)->copy_png("/tmp/a.png"));
  ASSERT_FALSE(copied);
  EXPECT_EQ(desktop::to_command_error(copied.error()),
            (desktop::CommandErrorParts{"outputFailed", "The screenshot could not be copied to the clipboard.", true}));
}

TEST_F(ProviderTest, ReserveAndAbortTheSharedSlot) {
  // Reserving and aborting start no process, so a helper path that does not exist is enough here.
  auto provider = provider_for("/nonexistent/velmora-native");
  ASSERT_TRUE(provider->reserve_capture("capture-1"));
  EXPECT_EQ(provider->reserve_capture("capture-2"), std::unexpected(CaptureProviderError(Kind::busy)));
  // An abort from an id that does not hold the slot is ignored. The slot still belongs to
  // capture-1, which is why the next reservation is busy too.
  provider->abort_reserved_capture("capture-2");
  EXPECT_EQ(provider->reserve_capture("capture-2"), std::unexpected(CaptureProviderError(Kind::busy)));
  provider->abort_reserved_capture("capture-1");
  EXPECT_TRUE(provider->reserve_capture("capture-2"));
}

TEST_F(ProviderTest, CaptureContextFromTheWorker) {
  std::string listing = read_file(std::string(VELMORA_FIXTURE_DIR) + "/wire/capture-context.json");
  while (!listing.empty() && listing.back() == '\n') listing.pop_back();
  std::ofstream(dir_.path() / "listing.json") << listing;
  // A worker reply is one line, so the listing is printed without a line break of its own. The
  // script cuts the requestId out of each request and sends it back, because the worker's replies
  // are matched to requests by that id.
  auto helper = dir_.script("velmora-native", R"sh(
echo '{"ready":true,"schemaVersion":1}'
while IFS= read -r line; do
  id=$(printf '%s' "$line" | sed 's/.*"requestId":"\([^"]*\)".*/\1/')
  printf '{"data":%s,"ok":true,"requestId":"%s","schemaVersion":1}\n' "$(cat "$(dirname "$0")/listing.json")" "$id"
done)sh");
  auto context = run(provider_for(helper)->capture_context());
  ASSERT_TRUE(context);
  EXPECT_EQ(*context, *types::read_json<types::CaptureContextPayload>(listing));
}

// The two programs agree on the worker's ready line and its reply: with a screen
// the real helper lists it; without one it answers its own failure, which also
// needs the ready line to have been understood.
TEST_F(ProviderTest, CaptureContextThroughTheRealHelper) {
  // The display has to be up before the helper starts, since the listing below is expected to hold
  // exactly one display of 1280 by 800.
  ASSERT_TRUE(shell::testing::shared_display().ok());
  auto context = run(provider_for(VELMORA_NATIVE_BINARY)->capture_context());
  ASSERT_TRUE(context) << static_cast<int>(context.error().kind);
  EXPECT_TRUE(context->validate()) << context->validate().error();
  ASSERT_EQ(context->displays.size(), 1u);
  EXPECT_EQ(context->displays[0].pixel_size, (types::Size{1280, 800}));
}

TEST_F(ProviderTest, CaptureContextWithoutAScreenIsTheHelpersOwnFailure) {
  const char* display = std::getenv("DISPLAY");
  // Copied because unsetenv may invalidate the pointer that getenv returned.
  const std::string kept = display ? display : "";
  ::unsetenv("DISPLAY");
  auto context = run(provider_for(VELMORA_NATIVE_BINARY)->capture_context());
  // Put back before the assertions: ASSERT_FALSE returns early, and later tests in this process
  // may need the variable.
  if (display) ::setenv("DISPLAY", kept.c_str(), 1);
  ASSERT_FALSE(context);
  // The native kind means the helper ran and answered with its own error, which a failed start or
  // a garbled reply would not give.
  EXPECT_EQ(context.error().kind, Kind::native) << static_cast<int>(context.error().kind);
}

TEST_F(ProviderTest, MediaAccessFollowsDevicePresence) {
  // With a camera and no microphone, presence alone decides: granted for the first, restricted for
  // the second.
  FixedDevices devices(true, false);
  EXPECT_EQ(run(request_media_access(devices, MediaKind::camera)), types::PermissionStatus::granted);
  EXPECT_EQ(run(request_media_access(devices, MediaKind::microphone)), types::PermissionStatus::restricted);
  auto empty_dev = make_device_node_probe(dir_.path());
  EXPECT_FALSE(empty_dev->has_camera());
  EXPECT_FALSE(empty_dev->has_microphone());
}

TEST(OcrModelGate, TimeOutsFollowTheFirstSuccess) {
  asio::io_context io;
  OcrModelGate gate;
  std::vector<std::chrono::seconds> asked;
  // `succeed` is captured by value because the coroutine body runs later, in run_to_end, when this
  // lambda's parameter is already gone.
  auto recognition = [&](bool succeed) {
    return gate.recognize<int>([&, succeed](std::chrono::seconds timeout) -> asio::awaitable<std::expected<int, CaptureProviderError>> {
      asked.push_back(timeout);
      if (!succeed) co_return std::unexpected(Kind::timed_out);
      co_return 1;
    });
  };
  bool warm_ran = false;
  auto warm = [&](std::chrono::seconds) -> asio::awaitable<void> {
    warm_ran = true;
    co_return;
  };
  EXPECT_FALSE(run_to_end(io, recognition(false)));
  EXPECT_TRUE(run_to_end(io, recognition(true)));
  EXPECT_TRUE(run_to_end(io, recognition(true)));
  // The long limit holds until a recognition succeeds. The failed first attempt changes nothing,
  // so the second also gets 60 s, and its success brings the third down to 8 s.
  EXPECT_EQ(asked, (std::vector<std::chrono::seconds>{60s, 60s, 8s}));
  run_to_end(io, gate.warm_up(warm));
  EXPECT_FALSE(warm_ran);  // already warm

  OcrModelGate cold;
  run_to_end(io, cold.warm_up(warm));
  EXPECT_TRUE(warm_ran);
  EXPECT_FALSE(cold.warmed());  // a warm-up does not count as a recognition
}

TEST(TranslationProcess, FramesTheRequestWithItsLength) {
  auto exact = translation_process::frame_request(std::string(524'288, 'x'));
  ASSERT_TRUE(exact);
  // The prefix is the length as four bytes, highest first: 524,288 is 0x00080000. The explicit 4
  // is needed because the literal contains zero bytes, at which a plain string construction would
  // stop.
  EXPECT_EQ(exact->substr(0, 4), std::string("\x00\x08\x00\x00", 4));
  EXPECT_EQ(exact->size(), 524'292u);
  EXPECT_EQ(translation_process::frame_request(std::string(524'289, 'x')),
            std::unexpected(CaptureProviderError(Kind::protocol_failed)));
}

TEST(TranslationProcess, PipesTheFrameThroughTheHelper) {
  ScratchDir dir;
  auto received = dir.path() / "stdin";
  auto helper = dir.script("velmora-native", "cat > '" + received.string() + "'; echo ignored >&2; printf reply; exit 1");
  // This is the largest accepted request and far more than a Linux pipe holds by default (64 KiB),
  // so the write has to go on while the helper reads.
  std::string json(524'288, 'x');
  auto frame = translation_process::frame_request(json);
  ASSERT_TRUE(frame);
  asio::io_context io;
  auto outcome = run_to_end(io, translation_process::run({helper, {"translate-text"}}, *frame, 20s,
                                                         core::async::CancellationSource::create()));
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->output, "reply");
  // A failing exit is part of the outcome and not an error of run(), and the text on standard
  // error stays out of the output.
  EXPECT_FALSE(outcome->exit_success);
  EXPECT_EQ(read_file(received), *frame);
}

TEST(TranslationProcess, CancelAndTimeOutKillTheHelper) {
  ScratchDir dir;
  auto marker = dir.path() / "started";
  // With exec, sleep takes over the shell's pid, so the pid in the marker is that of the process
  // to be killed.
  auto helper = dir.script("velmora-native", "echo $$ > '" + marker.string() + "'; exec sleep 30");
  asio::io_context io;

  auto cancelled_before = core::async::CancellationSource::create();
  cancelled_before->cancel();
  EXPECT_EQ(run_to_end(io, translation_process::run({helper, {}}, "", 20s, cancelled_before)),
            std::unexpected(CaptureProviderError(Kind::cancelled)));
  // No marker means that a request cancelled in advance does not start the helper at all.
  EXPECT_FALSE(std::filesystem::exists(marker));

  auto cancel = core::async::CancellationSource::create();
  std::thread canceller([&] {
    // Waits up to 1000 × 5 ms, about 5 s, for the helper to be running. The cancel follows even if
    // it does not appear, so the run below does not sit out its 60 s.
    for (int i = 0; i < 1000 && testing::read_pid(marker) == 0; ++i) std::this_thread::sleep_for(5ms);
    cancel->cancel();
  });
  EXPECT_EQ(run_to_end(io, translation_process::run({helper, {}}, "", 60s, cancel)),
            std::unexpected(CaptureProviderError(Kind::cancelled)));
  canceller.join();
  pid_t pid = testing::read_pid(marker);
  EXPECT_GT(pid, 0);
  EXPECT_FALSE(testing::process_exists(pid));  // killed and reaped before run returned

  // Cleared so that the pid read at the end belongs to the third run and not to the cancelled one.
  std::filesystem::remove(marker);
  EXPECT_EQ(run_to_end(io, translation_process::run({helper, {}}, "", 1s, nullptr)),
            std::unexpected(CaptureProviderError(Kind::timed_out)));
  EXPECT_FALSE(testing::process_exists(testing::read_pid(marker)));
}

}  // namespace
}  // namespace velmora::platform::linux
