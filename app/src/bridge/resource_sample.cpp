/*
 * Samples this process's CPU and memory use by running ps as a child and parsing its two-word
 * output. record_current_process_resource() drives the steps: run_ps() collects the text,
 * parse_ps_output() turns it into numbers, and the result goes to the metric ring. Reading the
 * pipe and waiting for the exit share one deadline. A failure at any step yields no sample rather
 * than a partial one.
 */
#include "bridge/resource_sample.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "core/child_process.h"
#include "core/unicode_text.h"

namespace velmora::bridge {

namespace {

// In hundredths of a percent, so the cap is 1000 percent; larger readings are clamped, not
// refused.
constexpr std::uint64_t kMaxCpuHundredths = 100'000;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Runs of whitespace count as one separator, so column padding and the final newline produce no
// empty words.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_space(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !is_space(text[i])) ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

std::optional<double> decimal(std::string_view word) {
  double value = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value, std::chars_format::fixed);
  // The whole word must be consumed: "1.5%" and "1e5" both stop early and are refused.
  if (ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> unsigned_word(std::string_view word) {
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

using Clock = std::chrono::steady_clock;

int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Never negative, because poll() takes a negative timeout as waiting forever. At 0 it still
  // reports data that is already there.
  return left <= 0 ? 0 : static_cast<int>(left);
}

// Reads the pipe to its end, or until the deadline or the bound is passed.
// None unless the pipe closed in time.
std::optional<std::string> read_until_closed(int fd, Clock::time_point deadline) {
  std::string out;
  char buffer[512];
  for (;;) {
    pollfd entry{fd, POLLIN, 0};
    int ready = ::poll(&entry, 1, remaining_ms(deadline));
    // An interrupted wait starts again with the time recomputed, so signals cannot extend the
    // deadline.
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return out;
    out.append(buffer, static_cast<std::size_t>(n));
    // Checked after each read, so the text holds at most 256 + 512 bytes before it is given up.
    if (out.size() > kMaxPsOutputBytes) return std::nullopt;
  }
}

// A pidfd becomes readable when its process exits. This only observes the exit; the caller still
// has to reap the child.
bool wait_for_exit(int pidfd, Clock::time_point deadline) {
  for (;;) {
    pollfd entry{pidfd, POLLIN, 0};
    int ready = ::poll(&entry, 1, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0;
  }
}

}  // namespace

std::optional<ResourceSample> parse_ps_output(std::string_view output) {
  if (output.size() > kMaxPsOutputBytes || !core::unicode_text::is_valid_utf8(output)) return std::nullopt;
  auto parts = words(output);
  if (parts.size() != 2) return std::nullopt;
  auto cpu = decimal(parts[0]);
  auto rss_kb = unsigned_word(parts[1]);
  // from_chars also accepts "inf" and "nan", hence the finite check.
  if (!cpu || !std::isfinite(*cpu) || *cpu < 0 || !rss_kb) return std::nullopt;
  // std::round takes halves away from zero.
  double hundredths = std::round(*cpu * 100.0);
  ResourceSample sample;
  // Compared as a double before the cast, since converting a double outside the integer's range is
  // undefined. A reading of 12.3 gives 1230.
  sample.cpu_hundredths =
      hundredths >= static_cast<double>(kMaxCpuHundredths) ? kMaxCpuHundredths : static_cast<std::uint64_t>(hundredths);
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // Kilobytes to bytes, 2048 becoming 2097152; dividing the limit first detects overflow without
  // causing it, and such a size saturates.
  sample.rss_bytes = *rss_kb > kMax / 1024 ? kMax : *rss_kb * 1024;
  return sample;
}

namespace blocking {

std::optional<std::string> run_ps(const std::string& program, pid_t pid, std::chrono::milliseconds timeout) {
  namespace child = core::child_process;
  const auto deadline = Clock::now() + timeout;
  child::SpawnOptions options;
  options.stdin_mode = child::Stream::discard;
  options.stderr_mode = child::Stream::discard;
  auto started = child::spawn(child::Command{program, {"-o", "%cpu=,rss=", "-p", std::to_string(pid)}}, options);
  if (!started) return std::nullopt;
  auto output = read_until_closed(started->stdout_fd.get(), deadline);
  // A closed pipe does not prove that the child has exited, so the exit is awaited separately
  // before the reap below.
  if (!output || !wait_for_exit(started->process->pidfd(), deadline)) {
    started->process->kill();
    started->process->reap();
    return std::nullopt;
  }
  if (!started->process->reap().success()) return std::nullopt;
  return output;
}

bool record_current_process_resource(MetricsService& metrics, MetricOperation kind) {
  auto output = run_ps("/bin/ps", ::getpid(), kPsTimeout);
  if (!output) return false;
  auto sample = parse_ps_output(*output);
  if (!sample) return false;
  // The kind is tested only after sampling, so other kinds still run ps and return true.
  if (kind == MetricOperation::idle_resource_sample || kind == MetricOperation::recording_resource_sample) {
    metrics.push(MetricEvent{std::nullopt, std::nullopt, sample->cpu_hundredths, sample->rss_bytes, kind});
  }
  return true;
}

}  // namespace blocking

}  // namespace velmora::bridge
