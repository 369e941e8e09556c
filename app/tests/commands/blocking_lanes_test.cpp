// Blocking commands on the bridge's lanes: a long body delays only its own lane.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include "../delivery/delivery_test_support.h"
#include "../settings/settings_test_support.h"
#include "bridge/serial_lanes.h"
#include "core/base64.h"
#include "history/database.h"
#include "results/delivery/delivery_commands.h"

namespace velmora::commands {
namespace {

using core::json::Json;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A hang guard for answers that must come; never a measure of speed.
constexpr auto kAnswerGuard = 60s;

// The real store, except that filing an item waits until the test opens the latch.
class LatchedStore final : public history::database::HistoryStore {
 public:
  // Takes ownership of the opened database. Everything but `upsert` is forwarded without touching
  // the mutex, so reads and deletions go through while an item is being held.
  explicit LatchedStore(std::unique_ptr<history::database::HistoryDatabase> real) : real_(std::move(real)) {}

  history::database::Result<history::types::HistoryPage> query(const history::types::HistoryQuery& q) override {
    return real_->query(q);
  }
  history::database::Result<history::types::HistoryItem> get(std::string_view id) override { return real_->get(id); }
  history::database::Result<std::optional<history::types::HistoryItem>> find_by_media_path(std::string_view p) override {
    return real_->find_by_media_path(p);
  }
  // Announces its arrival before it waits, so `wait_until_held` can tell that the caller is really
  // inside the store. The latch does not close again: an `upsert` that arrives after `open` finds
  // the predicate true and passes straight through.
  history::database::Result<void> upsert(const history::types::HistoryItem& item) override {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
    // The mutex guards only the latch, so it is let go before the database write.
    lock.unlock();
    return real_->upsert(item);
  }
  history::database::Result<void> delete_row(std::string_view id) override { return real_->delete_row(id); }
  history::database::Result<std::uint64_t> delete_recording_session_rows(std::string_view id) override {
    return real_->delete_recording_session_rows(id);
  }

  // Returns true once an `upsert` has arrived, and false if none did within the guard time.
  // `waiting_` is never lowered, so it counts arrivals, not the calls held at this moment.
  bool wait_until_held() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kAnswerGuard, [&] { return waiting_ > 0; });
  }
  // The flag changes under the mutex, so an `upsert` cannot miss the wake-up between testing the
  // predicate and going to sleep. The test thread and held calls share one condition variable,
  // hence `notify_all`.
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::unique_ptr<history::database::HistoryDatabase> real_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_ = 0;    // guarded by mutex_
  bool open_ = false;  // guarded by mutex_
};

// Waiting does not consume the future, so the test can still call `get` on it afterwards.
bool answered(std::future<testing::Answer>& answer) { return answer.wait_for(kAnswerGuard) == std::future_status::ready; }
// Spends the full 200 ms whenever it holds, because it must see that no answer arrives in that
// time.
bool pending(std::future<testing::Answer>& answer) { return answer.wait_for(200ms) == std::future_status::timeout; }

// Holds a save inside its history write, then checks both sides of the lane rule: commands from
// other windows are answered meanwhile, and a command for the same session is not.
TEST(BlockingLanes, AHeldSaveDelaysOnlyItsOwnSession) {
  delivery_testing::DeliveryFixture f;
  auto opened = history::database::HistoryDatabase::open(f.temp.file("latched/history.sqlite3"));
  ASSERT_TRUE(opened.has_value());
  auto store = std::make_unique<LatchedStore>(std::move(*opened));
  // Taken before the pointer is moved into the service. The move hands over ownership but leaves
  // the object where it is, so the reference keeps working for as long as the service owns the
  // store.
  LatchedStore& latch = *store;
  auto library = history::service::HistoryService::with_store(f.temp.file("latched"), {}, std::move(store));
  ASSERT_TRUE(library.has_value());
  // Must happen before the save is sent, so that the command files its item through the latched
  // store.
  f.state->history.install(std::make_shared<history::service::HistoryService>(std::move(*library)));

  auto paths = f.state->sessions.create_owned("capture-editor").value();
  history::test_support::write_file(paths.source.string(), delivery_testing::png(4, 3));
  const std::string destination = f.temp.file("held.png");
  auto save = f.harness.send("save_result", {{"sessionId", paths.id},
                                             {"bytes", core::base64::encode(delivery_testing::png(4, 3))},
                                             {"format", "png"},
                                             {"destination", destination}},
                             "capture-editor");
  // From here on the save is known to be stuck in `upsert`. Without this wait the commands below
  // could be answered before the save had reached the store, and the test would prove nothing.
  ASSERT_TRUE(latch.wait_until_held());

  // Unrelated work answers while the save is held: its body ran (a body's
  // answer, not a refusal before it).
  struct Unrelated {
    const char* name;
    Json args;
    const char* label;
  };
  // The ids belong to nothing created here, so an error record is as good an answer as a value.
  // `query_history` is the stricter row: it reads through the very store that holds the save.
  const Unrelated unrelated[] = {
      {"query_history", {{"query", {{"favoritesOnly", false}, {"limit", 10}}}}, "history"},
      {"history_item", {{"id", "00000000-0000-4000-8000-000000000000"}}, "history"},
      {"pause_recording", {{"sessionId", "00000000-0000-4000-8000-000000000001"}}, "recording-controls"},
      {"stop_recording", {{"sessionId", "00000000-0000-4000-8000-000000000001"}}, "recording-controls"},
      {"save_app_settings", {{"settings", Json::parse(settings::testing::kDefaultDocumentText)}}, "settings"},
  };
  for (const auto& u : unrelated) {
    SCOPED_TRACE(u.name);
    auto answer = f.harness.send(u.name, u.args, u.label);
    ASSERT_TRUE(answered(answer));
    auto reply = answer.get().reply;
    EXPECT_FALSE(reply.value.is_string()) << reply.value.dump();
    if (std::string_view(u.name) == "query_history") {
      EXPECT_TRUE(reply.ok);
      // The held item has not been written yet, so the history is still empty.
      EXPECT_EQ(reply.value["items"], Json::array());
    }
  }

  // The same session waits its turn: it must not end while the save runs.
  auto finish = f.harness.send("finish_session", {{"sessionId", paths.id}}, "capture-editor");
  // Both are checked before the latch opens: `finish_session` is queued behind the save, and the
  // save is still waiting in the store.
  EXPECT_TRUE(pending(finish));
  EXPECT_TRUE(pending(save));

  latch.open();
  ASSERT_TRUE(answered(save));
  auto saved = save.get().reply;
  EXPECT_TRUE(saved.ok) << saved.value.dump();
  EXPECT_EQ(saved.value, Json::parse(R"({"historySaved":true})"));
  ASSERT_TRUE(answered(finish));
  EXPECT_TRUE(finish.get().reply.ok);
  EXPECT_EQ(delivery_testing::read(destination), delivery_testing::png(4, 3));
}

