// One-shot helper calls against the fake one-shot helper script.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>

#include "../../commands/bridge_harness.h"
#include "commands/app_state.h"
#include "core/base64.h"
#include "core/uuid.h"
#include "platform/linux/helper_calls.h"
#include "recording/linux/temporary_volume.h"
#include "recording/preview_handoff/preview_handoff.h"

namespace velmora::platform::linux {
namespace {

namespace fs = std::filesystem;
using core::json::Json;
using platform::types::PermissionStatus;
using E = recording::RecordingProviderError;

// The macro must be a string literal, because it is joined to the rest of the path when the test
// is built.
const fs::path kFakeHelper = VELMORA_FIXTURE_DIR "/../../app/tests/fakes/velmora-native-oneshot";

// This is the full text call() gives for a failed command, its "rejected " prefix included. The
// tests compare it as an exact string, so a changed word or key order in the error breaks them.
constexpr const char* kHelperFailed =
    R"(rejected {"code":"recordingFailed","message":"The native recording service is unavailable. Finalized segments were preserved.","recoverable":true})";

// A file that can't be opened gives an empty string, so a helper that never wrote its log reads as
// an empty log.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test gets its own folder and log, but the scenario travels in environment variables, which
// belong to the whole process. Tests in one process must therefore run one after another, and
// TearDown clears the variables so that no scenario leaks into the next test.
class HelperCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("velmora-oneshot-" + core::Uuid::v4().to_string());
    fs::create_directories(root_);
    log_ = root_ / "helper.log";
    ::setenv("VELMORA_FAKE_ONESHOT_LOG", log_.c_str(), 1);
    state_ = bridge_.register_state();
    // canonical() resolves the ".." steps and throws if the fake script does not exist, so a wrong
    // path fails here and not as a puzzling helper error later.
    state_->helper.set_for_testing(fs::canonical(kFakeHelper));
  }
  void TearDown() override {
    ::unsetenv("VELMORA_FAKE_ONESHOT");
    ::unsetenv("VELMORA_FAKE_ONESHOT_LOG");
    ::unsetenv("VELMORA_FAKE_LEVEL");
    fs::remove_all(root_);
  }

  // Blocks the test thread until the coroutine ends. The pool's own threads drive it, so waiting
  // here can't stall the work, and an exception from the coroutine is rethrown by get().
  template <class T>
  T run(asio::awaitable<T> work) {
    return asio::co_spawn(pool_, std::move(work), asio::use_future).get();
  }
  // Goes through the command bridge, where run() awaits a coroutine directly. Success and failure
  // both become one string, so a single comparison covers either outcome.
  std::string call(const std::string& name, Json args = Json::object()) {
    auto answer = bridge_.call(name, std::move(args));
    return answer.reply.ok ? *core::json::write(answer.reply.value)
                           : "rejected " + commands::testing::text_of(answer.reply);
  }
  // Takes the last "pid " entry, so the newest one counts if the log holds several. For "pid 123"
  // followed by a line feed, the number starts four characters on and parsing stops at the line
  // feed. Without an entry the result is 0.
  pid_t helper_pid() const {
    const std::string log = read_file(log_);
    auto at = log.rfind("pid ");
    return at == std::string::npos ? 0 : static_cast<pid_t>(std::stol(log.substr(at + 4)));
  }

  asio::thread_pool pool_{2};
  commands::testing::BridgeHarness bridge_;
  std::shared_ptr<commands::AppState> state_;
  fs::path root_;
  fs::path log_;
};

