/*
 * Checks how MetricsService stores events and condenses them into per-operation figures. Events
 * enter through record_export, record_duration or push; the tests read them back raw with events()
 * and aggregated with summary(). Each case builds its own service, because events accumulate and
 * would otherwise change the next case's counts and percentiles.
 */
#include "bridge/metrics_service.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmora::bridge {
namespace {

using namespace std::chrono_literals;
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

TEST(MetricsService, DurationsAndExportThroughput) {
  struct Case {
    std::chrono::nanoseconds duration;
    std::uint64_t media_ms;
    std::uint64_t duration_ms;
    std::uint64_t throughput;
  };
  // Durations are cut down to whole milliseconds, and throughput is media_ms * 1000 / duration_ms:
  // 5000 over 2 s gives 2500, while 1999999ns counts as 1 ms and gives 1000.
  const Case cases[] = {
      {2s, 5000, 2000, 2500},
      {1999999ns, 1, 1, 1000},
      {999999ns, 7, 0, 7000},  // under a millisecond divides by 1
      {4s, 0, 4000, 0},
      {1ms, kMax, 1, kMax},  // the product exceeds 64 bits: clamped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration.count());
    MetricsService metrics;
    metrics.record_export(c.duration, c.media_ms);
    metrics.record_duration(MetricOperation::editor_export, c.duration);
    auto events = metrics.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], (MetricEvent{c.duration_ms, c.throughput, std::nullopt, std::nullopt,
                                      MetricOperation::editor_export}));
    EXPECT_EQ(events[1], (MetricEvent{c.duration_ms, std::nullopt, std::nullopt, std::nullopt,
                                      MetricOperation::editor_export}));
    // Only the export with a render counts towards the median throughput.
    auto summary = metrics.summary();
    ASSERT_EQ(summary.operations.size(), 1u);
    EXPECT_EQ(summary.operations[0].count, 2u);
    EXPECT_EQ(summary.operations[0].median_throughput_milli, c.throughput);
  }
}

// The rank is the wanted fraction of n, rounded up. As the values are 1 to n, the rank is also the
// expected answer: for 21, 10.5 gives 11 and 19.95 gives 20.
TEST(MetricsService, NearestRankPercentiles) {
  struct Case {
    std::uint64_t n;
    std::uint64_t median;
    std::uint64_t p95;
  };
  // Values 1 ... n pushed in reverse, so the sort matters.
  const Case cases[] = {{1, 1, 1}, {2, 1, 2}, {20, 10, 19}, {21, 11, 20}, {512, 256, 487}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    MetricsService metrics;
    for (std::uint64_t v = c.n; v >= 1; --v) {
      metrics.push(MetricEvent{v, std::nullopt, v, v, MetricOperation::recording_stop});
    }
    auto summary = metrics.summary();
    ASSERT_EQ(summary.operations.size(), 1u);
    const auto& op = summary.operations[0];
    EXPECT_EQ(op.median_duration_ms, c.median);
    EXPECT_EQ(op.p95_duration_ms, c.p95);
    EXPECT_EQ(op.p95_cpu_hundredths, c.p95);
    EXPECT_EQ(op.p95_rss_bytes, c.p95);
    // No pushed event carries a throughput, so the median is absent rather than zero.
    EXPECT_EQ(op.median_throughput_milli, std::nullopt);
  }
}

}  // namespace
}  // namespace velmora::bridge
