#include "settings/permissions/linux/atspi_trust.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace velmora::settings::permissions::linux_platform {
namespace {

// Without a reachable session bus there is no accessibility bus either, and the
// answer must be "not trusted" rather than a hang or a crash. The session bus
// connection is process-wide, so this runs before anything else connects.
TEST(AtspiTrust, UnreachableSessionBusIsNotTrusted) {
  ASSERT_EQ(setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmora-test-bus", 1), 0);
  EXPECT_FALSE(AtspiTrust().trusted());
  EXPECT_FALSE(AtspiTrust().trusted());
  // The request switches the bus on at most once per process, and reports the
  // trust it finds afterwards.
  EXPECT_FALSE(PERMISSION_PROMPT_REQUESTED.load());
  EXPECT_FALSE(AtspiTrust().request());
  EXPECT_TRUE(PERMISSION_PROMPT_REQUESTED.load());
  EXPECT_FALSE(AtspiTrust().request());
}

}  // namespace
}  // namespace velmora::settings::permissions::linux_platform
