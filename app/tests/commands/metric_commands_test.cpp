/*
 * Sends the metric commands through a BridgeHarness, then reads the state's metrics service to see
 * what was stored. A refused measurement shows up twice, as a fixed error reply and as a missing
 * event. Accepted events feed the diagnostic summary, while the maintenance report is a separate
 * value that stays null until it is set. The capacity test leaves the bridge out and pushes
 * straight into a MetricsService.
 */
#include "commands/metric_commands.h"

#include <gtest/gtest.h>

#include "bridge_harness.h"

namespace velmora::commands {
namespace {

using core::json::Json;
using testing::BridgeHarness;

const Json kDiagnosticsUnavailable =
    Json::parse(R"({"code":"diagnosticsUnavailable","message":"Privacy-safe diagnostics could not be exported.","recoverable":true})");

// Both ends of the range are accepted, 0 and 60000 ms. 60001 is refused and must store nothing, so
// two events remain after three calls.
TEST(MetricCommands, ScreenshotToEditorIsBounded) {
  BridgeHarness harness;
  auto state = harness.register_state();
  EXPECT_TRUE(harness.call("record_screenshot_to_editor", Json{{"durationMs", 0}}).reply.ok);
  EXPECT_TRUE(harness.call("record_screenshot_to_editor", Json{{"durationMs", 60000}}).reply.ok);
  auto refused = harness.call("record_screenshot_to_editor", Json{{"durationMs", 60001}});
  EXPECT_FALSE(refused.reply.ok);
  EXPECT_EQ(refused.reply.value, kDiagnosticsUnavailable);
  auto events = state->metrics.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1], (bridge::MetricEvent{60000, std::nullopt, std::nullopt, std::nullopt,
                                           bridge::MetricOperation::screenshot_to_editor}));
}

// Accepted durations run from 1000 to 3600000 ms inclusive, with at least one presented frame.
// Throughput is the presented share of the frames in thousandths: 30 presented and 10 dropped give
// 30 * 1000 / 40 = 750. A missing or null dropped count stores the event without a throughput,
// whereas a count of 0 gives 1000.
TEST(MetricCommands, EditorPlaybackChecksAndThroughput) {
  struct Case {
    Json args;
    bool recorded;
    std::optional<std::uint64_t> throughput;
  };
  // 600000 + 400000 frames pass, and one more dropped frame is refused. With the largest dropped
  // count, adding the 1 presented frame in 64 bits would wrap to 0, so a limit tested on the plain
  // sum would miss it.
  const Case cases[] = {
      {Json{{"durationMs", 999}, {"presentedFrames", 30}}, false, std::nullopt},
      {Json{{"durationMs", 3600001}, {"presentedFrames", 30}}, false, std::nullopt},
      {Json{{"durationMs", 1000}, {"presentedFrames", 30}}, true, std::nullopt},
      {Json{{"durationMs", 3600000}, {"presentedFrames", 30}, {"droppedFrames", nullptr}}, true, std::nullopt},
      {Json{{"durationMs", 1000}, {"presentedFrames", 0}}, false, std::nullopt},
      {Json{{"durationMs", 1000}, {"presentedFrames", 30}, {"droppedFrames", 10}}, true, 750},
      {Json{{"durationMs", 1000}, {"presentedFrames", 600000}, {"droppedFrames", 400000}}, true, 600},
      {Json{{"durationMs", 1000}, {"presentedFrames", 600000}, {"droppedFrames", 400001}}, false, std::nullopt},
      {Json{{"durationMs", 1000}, {"presentedFrames", 1}, {"droppedFrames", 18446744073709551615ull}}, false,
       std::nullopt},
      {Json{{"durationMs", 1000}, {"presentedFrames", 5}, {"droppedFrames", 0}}, true, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    BridgeHarness harness;
    auto state = harness.register_state();
    auto answer = harness.call("record_editor_playback", c.args);
    EXPECT_EQ(answer.reply.ok, c.recorded);
    auto events = state->metrics.events();
    if (!c.recorded) {
      EXPECT_EQ(answer.reply.value, kDiagnosticsUnavailable);
      EXPECT_TRUE(events.empty());
      continue;
    }
    EXPECT_EQ(answer.reply.value, Json(nullptr));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (bridge::MetricEvent{c.args["durationMs"].get<std::uint64_t>(), c.throughput, std::nullopt,
                                             std::nullopt, bridge::MetricOperation::editor_playback}));
  }
}

TEST(MetricCommands, SummaryAndMaintenanceReport) {
  BridgeHarness harness;
  auto state = harness.register_state();
  EXPECT_EQ(harness.call("maintenance_report").reply.value, Json(nullptr));
  state->maintenance_report.set(lifecycle::MaintenanceReport{1, 2, 3, 4});
  EXPECT_EQ(core::json::write(harness.call("maintenance_report").reply.value).value(),
            R"({"recovered":1,"quarantined":2,"missing":3,"removed":4})");

  // Of 10, 20 and 30 the median is the middle value and the 95th percentile the largest. These
  // events carry no throughput, CPU or memory figure, so those members are null rather than 0.
  for (std::uint64_t ms : {10, 20, 30}) harness.call("record_screenshot_to_editor", Json{{"durationMs", ms}});
  EXPECT_EQ(core::json::write(harness.call("diagnostic_summary").reply.value).value(),
            R"({"schemaVersion":1,"eventCapacity":512,"eventCount":3,"operations":[{"operation":"screenshotToEditor",)"
            R"("count":3,"medianDurationMs":20,"p95DurationMs":30,"medianThroughputMilli":null,)"
            R"("p95CpuHundredths":null,"p95RssBytes":null}]})");
}

// Event i has duration i, so the durations show which events survive. At a capacity of 512, 515
// pushes drop 0, 1 and 2, leaving 3 at the front and 514 at the back.
TEST(MetricCommands, RingDropsTheOldestAtCapacity) {
  bridge::MetricsService metrics;
  for (std::uint64_t i = 0; i < bridge::MetricsService::kCapacity + 3; ++i) {
    metrics.push(bridge::MetricEvent{i, std::nullopt, std::nullopt, std::nullopt, bridge::MetricOperation::editor_load});
  }
  auto events = metrics.events();
  ASSERT_EQ(events.size(), bridge::MetricsService::kCapacity);
  EXPECT_EQ(events.front().duration_ms, 3u);
  EXPECT_EQ(events.back().duration_ms, bridge::MetricsService::kCapacity + 2);
}

}  // namespace
}  // namespace velmora::commands
