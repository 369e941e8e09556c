/*
 * Checks how the bytes a helper writes to standard error become separate, masked and rate-limited
 * lines. Two tests feed a relay by hand and collect its lines in a vector, the rate test with
 * made-up times so that it never sleeps. The other two start real sh children: one is read through
 * the capture worker's frame reader, the other runs as a bounded one-shot command whose log output
 * is caught by redirecting this process's standard error.
 */
#include "platform/linux/helper_stderr.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "fake_helper.h"
#include "platform/linux/capture_worker.h"
#include "platform/linux/one_shot_run.h"

namespace velmora::platform::linux {
namespace {

using namespace std::chrono_literals;
using Line = HelperStderr::Line;
using testing::ScratchDir;
using testing::run_to_end;

// A relay whose lines are kept rather than logged.
struct Kept {
  std::vector<Line> lines;
  // The relay's callback holds a pointer to this object, so the Kept must outlive the relay and
  // must not be moved meanwhile.
  HelperStderr relay(HelperStderr::Limits limits = {}) {
    return HelperStderr(42, limits, [this](const Line& line) { lines.push_back(line); });
  }
};

Line text(std::string value, bool truncated = false) { return Line{std::move(value), truncated, 0}; }
// A report of lost lines carries no text, only the count. Lines with text have a count of 0.
Line dropped(std::size_t count) { return Line{{}, false, count}; }

TEST(HelperStderr, LinesAreJoinedCutAndMasked) {
  struct Case {
    const char* name;
    std::size_t line_bytes;
    // Chunks may split a line anywhere, so the relay has to carry an unfinished line from one feed
    // to the next.
    std::vector<std::string> chunks;
    std::vector<Line> lines;
  };
  const Case cases[] = {
      {"a line across chunks", 64, {"velmora-native por", "tal-failed error=3\nnext", " one\n"},
       {text("velmora-native portal-failed error=3"), text("next one")}},
      {"a last line without its line feed", 64, {"first\nlast"}, {text("first"), text("last")}},
      {"empty lines and carriage returns", 64, {"\n\r\n\r\nwindows\r\n"}, {text("windows")}},
      {"control bytes and a terminal escape", 64, {std::string("a\tb\x1b[2Jc\x7f\0d\n", 12)}, {text("a?b?[2Jc??d")}},
      {"a line longer than the cap", 8, {std::string(10, 'x') + "\n", "short\n"},
       {text(std::string(8, 'x'), true), text("short")}},
      {"a long line over many chunks keeps no more", 8, {std::string(5, 'y'), std::string(5000, 'y'), "\n"},
       {text(std::string(8, 'y'), true)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Kept kept;
    {
      // The limit of 100 lines is far above what a case sends, so only joining, cutting and
      // masking are at work. The inner scope matters: destroying the relay is what delivers a last
      // line without a line feed, so the comparison has to come after it.
      HelperStderr relay = kept.relay({.line_bytes = c.line_bytes, .lines_per_window = 100, .window = 1s});
      for (const auto& chunk : c.chunks) relay.feed(chunk);
    }
    EXPECT_EQ(kept.lines, c.lines);
  }
}

TEST(HelperStderr, LinesBeyondTheRateAreCountedAndReported) {
  Kept kept;
  const auto start = HelperStderr::Clock::time_point{} + 1h;
  HelperStderr relay = kept.relay({.line_bytes = 64, .lines_per_window = 2, .window = 1s});
  // Two lines fill the window, so "three" and "four" are only counted. "five" at 900 ms still
  // falls in that window and makes the count 3.
  relay.feed("one\ntwo\nthree\nfour\n", start);
  relay.feed("five\n", start + 900ms);
  EXPECT_EQ(kept.lines, (std::vector<Line>{text("one"), text("two")}));
  // The next window reports what the last one dropped before its own lines.
  relay.feed("six\n", start + 1s);
  EXPECT_EQ(kept.lines, (std::vector<Line>{text("one"), text("two"), dropped(3), text("six")}));
  // "six" already used one of the two places in the window that began at 1 s, and the drop report
  // used none. "seven" takes the second, and "eight" and "nine" are counted.
  relay.feed("seven\neight\nnine\n", start + 1500ms);
  // Finishing reports the two dropped lines at once, although the window would last until 2 s.
  relay.finish(start + 1600ms);
  EXPECT_EQ(kept.lines, (std::vector<Line>{text("one"), text("two"), dropped(3), text("six"), text("seven"),
                                           dropped(2)}));
}

TEST(HelperStderr, TheCaptureWorkersStandardErrorReachesTheRelay) {
  ScratchDir dir;
  asio::io_context io;
  // The short sleep lets the diagnostic arrive ahead of the reply, and the longer one keeps the
  // child alive after it.
  auto child = core::child_process::spawn_streaming(
      io.get_executor(),
      {"/bin/sh", {"-c", "echo 'velmora-native screen-grab-failed call=get_image' >&2; sleep 0.1; "
                         "printf 'reply\\n'; sleep 1"}});
  ASSERT_TRUE(child);
  Kept kept;
  HelperStderr relay = kept.relay();
  // The frame comes back without its line feed and without any of the standard error text.
  EXPECT_EQ(run_to_end(io, capture_worker::read_frame(child->events, relay)), std::string("reply"));
  EXPECT_EQ(kept.lines, (std::vector<Line>{text("velmora-native screen-grab-failed call=get_image")}));
}

// This process's standard error, into a file while it lives.
class StandardErrorCapture {
 public:
  explicit StandardErrorCapture(const std::filesystem::path& file) : file_(file) {
    // Keeps a second descriptor for the real standard error, since the dup2 below replaces
    // descriptor 2 for everything in this process that writes to it.
    saved_ = ::dup(STDERR_FILENO);
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~StandardErrorCapture() { restore(); }
  // Ends the capture before reading, so anything written later goes to the real standard error and
  // is not in the result.
  std::string text() {
    restore();
    std::ifstream in(file_);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

 private:
  void restore() {
    // A value of -1 means already restored, so the destructor does nothing after text() and no
    // descriptor is closed twice.
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  std::filesystem::path file_;
  int saved_ = -1;
};

TEST(HelperStderr, AOneShotRunsDiagnosticsReachTheLogAlsoWhenItIsKilled) {
  ScratchDir dir;
  // Writes its diagnostic, then never answers: the run's time-out kills it.
  auto helper = dir.script("velmora-native",
                           "echo 'velmora-native portal-screenshot-failed error=3 detail=\"no answer\"' >&2; "
                           "printf 'x\\033]0;title\\007\\n' >&2; exec sleep 30");
  asio::io_context io;
  auto slot = ProcessSlot::create();
  auto reservation = slot->begin(std::nullopt);
  ASSERT_TRUE(reservation);
  std::string log;
  {
    StandardErrorCapture capture(dir.path() / "stderr");
    // The 1 s limit is far shorter than the script's sleep, so the run can only end by the
    // time-out.
    auto outcome = run_to_end(io, run_bounded_command_with_timeout({helper, {}}, 1s, *reservation));
    log = capture.text();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, CaptureProviderError::Kind::timed_out);
  }
  // A line with spaces is logged in quotes, with its own quotes escaped.
  EXPECT_NE(log.find(" line=\"velmora-native portal-screenshot-failed error=3 detail=\\\"no answer\\\"\"\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("velmora helper-stderr pid="), std::string::npos) << log;
  // This line has no spaces and stays unquoted. Its escape and bell bytes each became a question
  // mark, so the title sequence can't act on a terminal showing the log.
  EXPECT_NE(log.find(" line=x?]0;title?\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace velmora::platform::linux
