#include <gio/gio.h>
#include <gtest/gtest.h>

#include "settings/permissions/linux/portal_permission_store.h"

namespace velmora::settings::permissions {
namespace {

// The Lookup reply's permissions as the store sends them: only the empty
// application id (a program outside a sandbox) is Velmora's.
TEST(PortalPermissionStore, OnlyTheUnsandboxedEntrySpeaks) {
  using enum PermissionStatus;
  struct Case {
    const char* permissions;
    PermissionStatus expected;
  };
  const Case cases[] = {
      {"{'': ['yes']}", granted},
      {"{'': ['no']}", denied},
      {"{'org.example.Other': ['yes'], '': ['no']}", denied},
      {"{'org.example.Other': ['yes']}", not_determined},
      {"{'': ['ask']}", not_determined},
      {"{'': @as []}", not_determined},
      {"@a{sas} {}", not_determined},
      {"{'': 'yes'}", not_determined},  // not the store's type
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.permissions);
    GVariant* parsed = g_variant_parse(nullptr, c.permissions, nullptr, nullptr, nullptr);
    ASSERT_NE(parsed, nullptr);
    g_variant_ref_sink(parsed);
    EXPECT_EQ(screenshot_grant_in(parsed), c.expected);
    g_variant_unref(parsed);
  }
  EXPECT_EQ(screenshot_grant_in(nullptr), not_determined);
}

}  // namespace
}  // namespace velmora::settings::permissions
