#pragma once
// Narration preparation: the helper's `prepare-narration` turns a project's
// recording audio into the enhanced narration file, which it keeps in the
// session's `exports` folder as a cache ("narration-v1-<64 hex>.mp4"). This
// side checks that the reply names such a file beside the job, matching the
// source's duration and size, and answers its path.
//
// The file holds one audio track per recording audio track; nothing here
// counts tracks, so a recording with separate microphone and system audio is
// as welcome as one with mixed audio.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "editor/commands/editor_job.h"
#include "platform/bounded_run.h"
#include "platform/editor_payloads.h"

namespace velmora::editor::narration {

inline constexpr std::uint64_t kDurationToleranceMs = 100;

// Exactly 0.25, 0.5, 0.75 or 1.0.
bool is_narration_strength(double strength);

std::filesystem::path work_folder_of(const std::filesystem::path& nominal_output);

// "narration-v1-", 64 hexadecimal digits of either case, ".mp4": 81 bytes.
bool is_narration_file_name(std::string_view name);

// The reply's file beside `nominal_output`, of the source's size, within
// 100 ms of its duration, and a regular file (not a link) of `sizeBytes`.
bool payload_matches(const platform::editor_payloads::NativeExportPayload& payload,
                     const types::VideoEditProject& project, const std::filesystem::path& nominal_output);

// The helper part: request file, run, reply checks; answers the file's path.
asio::awaitable<std::expected<std::filesystem::path, platform::VideoEditorProviderError>> prepare_narration(
    std::filesystem::path helper, std::string session_id, types::VideoEditProject project,
    std::filesystem::path nominal_output, std::shared_ptr<core::async::CancellationSource> cancel);

// The command: registered in the narration registry, one job at a time under
// the export lock. Blocks on files: await it on the blocking pool.
asio::awaitable<std::expected<std::filesystem::path, commands::CommandError>> prepare_video_narration(
    commands::EditorJobContext& context, std::string session_id, std::string operation_id,
    types::VideoEditProject project);

std::expected<void, commands::CommandError> cancel_video_narration(commands::VideoEditorService& service,
                                                                   std::string_view session_id,
                                                                   std::string_view operation_id);

}  // namespace velmora::editor::narration
