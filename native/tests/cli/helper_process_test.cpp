// Black-box runs of the built helper: exact standard output and exit status.
#include <gtest/gtest.h>

#include <regex>

#include "support/helper_process.h"
#include "support/xvfb.h"

namespace velmora::native {
namespace {

using testing::run_helper;

// Puts the message into the JSON without escaping, so it suits only messages free of quotes,
// backslashes and control characters. The line feed at the end is part of the expected output.
std::string rejection(const std::string& message) {
  return R"({"error":{"code":"invalidArguments","message":")" + message +
         R"(","recoverable":true},"ok":false,"schemaVersion":1})" + "\n";
}

// Built during static initialisation, before main runs the tests, so the case tables can copy it
// freely.
const std::string kInvalid = rejection("Invalid native helper arguments.");

TEST(HelperProcess, RejectedCommandLinesAnswerOneLineAndStatus2) {
  struct Case {
    std::vector<std::string> arguments;
    std::string out;
  };
  // Covers an empty command line, a relative path, a command in the wrong case, a missing or
  // surplus argument, an unknown flag and a path with a parent step. Only the relative path and
  // the malformed request text have messages of their own; the rest share the general one.
  const Case cases[] = {
      {{}, kInvalid},
      {{"copy", "--path", "rel.png"}, rejection("Media paths must be absolute.")},
      {{"recognize-text", "--request-json", "a b="}, rejection("The capture request is not valid base64 data.")},
      {{"RECORD"}, kInvalid},
      {{"record"}, kInvalid},
      {{"capture-worker", "x"}, kInvalid},
      {{"list", "--foo"}, kInvalid},
      {{"translate-text", "x"}, kInvalid},
      {{"render-hdr", "--directory", "/a/../b"}, kInvalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    // Each case starts a new helper process, so no state carries over from one command line to the
    // next.
    auto run = run_helper(c.arguments);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.status, 2);
  }
}

// Same envelope as rejection, but with the code left open; the message is again inserted
// unescaped.
std::string failure(const std::string& code, const std::string& message) {
  return R"({"error":{"code":")" + code + R"(","message":")" + message + R"(","recoverable":true},"ok":false,"schemaVersion":1})" +
         "\n";
}

// Overrides the display and sound server of the machine running the tests, so that the permission
// replies are the same on a desktop and on a build server.
const std::vector<std::pair<std::string, std::string>> kNoDisplay = {{"DISPLAY", ""}, {"PULSE_SERVER", "unix:/nonexistent"}};

TEST(HelperProcess, RequestsAnsweredByTheRunner) {
  struct Case {
    std::vector<std::string> arguments;
    std::string input;
    std::string out;
    int status;
  };
  // These command lines pass the parser, and what differs is the answer from the command itself.
  // Status 2 marks a request that could not be used, but recover-recording reports its invalid
  // request with 1. Four zero bytes sent to translate-text are a complete header announcing a body
  // of length 0, which ends as an internal error. Asking for the interaction permission without a
  // display still succeeds with "denied", whereas asking for the microphone fails.
  const Case cases[] = {
      {{"capture", "--request-json", "e30="}, "", failure("invalidRequest", "The capture request could not be decoded."), 2},
      {{"recover-recording", "--request-json", "eA=="}, "",
       failure("invalidRequest", "The recording recovery request is invalid."), 1},
      {{"sample-recording-system-audio", "--request-json", "eyJkaXNwbGF5SWQiOiIifQ=="}, "",
       failure("invalidRequest", "The recording request could not be decoded."), 2},
      {{"translate-text"}, std::string(4, '\0'),
       failure("internalError", "The native helper encountered an unexpected error."), 1},
      {{"status"}, "", R"({"data":{"permission":"notDetermined"},"ok":true,"schemaVersion":1})" "\n", 0},
      {{"request-interaction-permission"}, "", R"({"data":{"permission":"denied"},"ok":true,"schemaVersion":1})" "\n", 0},
      {{"microphone-status"}, "", R"({"data":{"permission":"notDetermined"},"ok":true,"schemaVersion":1})" "\n", 0},
      {{"request-microphone-permission"}, "",
       failure("microphoneDenied", "Microphone access is required when microphone recording is enabled."), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    auto run = run_helper(c.arguments, {.input = c.input, .env = kNoDisplay});
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.status, c.status);
  }
}

TEST(HelperProcess, RecordingAvailableBytesIsABareNumber) {
  auto run = run_helper({"recording-available-bytes"});
  // Free space differs between machines and runs, so the number is matched by pattern. regex_match
  // must cover the whole output, which also rules out quotes around the number or a second line.
  EXPECT_TRUE(std::regex_match(run.out, std::regex(R"(\{"data":[0-9]+,"ok":true,"schemaVersion":1\}\n)"))) << run.out;
  EXPECT_EQ(run.status, 0);
}

TEST(HelperProcess, CaptureWorkerStreams) {
  // The worker's greeting, with schemaVersion ahead of ready, unlike the alphabetical key order of
  // the command replies.
  const std::string ready = "{\"schemaVersion\":1,\"ready\":true}\n";
  // Guards the literal itself: 32 characters of JSON and one line feed. An edit to the text stops
  // the test here before any worker is started.
  ASSERT_EQ(ready.size(), 33u);
  struct Case {
    const char* name;
    std::string input;
    int status;
  };
  // The long line is 24 * 1024 + 1 = 24,577 bytes with no line feed, so the worker has to give up
  // on length and cannot wait for the end of the line. The last case is a well-formed envelope
  // whose bare list is refused here, although NativeCli itself answers that command.
  const Case cases[] = {
      {"input closed at once", "", 0},
      {"an empty line", "\n", 2},
      {"a line past the limit without a line feed", std::string(24'577, ' '), 2},
      {"list without its flag",
       R"({"schemaVersion":1,"requestId":"0f8fad5b-d9cb-469f-a165-70867728950e","arguments":["list"]})" "\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = run_helper({"capture-worker"}, {.input = c.input});
    // The greeting is the entire output in all cases, even for bad input: the worker adds no error
    // reply, and only the exit status tells the cases apart.
    EXPECT_EQ(run.out, ready);
    EXPECT_EQ(run.status, c.status);
  }
}

TEST(HelperProcess, WithAReachableDisplay) {
  // Must outlive both helper runs below, as they connect to this server; it is therefore a local
  // of the whole test.
  testing::Xvfb xvfb;
  if (!xvfb.running()) GTEST_SKIP() << "Xvfb is not available";
  const std::vector<std::pair<std::string, std::string>> env = {{"DISPLAY", xvfb.display()}};
  // The same command answers "notDetermined" under kNoDisplay, so this shows that the reply
  // follows the display.
  auto status = run_helper({"status"}, {.env = env});
  EXPECT_EQ(status.out, R"({"data":{"permission":"granted"},"ok":true,"schemaVersion":1})" "\n");
  EXPECT_EQ(status.status, 0);
  // translate-text now runs under GTK on the main thread and answers the same.
  auto translate = run_helper({"translate-text"}, {.input = std::string(4, '\0'), .env = env});
  EXPECT_EQ(translate.out, failure("internalError", "The native helper encountered an unexpected error."));
  EXPECT_EQ(translate.status, 1);
}

}  // namespace
}  // namespace velmora::native
