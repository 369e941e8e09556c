#include "recording/recording_service.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "core/unique_fd.h"
#include "support/test_pipe.h"

namespace velmora::native::recording {
namespace {

constexpr const char* kSession = "0f8fad5b-d9cb-469f-a165-70867728950e";

// Returns whatever the test stored in answer, so no real screen is read. The answer has to be set
// before run().
struct Listing final : screenshot::ScreenContentSource {
  protocol::NativeResult<screenshot::ScreenListing> answer;
  protocol::NativeResult<screenshot::ScreenListing> read() const override { return answer; }
};

using testing::Pipe;

// The rectangle fits inside the display from one_display(), so a row fails because of its own
// change or its listing.
RecordingRequestDTO request() {
  RecordingRequestDTO r;
  r.session_id = kSession;
  r.display_id = "1";
  r.rect_points = {0, 0, 320, 200};
  r.output_directory = std::string("/tmp/rec/") + kSession;
  return r;
}

// Lists no windows, so any window id, such as "9", is reported as not found.
screenshot::ScreenListing one_display() {
  screenshot::ScreenListing l;
  l.displays = {models::DisplayInfo{"1", {0, 0, 1280, 800}, 1, {1280, 800}, true}};
  return l;
}

// Builds the exact line, with keys in alphabetical order and a newline at the end. The arguments
// are inserted without escaping, so they must not contain quotes or backslashes.
std::string failed_line(std::string_view session, std::string_view code, std::string_view message,
                        bool recoverable = true) {
  return R"({"error":{"code":")" + std::string(code) + R"(","message":")" + std::string(message) +
         R"(","recoverable":)" + (recoverable ? "true" : "false") + R"(},"event":"failed","schemaVersion":2,"sessionId":")" +
         std::string(session) + "\"}\n";
}

std::string stage_line(std::string_view stage, std::string_view code) {
  return "velmora-native recording-failed stage=" + std::string(stage) + " nativeCode=" + std::string(code) + "\n";
}

protocol::NativeFailure service_error(protocol::NativeErrorCode code, const char* message, bool recoverable) {
  return protocol::NativeServiceError{code, message, recoverable};
}

TEST(RecordingSession, ReportsOneFailureWithItsStage) {
  using Code = protocol::NativeErrorCode;
  struct Case {
    const char* name;
    std::function<void(RecordingRequestDTO&)> change;
    protocol::NativeResult<screenshot::ScreenListing> listing;
    std::string out;
    std::string err;
  };
  const auto keep = [](RecordingRequestDTO&) {};
  // The stage tells a refused listing (shareable-content) from a request that doesn't fit the
  // listing (validate-target). A service error keeps its code, message and recoverable flag. Any
  // other error becomes recordingFailed with a general message, and its own text, "xcb" here,
  // appears in neither output. An invalid session id is still echoed, so the caller can match the
  // event to its request.
  const Case cases[] = {
      {"frame rate 24", [](auto& r) { r.settings.frame_rate = 24; }, one_display(),
       failed_line(kSession, "invalidRequest", "The recording frame rate must be 15, 30, or 60 FPS."),
       stage_line("validate-target", "invalidRequest")},
      {"the session id as received", [](auto& r) { r.session_id = "x"; }, one_display(),
       failed_line("x", "invalidRequest", "The recording session identifier is invalid."),
       stage_line("validate-target", "invalidRequest")},
      {"a display that went away", [](auto& r) { r.display_id = "nope"; }, one_display(),
       failed_line(kSession, "displayNotFound", "The selected display is no longer available."),
       stage_line("validate-target", "displayNotFound")},
      {"a window that went away",
       [](auto& r) { r.kind = models::CaptureKind::window; r.window_id = "9"; }, one_display(),
       failed_line(kSession, "windowNotFound", "The selected window is no longer available."),
       stage_line("validate-target", "windowNotFound")},
      {"a refused listing keeps its error", keep,
       std::unexpected(service_error(Code::permissionDenied,
                                     "Screen Recording permission is required to capture the display.", true)),
       failed_line(kSession, "permissionDenied", "Screen Recording permission is required to capture the display."),
       stage_line("shareable-content", "permissionDenied")},
      {"an unrecoverable error stays unrecoverable", keep,
       std::unexpected(service_error(Code::contentUnavailable, "gone", false)),
       failed_line(kSession, "contentUnavailable", "gone", false), stage_line("shareable-content", "contentUnavailable")},
      {"any other error is a failed recording", keep,
       std::unexpected(protocol::NativeFailure{protocol::UnexpectedError{"xcb"}}),
       failed_line(kSession, "recordingFailed", "The screen recording could not be completed."),
       stage_line("shareable-content", "recordingFailed")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto listing = std::make_shared<Listing>();
    listing->answer = c.listing;
    // The service and the writer get plain descriptors from these pipes, so the pipes are declared
    // first and outlive both.
    Pipe out, err;
    NativeRecordingService service(screenshot::ContentService(listing), {}, err.write_end.get());
    RecordingEventWriter events(out.write_end.get());
    RecordingRequestDTO r = request();
    c.change(r);
    EXPECT_EQ(service.run(r, -1, events), 1);
    // The whole output is compared, so a second event or an earlier one would fail the row.
    EXPECT_EQ(out.drain(), c.out);
    EXPECT_EQ(err.drain(), c.err);
  }
}

TEST(RecordingSession, AClosedOutputStillEndsWithStatus1AndTheDiagnostic) {
  // Writing to a pipe without a reader raises SIGPIPE, which by default would end the test
  // process. Once ignored, the write fails with an error instead. The setting applies to the whole
  // process.
  std::signal(SIGPIPE, SIG_IGN);
  auto listing = std::make_shared<Listing>();
  listing->answer = one_display();
  Pipe out, err;
  // Closed before the run, so the failed event can't be delivered.
  out.read_end.reset();
  NativeRecordingService service(screenshot::ContentService(listing), {}, err.write_end.get());
  RecordingEventWriter events(out.write_end.get());
  RecordingRequestDTO r = request();
  r.settings.frame_rate = 24;
  EXPECT_EQ(service.run(r, -1, events), 1);
  // The diagnostic must still name the original failure, not the write that failed after it.
  EXPECT_EQ(err.drain(), stage_line("validate-target", "invalidRequest"));
}

TEST(RecordingFailureStage, WordsAreLowerCaseHyphenatedAndDistinct) {
  std::set<std::string_view> seen;
  for (std::string_view w : kRecordingFailureStageWords) {
    SCOPED_TRACE(w);
    // insert() reports false in second for a word already in the set, which catches duplicates.
    EXPECT_TRUE(seen.insert(w).second);
    EXPECT_EQ(w.find_first_not_of("abcdefghijklmnopqrstuvwxyz-"), std::string_view::npos);
    EXPECT_NE(w.front(), '-');
    EXPECT_NE(w.back(), '-');
  }
  // The loop wouldn't notice two words that had changed places, so these samples tie stages to
  // their words.
  EXPECT_EQ(word(RecordingFailureStage::unexpectedStreamStop), "unexpected-stream-stop");
  EXPECT_EQ(word(RecordingFailureStage::cancel), "cancel");
}

}  // namespace
}  // namespace velmora::native::recording
