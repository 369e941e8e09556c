/*
 * Gets an audio waveform from one run of the helper executable and turns it into JSON for callers.
 * fetch_waveform encodes the request, passes it on the command line, waits for the bounded run and
 * decodes its output. Arguments are checked before a process starts, and the output is decoded
 * only after a successful exit. The functions share no state, and failures come back as error
 * values.
 */
#include "editor/helper/audio_waveform.h"

#include "core/base64.h"
#include "core/json.h"
#include "core/uuid.h"
#include "editor/helper/time_limits.h"
#include "editor/types/file_path.h"
#include "platform/helper_protocol.h"

namespace velmora::editor::helper {

namespace {

using Error = platform::VideoEditorProviderError;

}  // namespace

std::expected<std::string, Error> encode_waveform_request(std::string_view session_id,
                                                          const std::filesystem::path& source,
                                                          std::uint64_t sample_count) {
  // Both bounds are inclusive: 64 and 2,048 pass, 63 and 2,049 do not. The folder name is compared
  // with the id as text, so a difference in letter case alone is refused.
  if (!core::Uuid::parse(session_id) || sample_count < kMinWaveformSamples || sample_count > kMaxWaveformSamples ||
      !types::is_clean_absolute(source) || source.filename() != "recording.mp4" ||
      source.parent_path().filename().native() != session_id)
    return std::unexpected(Error::InvalidRequest);
  core::json::Json request = core::json::Json::object();
  request["sessionId"] = session_id;
  request["sourcePath"] = source.native();
  request["sampleCount"] = sample_count;
  auto text = core::json::write(request, {});
  if (!text) return std::unexpected(Error::InvalidRequest);
  return *text;
}

std::expected<VideoAudioWaveform, Error> decode_waveform_response(std::string_view output,
                                                                  const std::filesystem::path& source) {
  // Size comes before parsing, so an oversized reply is reported as ResponseTooLarge and costs no
  // decoding.
  if (output.size() > platform::kEditorOutputLimit) return std::unexpected(Error::ResponseTooLarge);
  auto waveform = platform::helper_protocol::decode_response<VideoAudioWaveform>(output);
  if (!waveform || !types::same_components(waveform->source_path, source))
    return std::unexpected(Error::InvalidResponse);
  return std::move(*waveform);
}

// The parameters are taken by value because the coroutine frame must own them across the
// suspension: source is read again once the run has ended.
asio::awaitable<std::expected<VideoAudioWaveform, Error>> fetch_waveform(std::filesystem::path helper,
                                                                         std::string session_id,
                                                                         std::filesystem::path source,
                                                                         std::uint64_t sample_count) {
  auto request = encode_waveform_request(session_id, source, sample_count);
  if (!request) co_return std::unexpected(request.error());
  core::child_process::Command command{helper.native(),
                                       {"audio-waveform", "--request-json", core::base64::encode(*request)}};
  // Outside the co_await: g++ 12 destroys temporaries of an awaited full-expression twice.
  const types::VideoEditProject no_project;
  // The limit for this command is fixed, so an empty project is enough to fill the parameter.
  const auto timeout = helper_time_limit(EditorHelperCommand::audio_waveform, no_project);
  auto run = co_await platform::run_bounded(std::move(command), timeout);
  if (!run) co_return std::unexpected(run.error());
  if (!run->exit_success) co_return std::unexpected(Error::InvalidResponse);
  co_return decode_waveform_response(run->output, source);
}

core::json::Json to_json(const VideoAudioWaveform& waveform) {
  core::json::Json out = core::json::Json::object();
  out["sourcePath"] = waveform.source_path;
  out["sampleCount"] = waveform.sample_count;
  out["amplitudes"] = waveform.amplitudes;
  return out;
}

}  // namespace velmora::editor::helper
