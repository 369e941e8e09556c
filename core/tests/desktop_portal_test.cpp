/*
 * Checks how a portal request path is built from a sender and a token: a leading colon is dropped,
 * dots in the sender become underscores, and the token follows as the last path element.
 */
#include "core/desktop_portal.h"

#include <gtest/gtest.h>

namespace velmora::core::desktop_portal {
namespace {

TEST(DesktopPortal, RequestPathIsNamedAfterTheSender) {
  struct Case {
    std::string_view sender;
    std::string_view token;
    std::string_view path;
  };
  const Case cases[] = {
      {":1.42", "velmora7", "/org/freedesktop/portal/desktop/request/1_42/velmora7"},
      {":1.2.3", "t", "/org/freedesktop/portal/desktop/request/1_2_3/t"},
      {"org.example.Name", "t", "/org/freedesktop/portal/desktop/request/org_example_Name/t"},
  };
  for (const Case& c : cases) EXPECT_EQ(request_path(c.sender, c.token), c.path) << c.sender;
}

}  // namespace
}  // namespace velmora::core::desktop_portal
