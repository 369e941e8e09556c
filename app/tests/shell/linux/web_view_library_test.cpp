// The WebKitGTK stubs: every test runs in a process of its own, so the first
// stub called in each goes through the bind path.

#include "shell/linux/web_view_library.h"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <string>
#include <thread>
#include <vector>

namespace velmora::shell {
namespace {

// Arguments in and answers out of the first calls, before anything opened the
// library: the bind path must hand both through untouched.
TEST(WebViewLibrary, FirstCallsCarryArgumentsAndAnswers) {
  JSCContext* context = jsc_context_new();
  JSCValue* null_value = jsc_value_new_null(context);
  EXPECT_EQ(jsc_value_get_context(null_value), context);
  EXPECT_FALSE(jsc_value_is_string(null_value));
  JSCValue* text = jsc_value_new_string(context, "réponse");
  EXPECT_TRUE(jsc_value_is_string(text));
  char* read = jsc_value_to_string(text);
  EXPECT_STREQ(read, "réponse");
  g_free(read);
  g_object_unref(text);
  g_object_unref(null_value);
  g_object_unref(context);
  EXPECT_TRUE(open_web_view_library().has_value());
}

// Threads that race to the first call all reach WebKit.
TEST(WebViewLibrary, RacingFirstCallsAllBind) {
  std::vector<std::string> names(8);
  {
    std::vector<std::jthread> threads;
    for (auto& name : names) threads.emplace_back([&name] { name = g_type_name(webkit_web_view_get_type()); });
  }
  for (const auto& name : names) EXPECT_EQ(name, "WebKitWebView");
}

}  // namespace
}  // namespace velmora::shell
