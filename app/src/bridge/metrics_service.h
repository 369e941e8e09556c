#pragma once
// A bounded ring of privacy-safe metric events: durations, throughput and
// resource samples, never content. The summary is what diagnostics show and
// export.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace velmora::bridge {

enum class MetricOperation {
  cold_start_to_tray,
  shortcut_to_overlay,
  capture_context_discovery,
  screenshot_capture,
  frozen_capture_preparation,
  frozen_capture_crop,
  screenshot_to_editor,
  recording_start,
  recording_stop,
  editor_load,
  editor_save,
  editor_export,
  editor_playback,
  idle_resource_sample,
  recording_resource_sample,
};

inline constexpr std::size_t kMetricOperationCount = 15;

std::string_view word(MetricOperation operation);

// Whole milliseconds of a monotonic duration, the largest 64-bit value when it
// does not fit; a negative duration counts as 0.
std::uint64_t duration_ms(std::chrono::nanoseconds duration);

struct MetricEvent {
  std::optional<std::uint64_t> duration_ms;
  std::optional<std::uint64_t> throughput_milli;  // thousandths
  std::optional<std::uint64_t> cpu_hundredths;
  std::optional<std::uint64_t> rss_bytes;
  MetricOperation operation;

  bool operator==(const MetricEvent&) const = default;
};

struct OperationSummary {
  MetricOperation operation;
  std::uint64_t count = 0;
  std::optional<std::uint64_t> median_duration_ms;
  std::optional<std::uint64_t> p95_duration_ms;
  std::optional<std::uint64_t> median_throughput_milli;
  std::optional<std::uint64_t> p95_cpu_hundredths;
  std::optional<std::uint64_t> p95_rss_bytes;

  core::json::Json to_json() const;
};

struct DiagnosticsSummary {
  std::uint64_t event_capacity = 0;
  std::uint64_t event_count = 0;
  std::vector<OperationSummary> operations;  // operations with events, in enum order

  core::json::Json to_json() const;
};

class MetricsService {
 public:
  static constexpr std::size_t kCapacity = 512;

  // Appends one event, dropping the oldest when the ring is full.
  void push(MetricEvent event);
  // An event carrying only its duration in whole milliseconds.
  void record_duration(MetricOperation operation, std::chrono::nanoseconds duration);
  // An editor export: its wall-clock time and the media time it rendered per
  // wall-clock time, in thousandths.
  void record_export(std::chrono::nanoseconds duration, std::uint64_t media_duration_ms);
  DiagnosticsSummary summary() const;
  std::vector<MetricEvent> events() const;

 private:
  mutable std::mutex mutex_;
  std::deque<MetricEvent> ring_;  // guarded by mutex_; oldest first
};

}  // namespace velmora::bridge
