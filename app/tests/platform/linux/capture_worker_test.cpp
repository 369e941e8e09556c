/*
 * Tests the long-lived helper process that serves capture requests one at a time over its standard
 * streams. The fixture runs an io_context on a second thread and starts a shell script as the
 * worker, which puts its own pid in each reply. Comparing pids shows whether a worker was reused,
 * replaced or killed. A request needs a reservation from a process slot, and cancelling goes
 * through that slot by owner name. The last tests call the line functions directly: building a
 * request, matching a reply to it and reading one frame from a child.
 */
#include "platform/linux/capture_worker.h"

#include <gtest/gtest.h>

#include <thread>

#include <asio/executor_work_guard.hpp>

#include "fake_helper.h"

namespace velmora::platform::linux::capture_worker {
namespace {

using namespace std::chrono_literals;
using platform::linux::testing::ScratchDir;
using Kind = CaptureProviderError::Kind;

// A worker that answers every request with its own pid. A request whose
// arguments hold "slow" waits for the file "go"; "wrong-id" answers another
// request; "noise" writes to standard error after its reply; "quit" exits after
// its reply.
const char* const fake_worker = R"sh(
[ "$1" = capture-worker ] || exit 9
echo '{"ready":true,"schemaVersion":1}'
while IFS= read -r line; do
  id=$(printf '%s' "$line" | sed 's/.*"requestId":"\([^"]*\)".*/\1/')
  case "$line" in *slow*) while [ ! -f "$(dirname "$0")/go" ]; do sleep 0.02; done ;; esac
  case "$line" in *wrong-id*) id=00000000-0000-4000-8000-000000000000 ;; esac
  printf '{"data":{"pid":%s},"ok":true,"requestId":"%s","schemaVersion":1}\n' $$ "$id"
  case "$line" in *noise*) echo late >&2 ;; esac
  case "$line" in *quit*) exit 0 ;; esac
done
)sh";

// An io_context running on a thread of its own for the whole test, so idle
// retirement and the fake worker's output progress while the test waits.
class WorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    helper_ = dir_.script("velmora-native", fake_worker);
    worker_ = CaptureWorker::create(io_.get_executor());
    // Started last, so the helper script and the worker exist before the thread runs. The work
    // guard keeps run() from returning while nothing is queued.
    thread_ = std::thread([this] { io_.run(); });
  }
  void TearDown() override {
    worker_.reset();
    work_.reset();
    // Dropping the guard is not enough when a timer or a read is still pending, so the context is
    // stopped as well. The join must follow, because destroying a thread that is still joinable
    // ends the program.
    io_.stop();
    thread_.join();
  }

  // Blocks the calling thread until the exchange is over, so it must be called from the test's
  // thread: on the io thread it would wait for work that thread has to do. Without a slot it makes
  // a fresh one, so an earlier request cannot leave it busy.
  Result<Exchange> invoke(std::vector<std::string> arguments, std::shared_ptr<ProcessSlot> slot = nullptr) {
    if (!slot) slot = ProcessSlot::create();
    auto reservation = slot->begin("request");
    EXPECT_TRUE(reservation);
    return asio::co_spawn(asio::make_strand(io_),
                          worker_->invoke({helper_, {}}, std::move(arguments), *reservation), asio::use_future)
        .get();
  }

  // The pid the fake worker put in its reply.
  static pid_t replied_pid(const Result<Exchange>& result) {
    // Zero stands for a failed exchange or an unreadable frame. Callers check for a pid above 0 so
    // that two failures do not pass as the same worker.
    if (!result) return 0;
    auto json = core::json::parse_strict(result->frame);
    return json ? (*json)["data"]["pid"].get<pid_t>() : 0;
  }

  // Polls (bounded, in real time) until `done` holds.
  template <class F>
  static bool eventually(F done) {
    // At most 1000 × 5 ms, so a condition that does not come true fails the test after about 5 s
    // and does not hang it.
    for (int i = 0; i < 1000; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  ScratchDir dir_;
  std::string helper_;
  asio::io_context io_;
  // Declared after io_, from which it is built.
  asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
  std::thread thread_;
  std::shared_ptr<CaptureWorker> worker_;
};

TEST_F(WorkerTest, OneWorkerServesRequestsUntilIdleRetirement) {
  auto first = invoke({"list", "--exclude-parent-application"});
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->ok);
  pid_t pid = replied_pid(first);
  EXPECT_GT(pid, 0);
  EXPECT_EQ(replied_pid(invoke({"list"})), pid);

  worker_->set_idle_duration(50ms);
  // The same worker still answers after the idle time is cut to 50 ms, and the idle spell after
  // this request is the one that retires it.
  EXPECT_EQ(replied_pid(invoke({"list"})), pid);
  // Both halves matter: the worker object must have forgotten the pid, and the process itself must
  // be gone.
  EXPECT_TRUE(eventually([&] { return worker_->worker_pid() == 0 && !testing::process_exists(pid); }));
  pid_t next = replied_pid(invoke({"list"}));
  EXPECT_GT(next, 0);
  EXPECT_NE(next, pid);
}

