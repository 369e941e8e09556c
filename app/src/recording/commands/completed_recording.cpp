/*
 * Gives the result commands their access to a finished recording and checks the paths they use.
 * The path lookup builds on the result lookup, so both refuse an absent, unfinished or differently
 * named session with the same errors. The destination check stands alone and looks only at the
 * path's text, not at the disk.
 */
#include "recording/commands/completed_recording.h"

#include <sys/stat.h>

#include "core/path_components.h"
#include "recording/provider_error.h"
#include "recording/recording_state.h"

namespace velmora::recording::commands {

namespace {

using velmora::bridge::PublicErrorCode;

CommandError output_failed(const char* message) { return CommandError(PublicErrorCode::output_failed, message, true); }

// Judges the text after the last dot: "clip.MP4" passes, while "clip.mp4.tmp", "clip." and ".mp4"
// do not. Only A to Z are folded, so the result does not depend on the locale.
bool is_mp4_extension(std::string_view name) {
  auto dot = name.rfind('.');
  // A leading dot starts a hidden name, not an extension.
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view extension = name.substr(dot + 1);
  if (extension.size() != 3) return false;
  constexpr std::string_view kMp4 = "mp4";
  for (std::size_t i = 0; i < 3; ++i) {
    char c = extension[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kMp4[i]) return false;
  }
  return true;
}

}  // namespace

CommandResult<types::RecordedVideoPayload> completed_recording_result(const velmora::recording::RecordingState& state,
                                                                      std::string_view session_id) {
  auto provider = state.recording_provider.installed();
  // Stays empty when no provider is installed, which then gets the session-unavailable answer
  // below; a provider whose status fails returns its own mapped error instead.
  std::optional<types::RecordingSnapshot> snapshot;
  if (provider) {
    auto status = provider->status();
    if (!status) return std::unexpected(map_recording_error(status.error()));
    snapshot = std::move(*status);
  }
  if (!snapshot) {
    return std::unexpected(
        CommandError(PublicErrorCode::invalid_target, "The recording session is no longer available.", true));
  }
  // This test must come before the identifier is compared, because the identifier is read from the
  // result.
  if (!snapshot->result) return std::unexpected(output_failed("The recording has not finished yet."));
  if (snapshot->result->session_id != session_id) {
    return std::unexpected(output_failed("The completed capture session is unavailable."));
  }
  return std::move(*snapshot->result);
}

CommandResult<std::string> completed_recording_path(const velmora::recording::RecordingState& state,
                                                    std::string_view session_id) {
  auto result = completed_recording_result(state, session_id);
  if (!result) return std::unexpected(std::move(result.error()));
  if (result->deliverables.empty()) return std::unexpected(output_failed("The share video deliverable is unavailable."));
  // The first deliverable is taken as the share video, so the order of that list matters.
  std::string path = result->deliverables.front().path;
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return std::unexpected(output_failed("The completed recording file is unavailable."));
  }
  return path;
}

CommandResult<void> validate_mp4_destination(const std::filesystem::path& destination) {
  const core::PathComponents components = core::path_components(destination.native());
  // The conditions run left to right, and the test for an empty list must stay ahead of back(),
  // which needs at least one name. "/videos/clip.mp4" passes; "/videos/../clip.mp4" fails on its
  // "..".
  bool acceptable = components.absolute && !components.names.empty() &&
                    std::none_of(components.names.begin(), components.names.end(),
                                 [](std::string_view name) { return name == ".."; }) &&
                    is_mp4_extension(components.names.back());
  if (!acceptable) return std::unexpected(output_failed("Choose an absolute MP4 destination."));
  return {};
}

}  // namespace velmora::recording::commands
