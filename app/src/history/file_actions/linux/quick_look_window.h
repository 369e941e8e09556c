#pragma once
// The preview window of a history item's media: images through GdkPixbuf
// (animated GIFs play, HEIC through its loader), drawn fitted inside the
// window and never enlarged; MP4 through a GStreamer player that waits for the
// user to press play. One window at a time: a new preview closes the open one
// first.

#include <functional>
#include <memory>
#include <string>

#include "shell/file_action_shell.h"

namespace velmora::history::file_actions::linux_platform {

// Decoded media, ready for the window. Images are decoded whole here; a video
// is only named, its player reads it.
struct PreviewMedia;

namespace blocking {
// Any thread but the main one: a 4K picture takes a noticeable while to decode.
// Null when the path is not UTF-8 or the image cannot be read.
std::shared_ptr<PreviewMedia> load_preview(const std::string& path);
}  // namespace blocking

// Main thread only. False when the media cannot be shown; an open preview is
// closed either way. `closed` runs once, when this window closes.
bool show_quick_look(std::shared_ptr<PreviewMedia> media, shell::PreviewTexts texts, std::function<void()> closed);

}  // namespace velmora::history::file_actions::linux_platform
