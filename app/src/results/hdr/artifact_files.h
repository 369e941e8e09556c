#pragma once
// The files of an HDR artifact: its private folder, the checked reads of what
// the helper wrote there, the size check of a PNG, and the save of the image to
// a new file the user chose. All of it blocks: never on the GTK main thread.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "bridge/command_error.h"
#include "results/hdr/store_names.h"

namespace velmora::results::hdr::blocking {

inline constexpr std::uint64_t kFileByteLimit = 134'217'728;
inline constexpr std::uint32_t kSideLimit = 8'192;
inline constexpr std::uint64_t kPixelLimit = 16'777'216;
inline constexpr std::uint64_t kDecodeAllocationLimit = 536'870'912;

// A regular file (never through a link, never a FIFO) of 1 byte to the limit,
// read whole from the very entry its path named.
std::expected<std::string, bridge::CommandError> read_artifact(const std::filesystem::path& path);

// Width and height of PNG bytes within the size limits, after a full decode
// that proves the pixels are readable. Empty bytes and bytes without the PNG
// signature keep the image check's own errors.
std::expected<std::pair<std::uint32_t, std::uint32_t>, bridge::CommandError> dimensions(std::string_view bytes);

// "hdr-<uuid>" with mode 0700 inside the session folder.
std::expected<std::unique_ptr<OwnedFolder>, bridge::CommandError> create_artifact_folder(
    const std::filesystem::path& session_folder);

// Writes `bytes` to `destination`, which must not exist yet: absolute, without
// "..", with an extension the format accepts. Every folder on the way is opened
// without following a link, and the temporary file is created and renamed in
// the opened parent, so a link swapped into the path cannot redirect the write.
std::expected<void, bridge::CommandError> save_new(const std::filesystem::path& destination, std::string_view bytes,
                                                     HdrFormat format);

}  // namespace velmora::results::hdr::blocking
