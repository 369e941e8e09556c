// Black-box runs of `record`: what the built helper prints, exits with and
// writes to standard error when a recording cannot start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "core/base64.h"
#include "core/json.h"
#include "support/helper_process.h"
#include "support/wire_fixture.h"
#include "support/xvfb.h"

namespace velmora::native {
namespace {

using core::json::Json;
using testing::run_helper;

// The whole standard output is compared with this text, so key order and the closing newline
// count. It carries neither an event nor a session id and has schema version 1, while the failed
// events checked further down have version 2.
const std::string kDecodeFailure =
    R"({"error":{"code":"invalidRequest","message":"The recording request could not be decoded.","recoverable":true},"ok":false,"schemaVersion":1})"
    "\n";

// Each call parses the fixture again, so a test can change its copy without touching another's.
// The parse result is dereferenced unchecked: the fixture has to be valid JSON.
Json fixture_request() { return *core::json::parse_strict(testing::fixture_text("wire/recording/record-request.json")); }

// The option takes the request as base64 of its JSON text, so a changed request is written out
// first and then encoded.
std::string record_argument(const Json& request) { return core::base64::encode(*core::json::write(request)); }

// A file that cannot be opened gives an empty string, so a search for the diagnostic line then
// fails the test instead of throwing.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(RecordProcess, AnUndecodableRequestIsRejectedWithAnEnvelope) {
  Json vp9 = fixture_request();
  vp9["settings"]["codec"] = "vp9";
  // The first argument is sound base64 and JSON but has no fields; the second is a full request
  // with one codec value that is not accepted. Both must end in the same envelope.
  for (const std::string& argument : {core::base64::encode("{}"), record_argument(vp9)}) {
    SCOPED_TRACE(argument);
    // With no display to connect to, status 2 and this envelope also show that decoding comes
    // before any display work, whose failure gives status 1.
    auto run = run_helper({"record", "--request-json", argument}, {.env = {{"DISPLAY", ""}}});
    EXPECT_EQ(run.out, kDecodeFailure);
    EXPECT_EQ(run.status, 2);
  }
}

// One broken request and its expected report. `change` edits a copy of the valid request, and
// `session` is the id the event must echo. `stage` stays last because the cases that omit it rely
// on its default.
struct Failure {
  const char* name;
  std::function<void(Json&)> change;
  std::string session;
  std::string code;
  std::string message;
  std::string stage = "validate-target";
};

TEST(RecordProcess, AFailedStartPrintsOneFailedEventAndItsStage) {
  testing::Xvfb xvfb("1280x800x24");
  if (!xvfb.running()) GTEST_SKIP() << "Xvfb is not available";
  const std::vector<std::pair<std::string, std::string>> env = {{"DISPLAY", xvfb.display()}};

  auto list = run_helper({"list"}, {.env = env});
  ASSERT_EQ(list.status, 0) << list.out;
  const Json display = (*core::json::parse_strict(list.out))["data"]["displays"][0];
  const Json frame = display["framePoints"];
  // The region case asks for 1280.01 points, just over this width, so the test stops here if
  // points and pixels do not match one to one.
  ASSERT_EQ(frame["width"].get<double>(), 1280);

  Json base = fixture_request();
  // The id of the running display replaces the fixture's, so that only the case which overwrites
  // it again should end in displayNotFound.
  base["displayId"] = display["id"];
  const std::string s = base["sessionId"];
  const Failure cases[] = {
      {"frame rate 24", [](Json& j) { j["settings"]["frameRate"] = 24; }, s, "invalidRequest",
       "The recording frame rate must be 15, 30, or 60 FPS."},
      {"session id", [](Json& j) { j["sessionId"] = "x"; }, "x", "invalidRequest",
       "The recording session identifier is invalid."},
      {"unknown display", [](Json& j) { j["displayId"] = "nope"; }, s, "displayNotFound",
       "The selected display is no longer available."},
      {"window without its id", [](Json& j) { j["kind"] = "window"; }, s, "invalidRequest",
       "Window recording requires a selected window."},
      {"output directory", [](Json& j) { j["outputDirectory"] = j["outputDirectory"].get<std::string>() + "-x"; }, s,
       "invalidRequest", "The recording output directory is invalid."},
      {"region wider than the display",
       [](Json& j) { j["rectPoints"] = Json{{"x", 0}, {"y", 0}, {"width", 1280.01}, {"height", 100}}; }, s,
       "invalidRequest", "The recording region must stay within its display."},
      {"cursor scale", [](Json& j) { j["settings"]["presentation"]["cursorScale"] = 125; }, s, "invalidRequest",
       "Recording geometry must contain finite, positive dimensions."},
      // A valid request gets as far as its microphone, which no sound server
      // of this test has.
      {"a microphone that is not there", [](Json&) {}, s, "microphoneUnavailable",
       "The selected microphone is unavailable. Finalized screen recording segments were preserved.",
       "microphone-start"},
  };
  // The process id keeps test processes running side by side from sharing one error file.
  const std::string err_path = ::testing::TempDir() + "record-process-" + std::to_string(::getpid()) + ".err";
  for (const Failure& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from a fresh copy; otherwise the changes would pile up and an earlier
    // fault could hide the one under test.
    Json request = base;
    c.change(request);
    auto run = run_helper({"record", "--request-json", record_argument(request)}, {.env = env, .error_path = err_path});
    // Equality over the whole output proves that one event line is printed and nothing before or
    // after it.
    EXPECT_EQ(run.out, R"({"error":{"code":")" + c.code + R"(","message":")" + c.message +
                           R"(","recoverable":true},"event":"failed","schemaVersion":2,"sessionId":")" + c.session +
                           "\"}\n");
    EXPECT_EQ(run.status, 1);
    // A search leaves room for other diagnostics in the file, while the newline at the end pins
    // the full code.
    EXPECT_NE(read_file(err_path).find("velmora-native recording-failed stage=" + c.stage + " nativeCode=" + c.code +
                                       "\n"),
              std::string::npos)
        << read_file(err_path);
  }
  ::unlink(err_path.c_str());
}

