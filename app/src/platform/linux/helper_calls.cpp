/*
 * Turns one-shot runs of the helper into typed results. A call goes through the path check in
 * `helper_command`, a bounded run, the verdict of `collect_helper_response` and the reply envelope
 * before a payload reader sees the data; the first step to fail ends the call with its error. The
 * permission calls share this route through `invoke_helper_within`, while the device list and the
 * audio sample add a check of the decoded values. Nothing is kept between calls.
 */
#include "platform/linux/helper_calls.h"

#include <asio/awaitable.hpp>

#include "core/base64.h"
#include "platform/linux/helper_envelope.h"

namespace velmora::platform::linux {

using E = recording::RecordingProviderError;
using platform::types::PermissionStatus;

// The exit status counts before the content: a helper that prints a well-formed reply and then
// exits with a failure still gives `protocol`, and its output is discarded unread.
HelperResult<std::string> collect_helper_response(platform::RunResult run) {
  if (!run) return std::unexpected(E::protocol);
  if (!run->exit_success) return std::unexpected(E::protocol);
  return std::move(run->output);
}

asio::awaitable<HelperResult<std::string>> bounded_helper_response(core::child_process::Command command,
                                                                   std::chrono::steady_clock::duration timeout) {
  // `run_bounded` is given no output limit here, so the two constants are tied at build time;
  // changing one alone stops the build.
  static_assert(platform::kEditorOutputLimit == kHelperOutputLimit);
  auto run = co_await platform::run_bounded(std::move(command), timeout);
  // This case has to be picked out before the collector runs, since that maps every failed run to
  // `protocol` and the caller could no longer tell a helper that never started.
  if (!run && run.error() == platform::VideoEditorProviderError::Unavailable)
    co_return std::unexpected(E::helper_unavailable);
  co_return collect_helper_response(std::move(run));
}

HelperResult<core::child_process::Command> helper_command(const std::filesystem::path& helper,
                                                          std::vector<std::string> arguments) {
  // Only the form of the path is tested, before any process starts: "bin/helper" is refused,
  // "/opt/helper" passes whether or not it exists.
  if (helper.empty() || !helper.is_absolute()) return std::unexpected(E::helper_unavailable);
  return core::child_process::Command{helper.string(), std::move(arguments)};
}

namespace {

// Runs the helper and reads its reply's payload with `reader`.
template <class T, class Reader>
asio::awaitable<HelperResult<T>> call(const std::filesystem::path& helper, std::vector<std::string> arguments,
                                      std::chrono::steady_clock::duration timeout, Reader reader) {
  auto command = helper_command(helper, std::move(arguments));
  if (!command) co_return std::unexpected(command.error());
  auto bytes = co_await bounded_helper_response(std::move(*command), timeout);
  if (!bytes) co_return std::unexpected(bytes.error());
  // The envelope is parsed through a view of `bytes`, which stays alive in this coroutine's frame
  // until the payload has been built.
  co_return envelope_payload(*bytes, reader);
}

// The helper answers permission probes as {"permission": word}.
core::json::Result<PermissionStatus> read_permission(const core::json::Json& value, std::string_view path) {
  auto payload = platform::types::PermissionPayload::from_json(value, path);
  if (!payload) return std::unexpected(payload.error());
  return payload->permission;
}

}  // namespace

asio::awaitable<HelperResult<PermissionStatus>> invoke_helper_within(std::filesystem::path helper,
                                                                     std::vector<std::string> arguments,
                                                                     std::chrono::steady_clock::duration timeout) {
  // `call` holds the path by reference, so it must be awaited here, where the parameter outlives
  // the run.
  co_return co_await call<PermissionStatus>(helper, std::move(arguments), timeout, read_permission);
}

asio::awaitable<HelperResult<PermissionStatus>> invoke_preflight(std::filesystem::path helper,
                                                                 std::vector<std::string> arguments) {
  co_return co_await invoke_helper_within(std::move(helper), std::move(arguments), kPreflightTimeout);
}

asio::awaitable<HelperResult<PermissionStatus>> interaction_permission_status(std::filesystem::path helper) {
  std::vector<std::string> arguments{"interaction-permission-status"};
  co_return co_await invoke_preflight(std::move(helper), std::move(arguments));
}

asio::awaitable<HelperResult<recording::types::RecordingInputDevices>> input_devices(
    std::filesystem::path helper, std::chrono::steady_clock::duration timeout) {
  std::vector<std::string> arguments{"recording-input-devices"};
  auto devices = co_await call<recording::types::RecordingInputDevices>(helper, std::move(arguments), timeout,
                                                             recording::types::read_input_devices);
  // A list that decodes may still break the device rules, and is then refused whole. An error from
  // `call` skips the check and is returned unchanged.
  if (devices && !recording::types::check_input_devices(*devices)) co_return std::unexpected(E::protocol);
  co_return devices;
}

asio::awaitable<HelperResult<recording::types::RecordingAudioLevel>> sample_system_audio(std::filesystem::path helper,
                                                                              std::string display_id) {
  core::json::Json request = core::json::Json::object();
  request["displayId"] = std::move(display_id);
  // A request that cannot be written ends as `invalid_request` before any helper is started.
  auto text = core::json::write(request);
  if (!text) co_return std::unexpected(E::invalid_request);
  std::vector<std::string> arguments{"sample-recording-system-audio", "--request-json", core::base64::encode(*text)};
  auto level = co_await call<recording::types::RecordingAudioLevel>(helper, std::move(arguments), kPreflightTimeout,
                                                         recording::types::read_audio_level);
  if (level && !recording::types::check_audio_level(*level)) co_return std::unexpected(E::protocol);
  co_return level;
}

}  // namespace velmora::platform::linux
