#include "platform/linux/one_shot_run.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <future>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>
#include <asio/use_future.hpp>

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
  // Long enough for a busy machine to start the script and write the pid, far
  // short of its sleep.
  auto outcome = run_to_end(io, run_bounded_command_with_timeout({helper, {}}, 3s, *slot->begin(std::nullopt)));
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

// The run is spawned but its io_context only runs where the test says, so the
// abort below lands while the run cannot move: exactly the moment a capture that
// gives up meets a helper it has just killed.
TEST(OneShotRun, AnAbortLeavesTheSlotToTheRunUntilItsHelperIsReaped) {
  ScratchDir dir;
  auto helper = dir.script("slow", "exec sleep 30");
  asio::io_context io;
  auto slot = ProcessSlot::create();
  auto reservation = slot->begin("op");
  ASSERT_TRUE(reservation);
  auto run = asio::co_spawn(asio::make_strand(io), run_bounded_command_with_timeout({helper, {}}, 60s, *reservation),
                            asio::use_future);
  std::shared_ptr<core::child_process::Process> child;
  for (int i = 0; i < 500 && !child; ++i) {
    io.run_one_for(20ms);
    child = slot->with_state([](ProcessState& s) { return s.child ? s.child->process : nullptr; });
  }
  ASSERT_TRUE(child) << "the helper never started";

  // As abort_reserved_capture does it: cancel, then finish for the same owner.
  EXPECT_TRUE(slot->cancel_for_owner("op"));
  slot->finish_for_owner("op");
  EXPECT_EQ(slot->begin("next"), std::unexpected(CaptureProviderError(Kind::busy)))
      << "the slot was freed while its killed helper had not been reaped";

  while (run.wait_for(0s) != std::future_status::ready) {
    io.restart();
    io.run_one_for(20ms);
  }
  EXPECT_EQ(run.get(), std::unexpected(CaptureProviderError(Kind::cancelled)));
  EXPECT_TRUE(child->exit().has_value()) << "the slot was freed before the helper was reaped";

  // A late finish of the old reservation leaves a newer one alone.
  auto newer = slot->begin("other");
  ASSERT_TRUE(newer);
  EXPECT_TRUE(slot->finish(*reservation));
  EXPECT_EQ(slot->begin("third"), std::unexpected(CaptureProviderError(Kind::busy)));
  EXPECT_FALSE(slot->finish(*newer));
}

// A child that answers "alive" once it reads a line: it can only answer if no
// kill reached it, whenever the kill was sent.
struct AnsweringChild {
  core::child_process::Child child;

  bool answers() {
    if (!core::child_process::write_all(child.stdin_fd.get(), "go\n")) return false;
    std::string out;
    char buffer[16];
    for (ssize_t n; (n = ::read(child.stdout_fd.get(), buffer, sizeof buffer)) > 0;) {
      out.append(buffer, static_cast<std::size_t>(n));
      if (out.find('\n') != std::string::npos) break;
    }
    return out == "alive\n";
  }
};

TEST(ProcessSlot, AnOldReservationsKillNeverReachesTheNextHelper) {
  core::child_process::ignore_sigpipe();  // a killed child must fail our write, not end the test
  auto slot = ProcessSlot::create();
  auto old_run = slot->begin("capture-1");
  ASSERT_TRUE(old_run);
  EXPECT_FALSE(slot->finish(*old_run));
  auto next_run = slot->begin("capture-2");
  ASSERT_TRUE(next_run);

  auto spawned = core::child_process::spawn({"/bin/sh", {"-c", "read line; echo alive; read line"}});
  ASSERT_TRUE(spawned);
  AnsweringChild next{std::move(*spawned)};
  slot->with_state([&](ProcessState& s) { s.child = ChildHandle{next.child.process, {}}; });

  // The old run's late failure, after the next capture took the slot.
  slot->terminate(*old_run);
  EXPECT_TRUE(next.answers()) << "the old run killed the next capture's helper";

  slot->terminate(*next_run);
  EXPECT_EQ(next.child.process->reap().signal, SIGKILL);
  EXPECT_TRUE(slot->with_state([](ProcessState& s) { return s.busy && s.child.has_value(); }))
      << "a kill leaves the child to its run";
  EXPECT_FALSE(slot->finish(*next_run));
}

}  // namespace
}  // namespace velmora::platform::linux
