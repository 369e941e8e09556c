/*
 * Checks how the open_feedback_email command refuses a caller: a window label other than exactly
 * "settings" gets a permanent permission error, and the settings window gets a recoverable
 * internal error when the shell's main thread does not answer. The fake shell is shared with the
 * harness state, so each row sets its behaviour just before its call.
 */
#include "support/feedback_email.h"

#include <gtest/gtest.h>

#include "commands/bridge_harness.h"
#include "delivery/delivery_test_support.h"

namespace velmora::support {
namespace {

using core::json::Json;

TEST(FeedbackEmail, OnlyTheSettingsWindowMayAsk) {
  commands::testing::BridgeHarness harness;
  auto state = harness.register_state();
  auto shell = std::make_shared<delivery_testing::FakeShell>();
  state->shell.set(shell);
  struct Case {
    std::string window;
    bool main_thread_answers;
    Json error;
  };
  const Case cases[] = {
      {"history", true,
       Json::parse(R"({"code":"permissionDenied","message":"Email feedback is only available from Settings.","recoverable":false})")},
      {"settings-other", true,
       Json::parse(R"({"code":"permissionDenied","message":"Email feedback is only available from Settings.","recoverable":false})")},
      {"settings", false,
       Json::parse(R"({"code":"internal","message":"The email application could not be opened.","recoverable":true})")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    // The two denied rows keep the shell answering, so their error comes from the window label
    // alone.
    shell->main_thread_answers = c.main_thread_answers;
    auto answer = harness.call("open_feedback_email", Json::object(), c.window);
    EXPECT_FALSE(answer.reply.ok);
    EXPECT_EQ(answer.reply.value, c.error);
  }
  EXPECT_EQ(feedback_url(), "mailto:" + std::string(kSupportEmail));
}

}  // namespace
}  // namespace velmora::support