TEST_F(HelperCallsTest, OnlyACleanReplyWithinTheLimitsGivesAPermission) {
  struct Case {
    const char* scenario;
    HelperResult<PermissionStatus> expected;
  } cases[] = {
      {"permission", PermissionStatus::granted},
      {"extra-error", PermissionStatus::denied},
      {"exact-limit", PermissionStatus::granted},
      {"oversized", std::unexpected(E::protocol)},
      {"error-exit", std::unexpected(E::protocol)},
      {"data-null", std::unexpected(E::protocol)},
      {"schema-2", std::unexpected(E::protocol)},
      {"repeated", std::unexpected(E::protocol)},
      {"devices", std::unexpected(E::protocol)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    ::setenv("VELMORA_FAKE_ONESHOT", c.scenario, 1);
    EXPECT_EQ(run(invoke_preflight(state_->helper.path(), {"interaction-permission-status"})), c.expected);
  }
  // Only the text before the first line feed is compared, so whatever else the runs logged does
  // not matter.
  EXPECT_EQ(read_file(log_).substr(0, read_file(log_).find('\n')), "argv interaction-permission-status");
}

TEST_F(HelperCallsTest, AHelperThatCannotStartIsUnavailable) {
  // A bare name, an empty path and an absolute path to a file that is never created must all give
  // the same error.
  for (const fs::path& helper : {fs::path("velmora-native"), fs::path(), root_ / "missing"}) {
    SCOPED_TRACE(helper.string());
    EXPECT_EQ(run(interaction_permission_status(helper)), std::unexpected(E::helper_unavailable));
  }
}

TEST_F(HelperCallsTest, InputDevicesFollowTheDeviceRules) {
  ::setenv("VELMORA_FAKE_ONESHOT", "devices", 1);
  EXPECT_EQ(call("recording_input_devices"),
            R"({"microphones":[{"id":"mic-a","name":"Mic A","isDefault":true},{"id":"mic-b","name":"Mic B","isDefault":false}],)"
            R"("cameras":[{"id":"/dev/video0","name":"Camera","isDefault":false}]})");
  ::setenv("VELMORA_FAKE_ONESHOT", "mics-65", 1);
  // A list that breaks the rules fails the whole call; it is not shortened to the part that would
  // fit.
  EXPECT_EQ(call("recording_input_devices"), kHelperFailed);
}

// The helper answers after 16 s; the product's limit is 15 s, this one 1 s.
TEST_F(HelperCallsTest, AHelperPastTheTimeOutIsKilled) {
  ::setenv("VELMORA_FAKE_ONESHOT", "slow", 1);
  EXPECT_EQ(run(input_devices(state_->helper.path(), 1s)), std::unexpected(E::protocol));
  // The time-out ended the call, not the helper's own end.
  EXPECT_EQ(read_file(log_).find("answered"), std::string::npos);
  const pid_t pid = helper_pid();
  // Must come before the kill below: a pid of 0 would address the test's own process group, which
  // exists.
  ASSERT_GT(pid, 0);
  // Signal 0 only asks whether the process exists. A zombie still exists, so this also requires
  // that the helper has been reaped by the time the call returns.
  EXPECT_NE(::kill(pid, 0), 0);
}

TEST_F(HelperCallsTest, SystemAudioLevelsAreCheckedAndTheGateIsReleased) {
  ::setenv("VELMORA_FAKE_ONESHOT", "level", 1);
  // The cases sit on both sides of the limits: a peak of 4.0 passes and 4.5 fails, 10000000
  // samples pass and 10000001 fail. The second case shows that the answer has a fixed key order,
  // whatever order the helper used.
  struct Case {
    const char* level;
    const char* answer;
  } cases[] = {
      {R"({"rms":0.25,"peak":4.0,"sampleCount":10000000})", R"({"rms":0.25,"peak":4,"sampleCount":10000000})"},
      {R"({"sampleCount":3,"peak":0,"rms":0})", R"({"rms":0,"peak":0,"sampleCount":3})"},
      {R"({"rms":0.25,"peak":4.5,"sampleCount":1})", kHelperFailed},
      {R"({"rms":-0.1,"peak":0.5,"sampleCount":1})", kHelperFailed},
      {R"({"rms":0.1,"peak":0.5,"sampleCount":10000001})", kHelperFailed},
      {"null", kHelperFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    ::setenv("VELMORA_FAKE_LEVEL", c.level, 1);
    EXPECT_EQ(call("sample_recording_system_audio", Json{{"displayId", "1"}}), c.answer);
    // Succeeds only if the call gave the gate back, after a rejected sample as much as after a
    // good one. The result is not kept, so the next case finds the gate free.
    EXPECT_TRUE(recording::preview_handoff::input_gate()->try_lock());
  }
  // The line feed at the end of the expected text proves that nothing follows the encoded request
  // on the command line.
  EXPECT_NE(read_file(log_).find("argv sample-recording-system-audio --request-json " +
                                 core::base64::encode(R"({"displayId":"1"})") + "\n"),
            std::string::npos);
}

TEST_F(HelperCallsTest, ASampleWhileTheInputsAreTakenRunsNoHelper) {
  // The gate is shared with the command under test, and this variable must stay alive until the
  // call has returned.
  auto held = recording::preview_handoff::input_gate()->try_lock();
  ASSERT_TRUE(held);
  EXPECT_EQ(call("sample_recording_system_audio", Json{{"displayId", "1"}}),
            R"(rejected {"code":"recordingPreviewBusy","message":"Recording preview inputs have not finished stopping. Try again.","recoverable":true})");
  // SetUp creates the folder but not the log, so a log here would mean that a helper had run.
  EXPECT_FALSE(fs::exists(log_));
}

TEST_F(HelperCallsTest, FreeSpaceIsWhatStatReportsForTheTemporaryFolder) {
  const std::string answer = call("recording_available_bytes");
  // Prints the blocks open to ordinary users and the block size. Their product is the free space
  // in bytes: 1000 blocks of 4096 make 4096000.
  const std::string command = "stat -f -c '%a %S' '" + recording::linux::temporary_folder() + "'";
  FILE* stat = ::popen(command.c_str(), "r");
  ASSERT_NE(stat, nullptr);
  unsigned long long available = 0, block = 0;
  ASSERT_EQ(std::fscanf(stat, "%llu %llu", &available, &block), 2);
  ::pclose(stat);
  // Other writers on the volume may change it between the two looks.
  EXPECT_NEAR(std::stod(answer), static_cast<double>(available) * static_cast<double>(block), 64.0 * 1024 * 1024);
  // A folder that can't be examined gives no value, which callers can tell apart from a full
  // volume's zero.
  EXPECT_EQ(recording::linux::blocking::available_bytes((root_ / "missing").string()), std::nullopt);
}

}  // namespace
}  // namespace velmora::platform::linux
