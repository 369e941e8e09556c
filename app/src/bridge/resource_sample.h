#pragma once
// The process's CPU and memory use, read from procps' `ps` and recorded as a
// resource event of the metric ring.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/metrics_service.h"

namespace velmora::bridge {

struct ResourceSample {
  std::uint64_t cpu_hundredths = 0;  // 0 ... 100,000
  std::uint64_t rss_bytes = 0;

  bool operator==(const ResourceSample&) const = default;
};

inline constexpr std::size_t kMaxPsOutputBytes = 256;
inline constexpr std::chrono::milliseconds kPsTimeout{2000};

// The output of `ps -o %cpu=,rss=`: exactly two words, a finite non-negative
// CPU percent and the resident size in kilobytes. Anything else is none.
std::optional<ResourceSample> parse_ps_output(std::string_view output);

namespace blocking {

// Runs `program -o %cpu=,rss= -p <pid>` and answers its standard output when it
// exits with status 0 within `timeout` and prints at most 256 bytes. A child
// still running at the deadline is killed and reaped, and the sample is lost:
// a wedged `ps` must not hold the caller's thread.
std::optional<std::string> run_ps(const std::string& program, pid_t pid, std::chrono::milliseconds timeout);

// Reads one sample of this process with /bin/ps and, for the two resource
// kinds, pushes it; any other kind records nothing. True when a sample was
// read. Blocks for up to two seconds: never on the GTK main thread.
bool record_current_process_resource(MetricsService& metrics, MetricOperation kind);

}  // namespace blocking

}  // namespace velmora::bridge
