/*
 * Answers what has to be known before a recording starts and turns failures into a CommandError.
 * The name and the free space are worked out in plain calls, while the device list and the audio
 * level are coroutines that wait for the helper found through the state. Only the audio sample
 * first checks the input gate and the installed provider, because it must not run beside a preview
 * or a live recording.
 */
#include "recording/commands/preflight_commands.h"

#include "capture/session/output_naming.h"
#include "commands/app_state.h"
#include "core/unicode_text.h"
#include "platform/linux/helper_calls.h"
#include "recording/linux/temporary_volume.h"
#include "recording/preview_handoff/preview_handoff.h"
#include "recording/provider_error.h"
#include "settings/settings_error.h"

namespace velmora::recording::commands {

using core::json::Json;
using velmora::bridge::CommandError;
using velmora::bridge::PublicErrorCode;

CommandResult<std::string> default_recording_name(AppStatePtr state) {
  auto current = state->settings.get();
  if (!current) {
    // A read fails only on an unusable store; its sentence is the settings' own.
    auto failure = velmora::settings::to_command_error(current.error());
    // The settings' message and recoverable flag are passed on, but the code is always internal.
    return std::unexpected(CommandError(PublicErrorCode::internal, failure.message, failure.recoverable));
  }
  const velmora::capture::session::LocalDateTime now = velmora::capture::session::local_now();
  std::string name;
  if (!current->default_save_directory) {
    name = velmora::capture::session::expand_pattern_stem(now, current->file_name_pattern, 1) + ".mp4";
  } else {
    auto path = velmora::capture::session::blocking::available_file_path(*current->default_save_directory,
                                                       current->file_name_pattern, now, "mp4");
    if (!path) return std::unexpected(velmora::capture::session::to_command_error(path.error()));
    name = path->string();
  }
  // A Linux path may hold arbitrary bytes, so the save folder can make the name invalid UTF-8; it
  // is refused here rather than returned as text.
  if (!core::unicode_text::is_valid_utf8(name))
    return std::unexpected(
        CommandError(PublicErrorCode::output_failed, "The configured recording filename is unavailable.", true));
  return name;
}

CommandResult<std::uint64_t> recording_available_bytes(AppStatePtr) {
  // Measures the volume of the temporary folder, not that of the default save folder.
  auto bytes = linux::blocking::available_bytes(linux::temporary_folder());
  if (!bytes)
    return std::unexpected(
        CommandError(PublicErrorCode::output_failed, "Recording disk space could not be checked.", true));
  return *bytes;
}

asio::awaitable<CommandResult<Json>> recording_input_devices(AppStatePtr state) {
  auto devices = co_await platform::linux::input_devices(state->helper.path());
  if (!devices) co_return std::unexpected(map_recording_error(devices.error()));
  co_return types::to_json(*devices);
}

asio::awaitable<CommandResult<Json>> sample_recording_system_audio(AppStatePtr state, std::string display_id) {
  // The lock is only tried, so a caller does not queue for it; it lives in the coroutine frame and
  // is therefore held across the helper call below.
  auto gate = preview_handoff::input_gate()->try_lock();
  if (!gate) co_return std::unexpected(preview_handoff::unavailable());
  if (auto provider = state->recording_provider.installed()) {
    auto status = provider->status();
    if (!status) co_return std::unexpected(map_recording_error(status.error()));
    // No status, or one in a settled phase, lets the sample go on; any other phase refuses it.
    if (*status && !types::is_settled((*status)->phase)) co_return std::unexpected(preview_handoff::unavailable());
  }
  auto level = co_await platform::linux::sample_system_audio(state->helper.path(), std::move(display_id));
  if (!level) co_return std::unexpected(map_recording_error(level.error()));
  co_return types::to_json(*level);
}

}  // namespace velmora::recording::commands
