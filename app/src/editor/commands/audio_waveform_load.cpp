/*
 * Checks the requested sample count, loads the stored project to learn where the source recording
 * lies, and has the helper compute the waveform from that file. The first failing step ends the
 * coroutine.
 */
#include "editor/commands/audio_waveform_load.h"

namespace velmora::editor::commands {

CommandError waveform_resolution_invalid() {
  return {velmora::bridge::PublicErrorCode::invalid_target, "The audio waveform resolution is invalid.", true};
}

asio::awaitable<std::expected<helper::VideoAudioWaveform, CommandError>> load_video_audio_waveform(
    EditorJobContext& context, std::string session_id, std::uint64_t sample_count) {
  // Both bounds are themselves allowed.
  if (sample_count < helper::kMinWaveformSamples || sample_count > helper::kMaxWaveformSamples)
    co_return std::unexpected(waveform_resolution_invalid());
  auto project = co_await load_project(context, session_id);
  if (!project) co_return std::unexpected(project.error());
  std::filesystem::path source = project->source.path.value;
  auto waveform =
      co_await helper::fetch_waveform(context.helper, std::move(session_id), std::move(source), sample_count);
  // Helper errors are translated into command errors here, whereas the project load already
  // returns one.
  if (!waveform) co_return std::unexpected(platform::map_editor_provider_error(waveform.error()));
  co_return std::move(*waveform);
}

}  // namespace velmora::editor::commands
