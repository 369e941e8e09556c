#include "platform/linux/one_shot_run.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/async.h"
#include "fake_helper.h"

namespace velmora::platform::linux {
namespace {

using namespace std::chrono_literals;
using testing::ScratchDir;
using testing::run_to_end;
using Kind = CaptureProviderError::Kind;

const std::string operation_reply = R"({"data":{"completed":true},"ok":true,"schemaVersion":1})";

// The run's outcome decoded as a copy reply, the way copy_png sees it.
std::expected<types::OperationPayload, CaptureProviderError> run_and_decode(const std::string& helper,
                                                                            std::chrono::seconds timeout = 10s) {
  asio::io_context io;
  auto slot = ProcessSlot::create();
  auto reservation = slot->begin(std::nullopt);
  EXPECT_TRUE(reservation);
  auto outcome = run_to_end(io, run_bounded_command_with_timeout({helper, {}}, timeout, *reservation));
  if (!outcome) return std::unexpected(outcome.error());
  EXPECT_FALSE(slot->with_state([](ProcessState& s) { return s.busy; }));
  return decode_helper_result<types::OperationPayload>(outcome->exit_success, outcome->output);
}

TEST(OneShotRun, ExitStatusAndReplyTogether) {
  ScratchDir dir;
  struct Case {
    const char* name;
    std::string body;
    std::expected<types::OperationPayload, CaptureProviderError> expected;
  };
  const types::NativeErrorPayload clipboard{types::NativeErrorCode::clipboard_failed, "No clipboard.", true};
  const Case cases[] = {
      {"good reply", "printf '%s\\n' '" + operation_reply + "'", types::OperationPayload{true}},
      {"good reply, exit 1", "printf '%s\\n' '" + operation_reply + "'; exit 1",
       std::unexpected(Kind::process_failed)},
      {"error reply, exit 2",
       R"(printf '%s\n' '{"error":{"code":"clipboardFailed","message":"No clipboard.","recoverable":true},"ok":false,"schemaVersion":1}'; exit 2)",
       std::unexpected(CaptureProviderError::native(clipboard))},
      {"nothing, exit 0", "exit 0", std::unexpected(Kind::protocol_failed)},
      {"not completed", R"(printf '{"data":{"completed":false},"ok":true,"schemaVersion":1}')",
       std::unexpected(Kind::protocol_failed)},
      {"killed by a signal after a good reply", "printf '%s\\n' '" + operation_reply + "'; kill -9 $$",
       std::unexpected(Kind::process_failed)},
      {"noise on standard error is not the reply", "echo warning >&2; printf '%s' '" + operation_reply + "'",
       types::OperationPayload{true}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run_and_decode(dir.script("helper" + std::to_string(n++), c.body)), c.expected);
  }
}

TEST(OneShotRun, MissingHelperIsSpawnFailedAndFreesTheSlot) {
  asio::io_context io;
  auto slot = ProcessSlot::create();
  auto reservation = slot->begin("capture-1");
  ASSERT_TRUE(reservation);
  auto outcome = run_to_end(io, run_bounded_command_with_timeout({"/nonexistent/velmora-native", {}}, 5s, *reservation));
  EXPECT_EQ(outcome, std::unexpected(CaptureProviderError(Kind::spawn_failed)));
  EXPECT_TRUE(slot->begin("capture-2"));
}

TEST(OneShotRun, TimeOutKillsTheHelperAndItsChildren) {
  ScratchDir dir;
  auto pid_file = dir.path() / "pid";
  auto helper = dir.script("sleeper", "sleep 30 & echo $! > '" + pid_file.string() + "'; wait");
  asio::io_context io;
  auto slot = ProcessSlot::create();
  auto outcome = run_to_end(io, run_bounded_command_with_timeout({helper, {}}, 1s, *slot->begin(std::nullopt)));
  EXPECT_EQ(outcome, std::unexpected(CaptureProviderError(Kind::timed_out)));
  pid_t sleeper = testing::read_pid(pid_file);
  ASSERT_GT(sleeper, 0);
  // The sleeper was in the helper's group; once killed it is at most a zombie
  // awaiting its new parent.
  for (int i = 0; i < 200 && testing::process_exists(sleeper); ++i) {
    std::ifstream stat("/proc/" + std::to_string(sleeper) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    if (text.empty() || text.find(") Z") != std::string::npos) break;
    std::this_thread::sleep_for(10ms);
  }
  std::ifstream stat("/proc/" + std::to_string(sleeper) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  EXPECT_TRUE(text.empty() || text.find(") Z") != std::string::npos) << text;
}

TEST(OneShotRun, OutputLimitIsExact) {
  ScratchDir dir;
  for (std::size_t size : {helper_output_limit, helper_output_limit + 1}) {
    SCOPED_TRACE(size);
    auto helper = dir.script("big" + std::to_string(size), "head -c " + std::to_string(size) + " /dev/zero");
    asio::io_context io;
    auto slot = ProcessSlot::create();
    auto outcome = run_to_end(io, run_bounded_command_with_timeout({helper, {}}, 30s, *slot->begin(std::nullopt)));
    if (size == helper_output_limit) {
      ASSERT_TRUE(outcome);
      EXPECT_EQ(outcome->output.size(), size);
      EXPECT_TRUE(outcome->exit_success);
    } else {
      EXPECT_EQ(outcome, std::unexpected(CaptureProviderError(Kind::output_too_large)));
    }
  }
}

TEST(OneShotRun, CancelBeforeTheRunStartsNothing) {
  ScratchDir dir;
  auto marker = dir.path() / "started";
  auto helper = dir.script("marker", "touch '" + marker.string() + "'");
  asio::io_context io;
  auto slot = ProcessSlot::create();
  auto reservation = slot->begin("op-1");
  ASSERT_TRUE(reservation);
  EXPECT_FALSE(slot->cancel_for_owner("op-2"));
  EXPECT_TRUE(slot->cancel_for_owner("op-1"));
  auto outcome = run_to_end(io, run_bounded_command_with_timeout({helper, {}}, 5s, *reservation));
  EXPECT_EQ(outcome, std::unexpected(CaptureProviderError(Kind::cancelled)));
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_TRUE(slot->begin("op-3"));
}

// Waits (in real time, bounded) until the slot holds a running child.
bool wait_for_child(ProcessSlot& slot) {
  for (int i = 0; i < 1000; ++i) {
    if (slot.with_state([](ProcessState& s) { return s.child.has_value(); })) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

TEST(OneShotRun, CancelDuringTheRunKillsTheHelper) {
  ScratchDir dir;
  // The complete reply is out before the cancel; the result is Cancelled anyway.
  auto helper = dir.script("slow", "printf '%s\\n' '" + operation_reply + "'; exec sleep 30");
  asio::io_context io;
  auto slot = ProcessSlot::create();
  auto reservation = slot->begin("op");
  std::thread canceller([&] {
    ASSERT_TRUE(wait_for_child(*slot));
    EXPECT_TRUE(slot->cancel_for_owner("op"));
  });
  auto outcome = run_to_end(io, run_bounded_command_with_timeout({helper, {}}, 60s, *reservation));
  canceller.join();
  EXPECT_EQ(outcome, std::unexpected(CaptureProviderError(Kind::cancelled)));
  EXPECT_TRUE(slot->begin("next"));
}

TEST(OneShotRun, AnAbortNeverFreesASlotWithARunningChild) {
  ScratchDir dir;
  auto helper = dir.script("slow", "exec sleep 30");
  asio::io_context io;
  auto slot = ProcessSlot::create();
  auto reservation = slot->begin("op");
  std::thread aborter([&] {
    ASSERT_TRUE(wait_for_child(*slot));
    // As abort_reserved_capture does it: cancel, then finish for the same owner.
    EXPECT_TRUE(slot->cancel_for_owner("op"));
    slot->finish_for_owner("op");
    // The run has not ended yet (or is ending): nobody else may reserve under it.
    bool still_ours = slot->with_state([](ProcessState& s) { return s.busy; });
    EXPECT_TRUE(still_ours || !slot->with_state([](ProcessState& s) { return s.child.has_value(); }));
  });
  auto outcome = run_to_end(io, run_bounded_command_with_timeout({helper, {}}, 60s, *reservation));
  aborter.join();
  EXPECT_EQ(outcome, std::unexpected(CaptureProviderError(Kind::cancelled)));

  // A late finish of the old reservation leaves a newer one alone.
  auto newer = slot->begin("other");
  ASSERT_TRUE(newer);
  EXPECT_TRUE(slot->finish(*reservation));
  EXPECT_EQ(slot->begin("third"), std::unexpected(CaptureProviderError(Kind::busy)));
  EXPECT_FALSE(slot->finish(*newer));
}

}  // namespace
}  // namespace velmora::platform::linux
