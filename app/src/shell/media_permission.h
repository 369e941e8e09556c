#pragma once
// Which pages may use the camera and microphone: the web view asks before a
// page opens a capture device or learns the device labels, and only the
// capture overlays of the capture in progress, showing an app page, get them.

#include <string_view>

namespace velmora::shell {

enum class MediaRequest { user_media, device_info, other };

// `window_may_capture` is the application's answer for the asking window (a
// capture overlay of the live capture session).
bool allow_media_request(MediaRequest request, std::string_view page_uri, bool window_may_capture);

}  // namespace velmora::shell