TEST(BlockingLanes, ACopyFilingIntoHistoryLeavesTheAsyncRuntimeFree) {
  // One runtime thread: had the copy filed its history entry there, nothing
  // else asynchronous could answer until it finished.
  delivery_testing::DeliveryFixture f(std::string("echo '") + delivery_testing::kOkReply + "'", 1);
  auto opened = history::database::HistoryDatabase::open(f.temp.file("latched/history.sqlite3"));
  ASSERT_TRUE(opened.has_value());
  auto store = std::make_unique<LatchedStore>(std::move(*opened));
  LatchedStore& latch = *store;
  auto library = history::service::HistoryService::with_store(f.temp.file("latched"), {}, std::move(store));
  ASSERT_TRUE(library.has_value());
  f.state->history.install(std::make_shared<history::service::HistoryService>(std::move(*library)));

  auto paths = f.state->sessions.create_owned("capture-editor").value();
  history::test_support::write_file(paths.source.string(), delivery_testing::png(4, 3));
  auto copy = f.harness.send("copy_result",
                             {{"sessionId", paths.id}, {"pngBytes", core::base64::encode(delivery_testing::png(4, 3))}},
                             "capture-editor");
  ASSERT_TRUE(latch.wait_until_held());
  // Stands in for the real clipboard so that `copy_pixel_color` can succeed without one. The plus
  // sign turns the lambda into a plain function pointer. The stub is cleared before the latch
  // opens, so it covers just this one call.
  results::delivery::set_clipboard_text_writer_for_testing(+[](const std::string&) { return true; });
  auto other = f.harness.send("copy_pixel_color", {{"value", "#112233"}}, "capture-editor");
  // An EXPECT, so that after a failure the test still goes on to open the latch and the held copy
  // can finish.
  EXPECT_TRUE(answered(other));
  results::delivery::set_clipboard_text_writer_for_testing(nullptr);
  latch.open();
  ASSERT_TRUE(answered(copy));
  auto copied = copy.get().reply;
  EXPECT_TRUE(copied.ok) << copied.value.dump();
}

TEST(BlockingLanes, OneLaneKeepsOrderAndIsForgottenWhenEmpty) {
  asio::thread_pool pool(4);
  auto lanes = SerialLanes::create(pool.get_executor());
  std::mutex mutex;
  std::vector<int> order;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // The first holds its lane; the other nine queue behind it in posting order,
  // while work of another lane runs meanwhile.
  lanes->post("a", [&, released] {
    // Blocks one of the pool's four threads, which leaves others free to run lane "b".
    released.wait();
    std::lock_guard lock(mutex);
    order.push_back(0);
  });
  for (int i = 1; i < 10; ++i) {
    // `i` is copied because the loop moves on before the job runs. The mutex and the vector are
    // captured by reference, which holds because the pool is joined before they go out of scope.
    lanes->post("a", [&, i] {
      std::lock_guard lock(mutex);
      order.push_back(i);
    });
  }
  std::promise<void> other;
  lanes->post("b", [&] { other.set_value(); });
  EXPECT_EQ(other.get_future().wait_for(kAnswerGuard), std::future_status::ready);
  {
    std::lock_guard lock(mutex);
    // Lane "b" has already run, yet none of the nine queued jobs has overtaken the first. The lock
    // is needed because pool threads write to the vector.
    EXPECT_TRUE(order.empty());
  }
  release.set_value();
  // Returns once the posted work is done, so `order` can be read below without the mutex.
  pool.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // A lane's entry goes away with its last job, so the number of lanes does not grow with every
  // key ever used.
  EXPECT_EQ(lanes->open_lanes(), 0u);
}

}  // namespace
}  // namespace velmora::commands
