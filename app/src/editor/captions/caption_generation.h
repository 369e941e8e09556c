#pragma once
// Caption generation: the helper's `transcribe-captions` on a project's source
// recording, its result file read back and checked strictly, the cues handed
// to the web interface (which turns them into caption text effects).
//
// One generation leaves nothing in `exports`: the request file, the result
// file and the helper's work folder are removed whatever the outcome, and the
// nominal output that names the job is never created.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "editor/captions/caption_records.h"
#include "editor/commands/editor_job.h"
#include "platform/bounded_run.h"

namespace velmora::editor::captions {

// Exactly "en-US" or "zh-CN", and "microphone", "system" or "mixed".
bool is_caption_language(std::string_view word);
bool is_caption_role(std::string_view word);

// The result file and the work folder of the job named `nominal_output`.
std::filesystem::path result_file_of(const std::filesystem::path& nominal_output);
std::filesystem::path work_folder_of(const std::filesystem::path& nominal_output);

// The helper part: request file, run, result file. A cancel seen after the
// result passed its checks answers {1, "failed", []}.
asio::awaitable<std::expected<CaptionResult, platform::VideoEditorProviderError>> transcribe_captions(
    std::filesystem::path helper, std::string session_id, types::VideoEditProject project,
    std::filesystem::path nominal_output, std::string language, std::string role,
    std::shared_ptr<core::async::CancellationSource> cancel);

// The command: registered in the captions registry, one job at a time under
// the export lock. Blocks on files: await it on the blocking pool.
asio::awaitable<std::expected<CaptionResult, commands::CommandError>> generate_video_captions(
    commands::EditorJobContext& context, std::string session_id, std::string operation_id,
    types::VideoEditProject project, std::string language, std::string role);

std::expected<void, commands::CommandError> cancel_video_captions(commands::VideoEditorService& service,
                                                                  std::string_view session_id,
                                                                  std::string_view operation_id);

}  // namespace velmora::editor::captions
