#include "linux/portal_screenshot_failure.h"

#include <gtest/gtest.h>

#include "core/session_kind.h"

namespace velmora::native::linux_platform {
namespace {

using protocol::NativeErrorCode;

// A desktop that never answered is told apart from one that answered without a
// picture: selecting again cannot mend it, waiting or its portal can.
TEST(ScreenshotPortalFailure, EachFailureGetsItsOwnAdvice) {
  struct Case {
    PortalScreenshotError error;
    NativeErrorCode code;
    std::string_view advice;  // a part of the message
    bool recoverable;
  };
  const Case cases[] = {
      {PortalScreenshotError::unavailable, NativeErrorCode::recordingUnsupported, core::kWaylandCaptureRefusal, false},
      {PortalScreenshotError::refused, NativeErrorCode::permissionDenied, "privacy settings", true},
      {PortalScreenshotError::timed_out, NativeErrorCode::captureFailed,
       "did not answer in time. Try again in a moment; if it keeps happening, check that the desktop's "
       "screen-sharing portal",
       true},
      {PortalScreenshotError::failed, NativeErrorCode::captureFailed, "gave no picture of the screen. Try again.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.error));
    auto answer = screenshot_portal_failure({c.error, "detail for the log"});
    EXPECT_EQ(answer.code, c.code);
    EXPECT_NE(answer.message.find(c.advice), std::string::npos) << answer.message;
    EXPECT_EQ(answer.recoverable, c.recoverable);
    EXPECT_EQ(answer.message.find("detail for the log"), std::string::npos);
    EXPECT_EQ(answer.message.find("selecting"), std::string::npos);
  }
}

}  // namespace
}  // namespace velmora::native::linux_platform
