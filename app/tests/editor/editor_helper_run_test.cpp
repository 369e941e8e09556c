/*
 * Runs the source inspector and the bounded process runner against real child processes, written
 * as shell scripts into a temporary folder. The inspector passes a base64 request on the command
 * line and turns the script's standard output into a VideoEditSource or a provider error. Each
 * coroutine is driven to its end on an io_context of its own, which keeps the tests synchronous.
 * The last test uses the pid to check that a timed-out run leaves no process behind.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <filesystem>
#include <fstream>

#include "core/base64.h"
#include "core/uuid.h"
#include "editor/helper/source_inspection.h"
#include "editor_test_support.h"

namespace velmora::editor::helper {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Fake helpers as shell scripts in a folder of their own.
struct HelperFixture : ::testing::Test {
  // Only the session folder is made, not the recording: the scripts answer with fixed text, and
  // the inspection succeeds without the file.
  HelperFixture() { fs::create_directories(folder / session_id); }
  ~HelperFixture() override {
    // The overload with an error code does not throw on a failed removal, which a destructor must
    // not do.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  fs::path script(const std::string& name, const std::string& body) const {
    const fs::path path = folder / name;
    // The temporary stream closes at the end of this statement. The script is then complete and no
    // longer open for writing, which matters because Linux refuses to execute a file that is.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }
  template <class T>
  static T run_on_io(asio::awaitable<T> work) {
    asio::io_context io;
    auto future = asio::co_spawn(io, std::move(work), asio::use_future);
    // Returns once the coroutine has finished and no work is left, so get() below has its value or
    // rethrows the coroutine's exception.
    io.run();
    return future.get();
  }
  InspectionResult inspect(const fs::path& helper) const {
    HelperSourceInspector inspector(helper);
    return run_on_io(inspector.inspect_source(session_id, source(), settings));
  }
  fs::path source() const { return folder / session_id / "recording.mp4"; }
  std::string good_reply() const {
    return R"({"schemaVersion":1,"ok":true,"data":{"sourcePath":")" + source().string() +
           R"(","durationMs":10000,"widthPixels":1920,"heightPixels":1080,"audioTracks":[{"sourceTrackIndex":1,"role":"microphone"}]}})";
  }

  fs::path folder = fs::temp_directory_path() / ("velmora-helper-" + core::Uuid::v4().to_string());
  std::string session_id = core::Uuid::v4().to_string();
  recording::types::RecordingSettings settings;
};

TEST_F(HelperFixture, InspectionPassesTheRequestAndReadsTheReply) {
  settings.microphone = true;
  settings.codec = recording::types::RecordingCodec::hevc;
  const fs::path arguments = folder / "arguments";
  // The script writes its arguments one per line and then answers. The single quotes keep the
  // shell from consuming the double quotes of the JSON.
  auto helper = script("helper", "printf '%s\\n' \"$@\" > '" + arguments.string() + "'\nprintf '%s' '" + good_reply() + "'");
  auto inspected = inspect(helper);
  ASSERT_TRUE(inspected.has_value()) << static_cast<int>(inspected.error());
  types::VideoEditSource expected;
  expected.session_id = session_id;
  expected.path = source();
  expected.duration_ms = 10'000;
  expected.width_pixels = 1920;
  expected.height_pixels = 1080;
  expected.audio_tracks = {{1, types::AudioRole::microphone}};
  // The reply carries neither codec nor session id. Both have to come from the caller's settings
  // and arguments.
  expected.codec = recording::types::RecordingCodec::hevc;
  EXPECT_EQ(*inspected, expected);

  std::ifstream in(arguments);
  std::string command, flag, encoded;
  std::getline(in, command);
  std::getline(in, flag);
  std::getline(in, encoded);
  EXPECT_EQ(command, "inspect-edit-source");
  EXPECT_EQ(flag, "--request-json");
  auto request = core::base64::decode(encoded);
  ASSERT_TRUE(request.has_value());
  // Both sides are parsed, so the order of members does not matter. The expected tracks follow the
  // settings, where only the microphone was switched on.
  EXPECT_EQ(testing::parse(std::string(request->begin(), request->end())),
            testing::parse(R"({"sessionId":")" + session_id + R"(","sourcePath":")" + source().string() +
                           R"(","expectedSystemAudio":false,"expectedMicrophone":true})"));
}

TEST_F(HelperFixture, BadHelpersGiveAProviderError) {
  struct Case {
    const char* name;
    std::string body;
    platform::VideoEditorProviderError error;
  };
  // 65,537 bytes are 64 KiB plus one, and standard output and standard error are each held to the
  // limit. The exit status counts even after a good envelope, and a well-formed reply is still
  // refused when it names another source.
  const Case cases[] = {
      {"65,537 bytes of output", "head -c 65537 /dev/zero | tr '\\0' ' '", platform::VideoEditorProviderError::ResponseTooLarge},
      {"65,537 bytes of standard error", "head -c 65537 /dev/zero >&2", platform::VideoEditorProviderError::ResponseTooLarge},
      {"exit 1 after a good envelope", "printf '%s' '" + good_reply() + "'; exit 1",
       platform::VideoEditorProviderError::InvalidResponse},
      {"an error envelope",
       R"(printf '%s' '{"schemaVersion":1,"ok":false,"error":{"code":"invalidMedia","message":"no"}}')",
       platform::VideoEditorProviderError::InvalidResponse},
      {"another source path",
       R"(printf '%s' '{"schemaVersion":1,"ok":true,"data":{"sourcePath":"/elsewhere/recording.mp4","durationMs":1,"widthPixels":2,"heightPixels":2,"audioTracks":[]}}')",
       platform::VideoEditorProviderError::InvalidResponse},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the same script file, so the cases have to run one after the other.
    auto inspected = inspect(script("helper", c.body));
    ASSERT_FALSE(inspected.has_value());
    EXPECT_EQ(inspected.error(), c.error);
  }
  auto missing = inspect(folder / "no-such-helper");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), platform::VideoEditorProviderError::Unavailable);
}

TEST_F(HelperFixture, RequestForAnotherFileStartsNothing) {
  // The script would create this file as its first act, so its absence shows that the request was
  // refused before any process started. The path lies in the right session folder and only the
  // file name differs.
  const fs::path marker = folder / "started";
  auto helper = script("helper", "touch '" + marker.string() + "'");
  HelperSourceInspector inspector(helper);
  auto inspected = run_on_io(inspector.inspect_source(session_id, folder / session_id / "other.mp4", settings));
  ASSERT_FALSE(inspected.has_value());
  EXPECT_EQ(inspected.error(), platform::VideoEditorProviderError::InvalidRequest);
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(HelperFixture, TimeOutAndCancelKillTheHelper) {
  const fs::path pid_file = folder / "pid";
  // exec puts sleep in the shell's place under the same pid. The number in the file is therefore
  // the process that has to die, not a parent whose child could live on.
  auto sleeper = script("sleeper", "echo $$ > '" + pid_file.string() + "'\nexec sleep 30");
  // Long enough for a busy machine to start the script and write its pid, far
  // short of its sleep.
  auto timed_out = run_on_io(platform::run_bounded({sleeper.native(), {}}, 3s));
  ASSERT_FALSE(timed_out.has_value());
  EXPECT_EQ(timed_out.error(), platform::VideoEditorProviderError::TimedOut);
  pid_t pid = 0;
  std::ifstream(pid_file) >> pid;
  ASSERT_GT(pid, 0);
  // Signal 0 only asks whether the process exists. A killed child that nobody has waited for still
  // exists as a zombie, so the run has to reap the helper as well as kill it.
  EXPECT_NE(::kill(pid, 0), 0) << "the helper outlived its run";

  auto cancel = core::async::CancellationSource::create();
  cancel->cancel();
  // The first run left its pid file behind. Without this removal the check below could not tell
  // whether the cancelled run had started anything.
  fs::remove(pid_file);
  auto cancelled = run_on_io(platform::run_bounded_cancellable({sleeper.native(), {}}, 30s, cancel));
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(cancelled.error(), platform::VideoEditorProviderError::InvalidRequest);
  EXPECT_FALSE(fs::exists(pid_file)) << "a cancelled run started its helper";
}

}  // namespace
}  // namespace velmora::editor::helper
