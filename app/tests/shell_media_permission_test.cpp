/*
 * Checks allow_media_request against a table of request kind, page address and whether the window
 * may capture. Access needs all three to fit, and each refused row breaks just one of them, so a
 * failure points at the condition that was lost.
 */
#include <gtest/gtest.h>

#include "shell/media_permission.h"

namespace velmora::shell {
namespace {

TEST(ShellMediaPermission, OnlyCaptureOverlaysOfTheAppGetDevices) {
  struct Case {
    const char* name;
    MediaRequest request;
    const char* uri;
    bool window_may_capture;
    bool allowed;
  };
  const Case cases[] = {
      {"camera for a live overlay", MediaRequest::user_media, "velmora://localhost/index.html?view=capture", true, true},
      {"device labels for a live overlay", MediaRequest::device_info, "velmora://localhost/index.html", true, true},
      {"a window that is no live overlay", MediaRequest::user_media, "velmora://localhost/index.html", false, false},
      {"any other request", MediaRequest::other, "velmora://localhost/index.html", true, false},
      {"a page off the app scheme", MediaRequest::user_media, "https://example.com/", true, false},
      {"a look-alike host", MediaRequest::user_media, "velmora://localhost.example/", true, false},
      {"no page yet", MediaRequest::device_info, "", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(allow_media_request(c.request, c.uri, c.window_may_capture), c.allowed);
  }
}

}  // namespace
}  // namespace velmora::shell
