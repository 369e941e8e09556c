#include "bridge/permission_requests.h"

#include <gtest/gtest.h>

namespace velmora::bridge {
namespace {

TEST(PermissionRequests, OnePermitAtATimeAndFreedWithItsLastHolder) {
  PermissionRequests gate;
  auto first = gate.try_acquire();
  ASSERT_TRUE(first);
  EXPECT_FALSE(gate.try_acquire());

  // Moving the permit keeps it held; only the new holder's end frees it.
  PermissionRequests::Permit moved = std::move(first);
  EXPECT_FALSE(gate.try_acquire());
  moved = PermissionRequests::Permit();
  EXPECT_TRUE(gate.try_acquire());  // taken and released again at once
  EXPECT_TRUE(gate.try_acquire());
}

}  // namespace
}  // namespace velmora::bridge
