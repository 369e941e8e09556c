/*
 * Tests the steps from running ps to storing a metric: run_ps starts an executable and returns its
 * text, parse_ps_output turns such text into CPU hundredths and resident bytes, and
 * record_current_process_resource adds a sample of the running process to a MetricsService. Small
 * shell scripts take the place of ps where exact output or a certain failure is needed; the last
 * test needs the real one.
 */
#include "bridge/resource_sample.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>

namespace velmora::bridge {
namespace {

namespace fs = std::filesystem;

TEST(ResourceSample, ParsesPsOutput) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::string output;
    std::optional<ResourceSample> sample;
  };
  // The CPU figure becomes hundredths, rounded to nearest (0.005 gives 1, 0.004 gives 0) and
  // capped at 100,000; the size is multiplied by 1024. 18014398509481983 is the largest size whose
  // product fits 64 bits: one more is clamped to kMax, but a number that itself exceeds 64 bits is
  // refused. The last text has valid numbers and is refused for its 257 characters.
  const Case cases[] = {
      {"  12.5 20480\n", ResourceSample{1250, 20'971'520}},
      {"0.005 1", ResourceSample{1, 1024}},
      {"0.004 1", ResourceSample{0, 1024}},
      {"-0.0 0", ResourceSample{0, 0}},
      {"2000 10", ResourceSample{100'000, 10'240}},
      {"1.0 18014398509481983", ResourceSample{100, 18014398509481983ull * 1024}},
      {"1.0 18014398509481984", ResourceSample{100, kMax}},
      {"1.0 18446744073709551615", ResourceSample{100, kMax}},
      {"1.0 18446744073709551616", std::nullopt},
      {"1.0 2 3", std::nullopt},
      {"1.0", std::nullopt},
      {"", std::nullopt},
      {"abc 10", std::nullopt},
      {"-1.5 10", std::nullopt},
      {"inf 10", std::nullopt},
      {"nan 10", std::nullopt},
      {"1.0 -10", std::nullopt},
      {"1.0 10kB", std::nullopt},
      {"1.0 \xff", std::nullopt},
      {std::string(251, ' ') + "1.0 10", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(parse_ps_output(c.output), c.sample);
  }
}

struct Script {
  explicit Script(const std::string& body) {
    std::string pattern = (fs::temp_directory_path() / "velmora-ps-XXXXXX").string();
    // mkstemp fills in the X's in place, so pattern holds the real file name afterwards.
    int fd = ::mkstemp(pattern.data());
    ::close(fd);
    path = pattern;
    // The temporary stream is closed when this statement ends; Linux refuses to execute a file
    // that is still open for writing.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
  }
  ~Script() { fs::remove(path); }
  std::string path;
};

TEST(ResourceSample, RunsPsAndDropsFailures) {
  // A run that must end by itself gets a deadline no busy machine misses; only
  // the one that must be cut off gets a short one.
  constexpr auto kAmple = std::chrono::seconds(30);
  struct Case {
    std::string body;
    std::optional<std::string> output;
    std::chrono::milliseconds deadline = kAmple;
  };
  // Output comes back unparsed, newline included. An exit status of 1, 300 bytes of output or
  // death by a signal each drop it, even if the text looks valid. With exec, sleep takes over the
  // shell's own process, so killing that process also closes the pipe.
  const Case cases[] = {
      {"echo \"$1 $2 $3 $4\"", "-o %cpu=,rss= -p 4242\n"},
      {"echo ' 3.0 100'; exit 1", std::nullopt},
      {"head -c 300 /dev/zero | tr '\\0' x", std::nullopt},
      {"kill -9 $$", std::nullopt},
      // Holds its output pipe open past the deadline: killed, reaped, dropped.
      {"echo '1.0 1'; exec sleep 30", std::nullopt, std::chrono::milliseconds(300)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    Script script(c.body);
    EXPECT_EQ(blocking::run_ps(script.path, 4242, c.deadline), c.output);
  }
  EXPECT_EQ(blocking::run_ps("/nonexistent/ps", 4242, std::chrono::milliseconds(300)), std::nullopt);
}

TEST(ResourceSample, RecordsOnlyResourceKinds) {
  if (!fs::exists("/bin/ps")) GTEST_SKIP() << "procps is not installed";
  MetricsService metrics;
  // True does not mean that an event was stored: a kind that takes no resource sample also returns
  // it.
  EXPECT_TRUE(blocking::record_current_process_resource(metrics, MetricOperation::editor_load));
  EXPECT_TRUE(metrics.events().empty());
  EXPECT_TRUE(blocking::record_current_process_resource(metrics, MetricOperation::idle_resource_sample));
  auto events = metrics.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].operation, MetricOperation::idle_resource_sample);
  EXPECT_FALSE(events[0].duration_ms);
  ASSERT_TRUE(events[0].rss_bytes);
  EXPECT_GT(*events[0].rss_bytes, 0u);
  EXPECT_TRUE(events[0].cpu_hundredths);
}

}  // namespace
}  // namespace velmora::bridge
