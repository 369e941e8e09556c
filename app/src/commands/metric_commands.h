#pragma once
// The diagnostics commands the bridge serves from the metric ring and the
// maintenance report of AppState.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "bridge/command.h"
#include "commands/app_state.h"

namespace velmora::commands {

using namespace bridge;

CommandResult<void> record_screenshot_to_editor(AppStatePtr state, std::uint64_t duration_ms);
CommandResult<void> record_editor_playback(AppStatePtr state, std::uint64_t duration_ms,
                                           std::uint64_t presented_frames,
                                           std::optional<std::uint64_t> dropped_frames);
CommandResult<DiagnosticsSummary> diagnostic_summary(AppStatePtr state);
// Blocking: offloaded by the bridge.
CommandResult<void> export_diagnostics(AppStatePtr state, CallingWindow caller, std::filesystem::path destination);
CommandResult<std::optional<lifecycle::MaintenanceReport>> maintenance_report(AppStatePtr state);

}  // namespace velmora::commands
