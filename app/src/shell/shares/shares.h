#pragma once
// Sharing a finished media file with another application, and putting a file
// on the clipboard as a file reference. Both check the file first, do their
// desktop work on the GTK main thread through the shell and wait for it with a
// time-out (600 s for a share, 10 s for a copy); a late answer is dropped.

#include <expected>
#include <memory>
#include <string>

#include <asio/awaitable.hpp>

#include "shell/file_action_shell.h"
#include "shell/shares/media_checks.h"

namespace velmora::shell::shares {

// Succeeds once the chooser has closed, whether an application was chosen or
// not. `label` is the calling window, which the chooser stays above.
asio::awaitable<std::expected<void, ShareProviderError>> share_path(std::shared_ptr<DesktopShell> shell,
                                                                    std::string label, std::string path);
// GIF and MP4 files only.
asio::awaitable<std::expected<void, ShareProviderError>> copy_file_path(std::shared_ptr<DesktopShell> shell,
                                                                        std::string path);

}  // namespace velmora::shell::shares
