/*
 * Checks the timings that pages report and pushes accepted ones into the metrics held by the
 * application state, from which the summary and the exported diagnostics are then read. A refused
 * value leaves the metrics untouched. The maintenance report is only passed through from the
 * state.
 */
#include "commands/metric_commands.h"

#include "lifecycle/metrics/diagnostics_export.h"

namespace velmora::commands {

namespace {

// Pages report these from timers; values outside the bounds are measurement
// faults and would distort the medians, so they are refused rather than clamped.
constexpr std::uint64_t kMaxScreenshotToEditorMs = 60'000;
constexpr std::uint64_t kMinPlaybackMs = 1'000;
constexpr std::uint64_t kMaxPlaybackMs = 3'600'000;
constexpr std::uint64_t kMaxPlaybackFrames = 1'000'000;

// The one error for refused timings, a wrong window and a failed export, so a page cannot tell
// these apart.
CommandError diagnostics_unavailable() {
  return CommandError(PublicErrorCode::diagnostics_unavailable, "Privacy-safe diagnostics could not be exported.", true);
}

}  // namespace

CommandResult<void> record_screenshot_to_editor(AppStatePtr state, std::uint64_t duration_ms) {
  if (duration_ms > kMaxScreenshotToEditorMs) return std::unexpected(diagnostics_unavailable());
  state->metrics.push(MetricEvent{.duration_ms = duration_ms,
                                         .throughput_milli = std::nullopt,
                                         .cpu_hundredths = std::nullopt,
                                         .rss_bytes = std::nullopt,
                                         .operation = MetricOperation::screenshot_to_editor});
  return {};
}

CommandResult<void> record_editor_playback(AppStatePtr state, std::uint64_t duration_ms,
                                           std::uint64_t presented_frames,
                                           std::optional<std::uint64_t> dropped_frames) {
  if (duration_ms < kMinPlaybackMs || duration_ms > kMaxPlaybackMs) return std::unexpected(diagnostics_unavailable());
  // Also guarantees that `total` below is at least 1, so the division cannot be by zero.
  if (presented_frames == 0) return std::unexpected(diagnostics_unavailable());
  std::uint64_t dropped = dropped_frames.value_or(0);
  std::uint64_t total = 0;
  // The overflow test comes first, because a wrapped sum could look small enough to pass. The
  // limit covers presented and dropped frames together, which also keeps presented_frames * 1000
  // within range.
  if (__builtin_add_overflow(presented_frames, dropped, &total) || total > kMaxPlaybackFrames) {
    return std::unexpected(diagnostics_unavailable());
  }
  std::optional<std::uint64_t> throughput;
  // Share of presented frames in thousandths, rounded down: 1425 presented and 75 dropped give
  // 1425000 / 1500 = 950. Without a dropped count the field stays empty, as assuming none would
  // report a perfect 1000.
  if (dropped_frames) throughput = presented_frames * 1000 / total;
  state->metrics.push(MetricEvent{.duration_ms = duration_ms,
                                         .throughput_milli = throughput,
                                         .cpu_hundredths = std::nullopt,
                                         .rss_bytes = std::nullopt,
                                         .operation = MetricOperation::editor_playback});
  return {};
}

CommandResult<void> export_diagnostics(AppStatePtr state, CallingWindow caller, std::filesystem::path destination) {
  // The file replaces whatever regular .json file is named, so only the window
  // that offers the export may ask for it.
  if (caller.label != "settings") return std::unexpected(diagnostics_unavailable());
  if (!lifecycle::metrics::blocking::export_diagnostics(state->metrics.summary(), destination)) {
    return std::unexpected(diagnostics_unavailable());
  }
  return {};
}

CommandResult<DiagnosticsSummary> diagnostic_summary(AppStatePtr state) { return state->metrics.summary(); }

CommandResult<std::optional<state::MaintenanceReport>> maintenance_report(AppStatePtr state) {
  return state->maintenance_report.get();
}

}  // namespace velmora::commands
