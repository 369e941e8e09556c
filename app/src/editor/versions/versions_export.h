#pragma once
// The versions export: every output version of a project rendered one after
// another, each render checked against its version, copied as "NN-name.mp4"
// into a hidden staging folder beside the destination, and the folder moved
// into place as the destination once all are there. Nothing is left at the
// destination or in `exports` when the job fails or is cancelled; the project
// is not saved and the session's last render is neither read nor written.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include <asio/awaitable.hpp>

#include "editor/commands/video_export.h"

namespace velmora::editor::versions {

using commands::CommandError;
using commands::ExportOutcome;

inline constexpr std::size_t kMinVersions = 2;
inline constexpr std::size_t kMaxVersions = 8;
inline constexpr std::uint64_t kDurationToleranceMs = 100;

// Receives (completed, total) after the folder exists and after each version.
using ProgressSink = std::function<void(std::uint64_t completed, std::uint64_t total)>;

// Owns one render in `exports`; removes it when dropped.
class OutputFile {
 public:
  explicit OutputFile(std::filesystem::path path) : path_(std::move(path)) {}
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Whether a render's reply fits its version: its duration within 100 ms of the
// project's edited duration, the allocated path, a regular file of the
// announced non-zero size, and the version canvas's size. Blocking.
bool render_matches_version(const helper::ExportPayload& payload, const std::filesystem::path& allocated,
                            const types::VideoEditProject& project, const types::VideoOutputVersion& version);

asio::awaitable<std::expected<ExportOutcome, CommandError>> export_video_versions(
    commands::ExportContext context, std::string session_id, std::string operation_id,
    types::VideoEditProject project, std::filesystem::path destination, ProgressSink progress);

// Cancels the single, GIF or versions export registered under the two ids.
std::expected<void, CommandError> cancel_video_versions(commands::VideoEditorService& editor,
                                                        const std::string& session_id,
                                                        const std::string& operation_id);

}  // namespace velmora::editor::versions
