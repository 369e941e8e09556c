/*
 * Runs the open_feedback_email command through the bridge harness with a recording opener in place
 * of the real one, then checks the reply, the URLs and the thread that opened them. All rows share
 * one global record, so the number of opened URLs grows from row to row. A window label has to
 * match settings exactly before the opener is reached.
 */
#include "lifecycle/support/feedback_email.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "../../commands/bridge_harness.h"

namespace velmora::lifecycle::support {
namespace {

using core::json::Json;

struct Opened {
  std::mutex mutex;
  std::vector<std::string> urls;
  std::thread::id thread;
  bool answer = true;
};
// fake_opener captures nothing, so what it sees and what it answers have to live at namespace
// scope.
Opened g_opened;

bool fake_opener(const std::string& url) {
  std::lock_guard lock(g_opened.mutex);
  g_opened.urls.push_back(url);
  g_opened.thread = std::this_thread::get_id();
  return g_opened.answer;
}

TEST(FeedbackEmail, OnlyTheSettingsWindowMayAskAndTheOpenLeavesTheCaller) {
  commands::testing::BridgeHarness harness;
  harness.register_state();
  set_url_opener_for_testing(&fake_opener);
  const Json denied =
      Json::parse(R"({"code":"permissionDenied","message":"Email feedback is only available from Settings.","recoverable":false})");
  struct Case {
    std::string window;
    bool opener_answer;
    bool ok;
    Json value;
    // Running total after the row, not a count for the row: a failed open still records its URL,
    // so the two settings rows expect 1 and then 2.
    std::size_t opened;
  };
  const Case cases[] = {
      {"history", true, false, denied, 0},
      {"settings-other", true, false, denied, 0},
      {"settings", false, false,
       Json::parse(R"({"code":"internal","message":"The email application could not be opened.","recoverable":true})"), 1},
      {"settings", true, true, nullptr, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    g_opened.answer = c.opener_answer;
    auto answer = harness.call("open_feedback_email", Json::object(), c.window);
    EXPECT_EQ(answer.reply.ok, c.ok);
    EXPECT_EQ(answer.reply.value, c.value);
    std::lock_guard lock(g_opened.mutex);
    EXPECT_EQ(g_opened.urls.size(), c.opened);
  }
  set_url_opener_for_testing(nullptr);
  EXPECT_EQ(g_opened.urls, std::vector<std::string>(2, "mailto:" + std::string(kSupportEmail)));
  EXPECT_NE(g_opened.thread, std::this_thread::get_id());
}

}  // namespace
}  // namespace velmora::lifecycle::support
