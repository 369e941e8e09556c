/*
 * Sends bytes through a real pipe to the control line reader and checks what each call to next()
 * gives: a line, the end of the input, or an error. The table test writes from a second thread
 * while the main thread reads, so inputs larger than the pipe can pass. The stop test keeps the
 * write end open, which leaves the delegate's wake descriptor as the way out of the read. The last
 * test drives the delegate alone and checks which stop reason it holds.
 */
#include "recording/control_line_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <thread>
#include <variant>

#include "core/unique_fd.h"
#include "recording/stream_stop_delegate.h"
#include "support/test_pipe.h"

namespace velmora::native::recording {
namespace {

using testing::Pipe;

// A line, the end of the input, or an error.
using Read = std::variant<std::string, std::monostate, ControlReadError>;

// Flattens the nested result of next(): an outer failure is the error, an empty optional is the
// end. The error is checked first, because there is no optional to look into when the call failed.
Read read_one(ControlLineReader& reader) {
  auto next = reader.next();
  if (!next) return next.error();
  if (!*next) return std::monostate{};
  return **next;
}

TEST(ControlLineReader, SplitsLinesAndBoundsWhatIsPending) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<Read> reads;
  };
  const Case cases[] = {
      {"lines in order, then the end", "a\nbc\n\n", {"a", "bc", "", std::monostate{}}},
      {"a last line without a line feed", "a\nb", {"a", "b", std::monostate{}}},
      {"a line at the limit", std::string(65'536, 'x') + "\n", {std::string(65'536, 'x'), std::monostate{}}},
      {"one byte more, with its line feed", std::string(65'537, 'x') + "\n", {ControlReadError::lineTooLarge}},
      {"one byte more, without a line feed", std::string(65'537, 'x'), {ControlReadError::lineTooLarge}},
      {"a good line before an endless one", "a\n" + std::string(70'000, 'x'), {"a", ControlReadError::lineTooLarge}},
  };
  // The reader gives up before the writer is done with the longest inputs.
  std::signal(SIGPIPE, SIG_IGN);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pipe input;
    auto delegate = RecordingStreamStopDelegate::create();
    ASSERT_TRUE(delegate);
    // The writer may block on a full pipe until the reader drains it.
    std::thread writer([&] {
      // write() may take only a part, so the loop resumes at `done`. With SIGPIPE ignored, a
      // closed read end makes it return -1 and ends the loop.
      std::size_t done = 0;
      while (done < c.input.size()) {
        const ssize_t n = ::write(input.write_end.get(), c.input.data() + done, c.input.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      // Closing the write end gives the reader its end of input; without it a case that expects
      // std::monostate would wait for more bytes.
      input.write_end.reset();
    });
    ControlLineReader reader(input.read_end.get(), (*delegate)->wake_fd());
    std::vector<Read> reads;
    for (std::size_t i = 0; i < c.reads.size(); ++i) reads.push_back(read_one(reader));
    // Must come before join(): a writer blocked on a full pipe fails once the read end is gone,
    // and only then can its thread finish.
    input.read_end.reset();
    writer.join();
    EXPECT_EQ(reads, c.reads);
  }
}

TEST(ControlLineReader, AStopFromAnotherThreadEndsAWaitingRead) {
  Pipe input;
  auto delegate = RecordingStreamStopDelegate::create();
  ASSERT_TRUE(delegate);
  ControlLineReader reader(input.read_end.get(), (*delegate)->wake_fd());
  // The stop may land before the read or during it, and both must give the end. The second call
  // checks that stopping twice is harmless.
  std::thread stopper([&] {
    (*delegate)->stop_reading();
    (*delegate)->stop_reading();
  });
  EXPECT_EQ(read_one(reader), Read{std::monostate{}});
  stopper.join();
  EXPECT_FALSE((*delegate)->stopped_with_error());
}

TEST(RecordingStreamStopDelegate, KeepsTheFirstReasonTheStreamGave) {
  auto delegate = RecordingStreamStopDelegate::create();
  ASSERT_TRUE(delegate);
  EXPECT_EQ((*delegate)->stop_reason(), std::nullopt);
  (*delegate)->stream_did_stop_with_error(ScreenStreamStopReason::display_lost);
  (*delegate)->stream_did_stop_with_error(ScreenStreamStopReason::window_closed);
  EXPECT_TRUE((*delegate)->stopped_with_error());
  EXPECT_EQ((*delegate)->stop_reason(), ScreenStreamStopReason::display_lost);
}

}  // namespace
}  // namespace velmora::native::recording