TEST_F(WorkerTest, FailedExchangesReplaceTheWorker) {
  struct Case {
    const char* argument;
    std::optional<Kind> error;  // of the request itself
  };
  const Case cases[] = {
      {"wrong-id", Kind::protocol_failed},  // the worker is killed
      {"noise", std::nullopt},              // found stale by the next request
      {"quit", std::nullopt},               // found ended by the next request
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    // Makes sure a healthy worker is live at the start of each row, with its pid known for the
    // comparison at the end.
    pid_t before = replied_pid(invoke({"list"}));
    ASSERT_GT(before, 0);
    auto result = invoke({"list", c.argument});
    // A wrong id spoils the exchange itself. In the other two rows the reply is good and the fault
    // comes after it, so this request succeeds and the next one has to notice.
    if (c.error) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().kind, *c.error);
      EXPECT_TRUE(eventually([&] { return !testing::process_exists(before); }));
    } else {
      EXPECT_EQ(replied_pid(result), before);
      // Let the late output or the exit reach the stream before the next request.
      std::this_thread::sleep_for(100ms);
    }
    // This request must succeed although the previous worker is unusable: the replacement happens
    // inside the call and the caller sees no error.
    pid_t after = replied_pid(invoke({"list"}));
    EXPECT_GT(after, 0);
    EXPECT_NE(after, before);
  }
}

TEST_F(WorkerTest, CancelWhileTheReplyIsAwaitedKillsTheWorker) {
  pid_t pid = replied_pid(invoke({"list"}));
  auto slot = ProcessSlot::create();
  std::thread canceller([&] {
    // Cancelling before the slot holds a child would end the request earlier and not test a
    // pending reply.
    ASSERT_TRUE(eventually([&] { return slot->with_state([](ProcessState& s) { return s.child.has_value(); }); }));
    EXPECT_TRUE(slot->cancel_for_owner("request"));
  });
  // The script holds a "slow" request until the file "go" exists. This test does not create it, so
  // no reply can arrive before the cancel.
  auto result = invoke({"list", "slow"}, slot);
  canceller.join();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, Kind::cancelled);
  EXPECT_TRUE(eventually([&] { return !testing::process_exists(pid); }));
  // A cancelled request must also give its slot back, or that slot could not be used again.
  EXPECT_FALSE(slot->with_state([](ProcessState& s) { return s.busy; }));
}

TEST_F(WorkerTest, CancelWhileWaitingForTheLockLeavesTheWorkerAlone) {
  pid_t pid = replied_pid(invoke({"list"}));
  // The first request holds the worker until "go" exists.
  auto busy_slot = ProcessSlot::create();
  // Spawned by hand because invoke() would block here until the reply, and the second request has
  // to be queued meanwhile.
  auto busy = asio::co_spawn(asio::make_strand(io_),
                             worker_->invoke({helper_, {}}, {"list", "slow"}, *busy_slot->begin("busy")),
                             asio::use_future);
  // The first request must hold the worker before the second is sent, otherwise the second might
  // be served straight away.
  ASSERT_TRUE(eventually([&] { return busy_slot->with_state([](ProcessState& s) { return s.child.has_value(); }); }));

  auto waiting_slot = ProcessSlot::create();
  auto waiting = asio::co_spawn(asio::make_strand(io_),
                                worker_->invoke({helper_, {}}, {"list"}, *waiting_slot->begin("waiting")),
                                asio::use_future);
  EXPECT_TRUE(waiting_slot->cancel_for_owner("waiting"));
  // Answered at the cancel, while the other request still holds the worker.
  auto cancelled = waiting.get();
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().kind, Kind::cancelled);
  EXPECT_TRUE(testing::process_exists(pid));

  // Opening the file is enough to create it and release the slow request. Both replies below then
  // carry the first pid, so the cancel did not cost the worker.
  std::ofstream(dir_.path() / "go") << "";
  EXPECT_EQ(replied_pid(busy.get()), pid);
  EXPECT_EQ(replied_pid(invoke({"list"})), pid);
}

TEST_F(WorkerTest, PrewarmStartsOnlyWhenNoWorkerIsLive) {
  asio::co_spawn(io_, worker_->prewarm({helper_, {}}), asio::use_future).get();
  pid_t warmed = worker_->worker_pid();
  EXPECT_GT(warmed, 0);
  // The second prewarm finds a live worker and leaves it, as the unchanged pid shows.
  asio::co_spawn(io_, worker_->prewarm({helper_, {}}), asio::use_future).get();
  EXPECT_EQ(worker_->worker_pid(), warmed);
  EXPECT_EQ(replied_pid(invoke({"list"})), warmed);
}

TEST_F(WorkerTest, PrewarmKillsAWorkerThatNeverGetsReady) {
  // Prints no ready line, and exec keeps the noted pid valid for the sleeping process.
  auto silent = dir_.script("silent", "echo $$ > \"$(dirname \"$0\")/silent.pid\"; exec sleep 30");
  // Prewarm reports no error here. What shows the failure is that no worker is kept and that the
  // silent process goes away.
  asio::co_spawn(io_, worker_->prewarm({silent, {}}), asio::use_future).get();
  EXPECT_EQ(worker_->worker_pid(), 0);
  pid_t pid = testing::read_pid(dir_.path() / "silent.pid");
  EXPECT_TRUE(eventually([&] { return !testing::process_exists(pid); }));
}

