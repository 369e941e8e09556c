/*
 * Keeps the latest metric events in a bounded ring and condenses them into percentiles per
 * operation. The record methods turn nanosecond durations into whole milliseconds and hand an
 * event to push, which logs the duration and stores the event. summary works from the copy that
 * events takes under the mutex, and the to_json methods shape its result for output, with null for
 * a figure that has no samples.
 */
#include "bridge/metrics_service.h"

#include <algorithm>
#include <limits>

#include "core/log.h"

namespace velmora::bridge {

using core::json::Json;

std::string_view word(MetricOperation operation) {
  switch (operation) {
    case MetricOperation::cold_start_to_tray: return "coldStartToTray";
    case MetricOperation::shortcut_to_overlay: return "shortcutToOverlay";
    case MetricOperation::capture_context_discovery: return "captureContextDiscovery";
    case MetricOperation::screenshot_capture: return "screenshotCapture";
    case MetricOperation::frozen_capture_preparation: return "frozenCapturePreparation";
    case MetricOperation::frozen_capture_crop: return "frozenCaptureCrop";
    case MetricOperation::screenshot_to_editor: return "screenshotToEditor";
    case MetricOperation::recording_start: return "recordingStart";
    case MetricOperation::recording_stop: return "recordingStop";
    case MetricOperation::editor_load: return "editorLoad";
    case MetricOperation::editor_save: return "editorSave";
    case MetricOperation::editor_export: return "editorExport";
    case MetricOperation::editor_playback: return "editorPlayback";
    case MetricOperation::idle_resource_sample: return "idleResourceSample";
    case MetricOperation::recording_resource_sample: return "recordingResourceSample";
  }
  // Reached only by a value outside the enumerators; without a default label a compiler can warn
  // when a new one lacks its word.
  return "coldStartToTray";
}

namespace {

Json optional_number(const std::optional<std::uint64_t>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// Nearest-rank percentile over the values that are present.
std::optional<std::uint64_t> percentile(std::vector<std::uint64_t> values, unsigned percent) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  // Rounds the rank up: four values at 50 give (200 + 99) / 100 = 2, the second smallest, so an
  // even count takes the lower middle value instead of an average. Ten values at 95 give rank 10,
  // the largest.
  std::size_t rank = (values.size() * percent + 99) / 100;
  return values[std::max<std::size_t>(rank, 1) - 1];
}

}  // namespace

Json OperationSummary::to_json() const {
  Json out = Json::object();
  out["operation"] = std::string(word(operation));
  out["count"] = count;
  out["medianDurationMs"] = optional_number(median_duration_ms);
  out["p95DurationMs"] = optional_number(p95_duration_ms);
  out["medianThroughputMilli"] = optional_number(median_throughput_milli);
  out["p95CpuHundredths"] = optional_number(p95_cpu_hundredths);
  out["p95RssBytes"] = optional_number(p95_rss_bytes);
  return out;
}

Json DiagnosticsSummary::to_json() const {
  Json out = Json::object();
  out["schemaVersion"] = 1;
  out["eventCapacity"] = event_capacity;
  out["eventCount"] = event_count;
  Json list = Json::array();
  for (const auto& operation : operations) list.push_back(operation.to_json());
  out["operations"] = std::move(list);
  return out;
}

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Truncates to whole milliseconds, so 1,999,999 ns gives 1; zero and negative durations give 0,
// which keeps the unsigned cast from wrapping.
unsigned __int128 whole_ms(std::chrono::nanoseconds duration) {
  auto count = duration.count();
  if (count <= 0) return 0;
  return static_cast<unsigned __int128>(count) / 1'000'000;
}

std::uint64_t clamp64(unsigned __int128 value) { return value > kMax ? kMax : static_cast<std::uint64_t>(value); }

}  // namespace

std::uint64_t duration_ms(std::chrono::nanoseconds duration) { return clamp64(whole_ms(duration)); }

void MetricsService::push(MetricEvent event) {
  // Durations also go to the log, so a speed check of the running app reads the
  // figure the app itself takes instead of timing it from outside.
  if (event.duration_ms)
    core::log::line("metric", {{"operation", std::string(word(event.operation))},
                               {"durationMs", std::to_string(*event.duration_ms)}});
  // Taken after the log call so that other threads do not wait on logging; removing before adding
  // keeps the ring at kCapacity events or fewer, with the oldest going first.
  std::lock_guard lock(mutex_);
  while (ring_.size() >= kCapacity) ring_.pop_front();
  ring_.push_back(std::move(event));
}

void MetricsService::record_duration(MetricOperation operation, std::chrono::nanoseconds duration) {
  push(MetricEvent{duration_ms(duration), std::nullopt, std::nullopt, std::nullopt, operation});
}

void MetricsService::record_export(std::chrono::nanoseconds duration, std::uint64_t media_duration_ms) {
  unsigned __int128 ms = whole_ms(duration);
  // Media milliseconds per 1000 ms of work: 60,000 ms of media exported in 20,000 ms gives 3000,
  // three times real time. The 128-bit product cannot overflow, and an export under one
  // millisecond divides by 1 instead of 0.
  unsigned __int128 throughput = static_cast<unsigned __int128>(media_duration_ms) * 1000 / (ms == 0 ? 1 : ms);
  push(MetricEvent{clamp64(ms), clamp64(throughput), std::nullopt, std::nullopt, MetricOperation::editor_export});
}

std::vector<MetricEvent> MetricsService::events() const {
  std::lock_guard lock(mutex_);
  return {ring_.begin(), ring_.end()};
}

DiagnosticsSummary MetricsService::summary() const {
  // The copy gives every operation the same set of events and leaves the sorting outside the lock.
  auto held = events();
  DiagnosticsSummary out;
  out.event_capacity = kCapacity;
  out.event_count = held.size();
  for (std::size_t index = 0; index < kMetricOperationCount; ++index) {
    // Relies on the enumerators running from zero without gaps; the output follows their order.
    auto operation = static_cast<MetricOperation>(index);
    std::vector<std::uint64_t> durations, throughputs, cpu, rss;
    std::uint64_t count = 0;
    for (const auto& event : held) {
      if (event.operation != operation) continue;
      ++count;
      if (event.duration_ms) durations.push_back(*event.duration_ms);
      if (event.throughput_milli) throughputs.push_back(*event.throughput_milli);
      if (event.cpu_hundredths) cpu.push_back(*event.cpu_hundredths);
      if (event.rss_bytes) rss.push_back(*event.rss_bytes);
    }
    // Operations without events are left out; count covers each event, also one without a
    // duration, so a percentile may rest on fewer samples.
    if (count == 0) continue;
    out.operations.push_back(OperationSummary{
        .operation = operation,
        .count = count,
        .median_duration_ms = percentile(durations, 50),
        .p95_duration_ms = percentile(durations, 95),
        .median_throughput_milli = percentile(throughputs, 50),
        .p95_cpu_hundredths = percentile(cpu, 95),
        .p95_rss_bytes = percentile(rss, 95),
    });
  }
  return out;
}

}  // namespace velmora::bridge