// A reader that went away ends the session with a failed write: status 1 and
// the diagnostic line, never death by SIGPIPE.
TEST(RecordProcess, AClosedOutputGivesStatus1) {
  const std::string err_path = ::testing::TempDir() + "record-closed-" + std::to_string(::getpid()) + ".err";
  auto run = run_helper({"record", "--request-json", record_argument(fixture_request())},
                        {.env = {{"DISPLAY", ""}}, .error_path = err_path, .close_output = true});
  EXPECT_EQ(run.status, 1);
  // The text stops before nativeCode, so the check holds whichever code the line carries.
  EXPECT_NE(read_file(err_path).find("velmora-native recording-failed stage=shareable-content"), std::string::npos);
  ::unlink(err_path.c_str());
}

TEST(RecordProcess, WithoutADisplayTheListingFails) {
  const std::string err_path = ::testing::TempDir() + "record-nodisplay-" + std::to_string(::getpid()) + ".err";
  Json request = fixture_request();
  auto run = run_helper({"record", "--request-json", record_argument(request)},
                        {.env = {{"DISPLAY", ""}}, .error_path = err_path});
  const Json line = *core::json::parse_strict(run.out);
  // Only the event and the code are compared here, which leaves the wording of the message free to
  // change.
  EXPECT_EQ(line["event"], "failed");
  EXPECT_EQ(line["error"]["code"], "permissionDenied");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(read_file(err_path).find("velmora-native recording-failed stage=shareable-content nativeCode=permissionDenied\n"),
            std::string::npos);
  ::unlink(err_path.c_str());
}

}  // namespace
}  // namespace velmora::native
