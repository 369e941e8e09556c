#pragma once
// An image file on the desktop clipboard, by the road the running session
// allows: on X11 the helper's detached owner, which keeps serving after the
// helper's reply and after this process; in a Wayland session with
// data-control wl-copy's background process (shell/detached_clipboard), which
// does the same; in any other Wayland session, or where wl-copy fails, this
// process itself, through GTK, for as long as it runs and keeps the selection.

#include <expected>
#include <filesystem>
#include <string>

#include <asio/awaitable.hpp>

#include "platform/desktop.h"

namespace velmora::shell::image_clipboard {

// `path` is a PNG file. Runs on the async runtime; the file is read there and
// only the clipboard call runs on the main thread.
asio::awaitable<std::expected<void, platform::desktop::CaptureProviderError>> copy_image_file(
    std::filesystem::path helper, std::string path);

}  // namespace velmora::shell::image_clipboard
