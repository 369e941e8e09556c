#pragma once
// The preview window of a history item's media: images through GdkPixbuf
// (animated GIFs play, HEIC through its loader), MP4 through a GStreamer
// player that waits for the user to press play. One window at a time: a new
// preview closes the open one first. Main thread only.

#include <functional>
#include <string>

namespace velmora::linux_delivery::linux_platform {

// False when the path is not UTF-8 or the media cannot be shown; an open
// preview is closed either way. `closed` runs once, when this window closes.
bool show_quick_look(const std::string& path, std::function<void()> closed);

}  // namespace velmora::linux_delivery::linux_platform