TEST(CaptureWorkerLines, RequestLineLimitIsExact) {
  const std::string id = "0b6c9f2e-3d4a-4e5f-8a9b-0c1d2e3f4a5b";
  auto empty = request_line({""}, id);
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, R"({"arguments":[""],"requestId":"0b6c9f2e-3d4a-4e5f-8a9b-0c1d2e3f4a5b","schemaVersion":1})" "\n");
  // The length of everything but the argument and the final line feed, 87 bytes with this id. An
  // argument of request_limit - 87 letters therefore fills the limit exactly.
  std::size_t overhead = empty->size() - 1;
  auto exact = request_line({std::string(request_limit - overhead, 'a')}, id);
  ASSERT_TRUE(exact);
  // The line feed is not counted against the limit, hence the one extra byte.
  EXPECT_EQ(exact->size(), request_limit + 1);
  EXPECT_EQ(request_line({std::string(request_limit - overhead + 1, 'a')}, id),
            std::unexpected(CaptureProviderError(Kind::invalid_request)));
  // Slashes go out unescaped, so a path does not grow by a byte for each one.
  EXPECT_EQ(request_line({"/a/b"}, id)->find("\\/"), std::string::npos);
}

TEST(CaptureWorkerLines, Correlate) {
  const std::string id = "0b6c9f2e-3d4a-4e5f-8a9b-0c1d2e3f4a5b";
  struct Case {
    std::string frame;
    std::optional<bool> ok;  // none: ProtocolFailed
  };
  // Correlation yields the reply's ok flag, so a failure reply with the right id counts as a match
  // and gives false. The contents of data and error are not judged: {"x":1} is no real error and
  // still passes. The positional form here is schema, id, ok, and a fourth element is refused.
  const Case cases[] = {
      {R"({"data":{},"ok":true,"requestId":")" + id + R"(","schemaVersion":1})", true},
      {R"({"error":{"x":1},"ok":false,"requestId":")" + id + R"(","schemaVersion":1})", false},
      {R"([1,")" + id + R"(",true])", true},
      {R"([1,")" + id + R"(",true,null])", std::nullopt},
      {R"({"ok":true,"requestId":"other","schemaVersion":1})", std::nullopt},
      {R"({"ok":true,"requestId":")" + id + R"(","schemaVersion":2})", std::nullopt},
      {R"({"ok":true,"ok":true,"requestId":")" + id + R"(","schemaVersion":1})", std::nullopt},
      {R"({"ok":true,"schemaVersion":1})", std::nullopt},
      {R"({"ok":true,"requestId":")" + id + R"(","schemaVersion":1} {})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame);
    auto ok = correlate(c.frame, id);
    if (c.ok) {
      EXPECT_EQ(ok, *c.ok);
    } else {
      EXPECT_EQ(ok, std::unexpected(CaptureProviderError(Kind::protocol_failed)));
    }
  }
}

TEST(CaptureWorkerLines, ReadFrame) {
  ScratchDir dir;
  struct Case {
    const char* script;
    Result<std::string> frame;
  };
  // A frame is what precedes the first line feed, even if it arrives in pieces. An empty frame or
  // bytes after the line feed break the protocol, and an end of output before it means the process
  // failed. The limit is 4,194,304 bytes with the line feed included, so 4,194,303 letters still
  // fit. The last row shows that standard error is bounded too. The sleeps keep the child alive,
  // so its exit does not get mixed up with the case under test.
  const Case cases[] = {
      {"printf abc; sleep 0.1; printf 'def\\n'; sleep 1", std::string("abcdef")},
      {"printf 'abc\\nx'; sleep 1", std::unexpected(Kind::protocol_failed)},
      {"printf '\\n'; sleep 1", std::unexpected(Kind::protocol_failed)},
      {"printf abc", std::unexpected(Kind::process_failed)},
      {"head -c 4194305 /dev/zero | tr '\\0' a; sleep 1", std::unexpected(Kind::output_too_large)},
      {"head -c 4194303 /dev/zero | tr '\\0' a; printf '\\n'; sleep 1", std::string(4'194'303, 'a')},
      {"head -c 4194305 /dev/zero >&2; sleep 1", std::unexpected(Kind::output_too_large)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    // A fresh context per row, so events left over from one child cannot reach the next.
    asio::io_context io;
    auto child = core::child_process::spawn_streaming(io.get_executor(), {"/bin/sh", {"-c", c.script}});
    ASSERT_TRUE(child);
    HelperStderr diagnostics(child->process->pid(), {}, [](const HelperStderr::Line&) {});
    EXPECT_EQ(testing::run_to_end(io, read_frame(child->events, diagnostics)), c.frame);
  }
}

}  // namespace
}  // namespace velmora::platform::linux::capture_worker
