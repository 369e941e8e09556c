#pragma once
// The two export runs of the editor's helper: `export-edit` renders a saved
// project into a new MP4 of the session's `exports` folder (the project travels
// in an edit request file), and `export-gif` turns such a render into a GIF
// beside it. Both can be cancelled through the job's signal, which kills the
// helper; both leave nothing of the helper's work beside the output when they
// return, whatever the outcome.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "core/async.h"
#include "platform/bounded_run.h"
#include "editor/types/project.h"
#include "platform/editor_payloads.h"

namespace velmora::editor::helper {

using ExportPayload = platform::editor_payloads::NativeExportPayload;
using ExportResult = std::expected<ExportPayload, platform::VideoEditorProviderError>;
using CancelSignal = std::shared_ptr<core::async::CancellationSource>;

// The limits a GIF reply must keep.
inline constexpr std::uint64_t kGifMaxDurationMs = 15'000;
inline constexpr std::uint32_t kGifMaxSidePixels = 720;
inline constexpr std::uint64_t kGifMaxBytes = 26'214'400;

// A signal nobody ever cancels, for jobs that cannot be cancelled.
CancelSignal cancelled_never();

class VideoProjectExporter {
 public:
  virtual ~VideoProjectExporter() = default;
  virtual asio::awaitable<ExportResult> export_project_cancellable(std::string session_id,
                                                                   types::VideoEditProject project,
                                                                   std::filesystem::path output,
                                                                   CancelSignal cancel) = 0;
};

class VideoGifExporter {
 public:
  virtual ~VideoGifExporter() = default;
  virtual asio::awaitable<ExportResult> export_gif_cancellable(std::string session_id, std::filesystem::path source,
                                                               std::filesystem::path output, CancelSignal cancel) = 0;
};

// Runs the helper executable at `helper` once per call.
class HelperVideoExporter final : public VideoProjectExporter, public VideoGifExporter {
 public:
  explicit HelperVideoExporter(std::filesystem::path helper) : helper_(std::move(helper)) {}
  asio::awaitable<ExportResult> export_project_cancellable(std::string session_id, types::VideoEditProject project,
                                                           std::filesystem::path output, CancelSignal cancel) override;
  asio::awaitable<ExportResult> export_gif_cancellable(std::string session_id, std::filesystem::path source,
                                                       std::filesystem::path output, CancelSignal cancel) override;

 private:
  std::filesystem::path helper_;
};

// {sessionId, sourcePath, outputPath, preset "balanced"}, compact; refused
// unless the source is an MP4 in the session's `exports` folder and the output
// a different GIF in the same folder.
std::expected<std::string, platform::VideoEditorProviderError> encode_gif_export_request(std::string_view session_id,
                                                                               const std::filesystem::path& source,
                                                                               const std::filesystem::path& output);

// The payload of an export run, which must name `expected_output`.
ExportResult decode_export_helper_result(bool exit_success, std::string_view output,
                                         const std::filesystem::path& expected_output);

// Whether a GIF reply keeps the GIF limits.
bool within_gif_limits(const ExportPayload& payload);

}  // namespace velmora::editor::helper
