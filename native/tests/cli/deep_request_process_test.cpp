// Black-box runs of the built helper with requests nested far past the JSON
// reader's limit: every way a request arrives answers one failure envelope, the
// same one a request that is no JSON at all gets, with the same status.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/base64.h"
#include "support/helper_process.h"

namespace velmora::native {
namespace {

namespace fs = std::filesystem;
using testing::run_helper;

const std::vector<std::pair<std::string, std::string>> kNoDisplay = {{"DISPLAY", ""},
                                                                    {"PULSE_SERVER", "unix:/nonexistent"}};

// An object whose first member nests `depth` arrays and which has a member
// after it: adding that member once copied the deep one, recursively.
std::string deep_request(std::size_t depth) {
  return R"({"deep":)" + std::string(depth, '[') + std::string(depth, ']') + R"(,"after":1})";
}

std::string base64(std::string_view bytes) { return core::base64::encode(bytes); }

// A lone argument is at most 128 KiB on Linux, so a request on the command line
// nests at most about 48,000 deep this way.
const std::string kDeepArgument = base64(deep_request(45'000));
const std::string kNotJson = base64("x");

TEST(DeepRequestProcess, CommandLineRequestsAnswerLikeTextThatIsNoJson) {
  const char* commands[] = {"recognize-text", "recognize-qr",        "sample-recording-system-audio",
                            "prepare-capture", "capture",            "record",
                            "recover-recording", "inspect-edit-source", "audio-waveform",
                            "export-edit",     "export-gif",         "thumbnail"};
  ASSERT_LT(kDeepArgument.size(), 131'072u);
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    auto plain = run_helper({command, "--request-json", kNotJson}, {.env = kNoDisplay});
    auto deep = run_helper({command, "--request-json", kDeepArgument}, {.env = kNoDisplay});
    ASSERT_NE(plain.status, -1);
    EXPECT_EQ(deep.out, plain.out);
    EXPECT_EQ(deep.status, plain.status);
    EXPECT_NE(deep.status, 0);
  }
}

// The length-framed standard input of translate-text and the request files of
// the edit family carry far larger texts: 100,000 levels.
TEST(DeepRequestProcess, FramedAndFileRequestsAnswerLikeTextThatIsNoJson) {
  const std::string deep = deep_request(100'000);
  auto frame = [](const std::string& body) {
    const auto n = static_cast<std::uint32_t>(body.size());
    std::string out{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    return out + body;
  };
  auto plain = run_helper({"translate-text"}, {.input = frame("x"), .env = kNoDisplay});
  auto nested = run_helper({"translate-text"}, {.input = frame(deep), .env = kNoDisplay});
  EXPECT_EQ(nested.out, plain.out);
  EXPECT_EQ(nested.status, plain.status);
  EXPECT_NE(nested.status, 0);

  // <folder>/<session>/exports/.velmora-edit-request-<id>.json, as the editor writes it.
  const fs::path root = fs::path(::testing::TempDir()) / ("deep-request-" + std::to_string(::getpid()));
  const fs::path exports = root / "2f1e0e6a-7d4b-4c39-9a51-3c8a3b5e0d11" / "exports";
  fs::create_directories(exports);
  const fs::path file = exports / ".velmora-edit-request-6b0d5c1e-2a43-4f7e-8d0a-9e1f2c3b4a5d.json";
  auto write = [&](const std::string& body) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << body;
  };
  const std::vector<std::vector<std::string>> commands = {
      {"export-edit", "--request-file", file.string()},
      {"prepare-narration", "--request-file", file.string()},
      {"transcribe-captions", "--request-file", file.string(), "--language", "en-US", "--audio", "microphone"},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command[0]);
    write("x");
    auto text = run_helper(command, {.env = kNoDisplay});
    write(deep);
    auto nested_file = run_helper(command, {.env = kNoDisplay});
    ASSERT_NE(text.status, -1);
    EXPECT_EQ(nested_file.out, text.out);
    EXPECT_EQ(nested_file.status, text.status);
    EXPECT_NE(nested_file.status, 0);
  }
  fs::remove_all(root);
}

TEST(DeepRequestProcess, CaptureWorkerEndsOnADeepLineAndRelaysADeepCommandRequest) {
  const std::string ready = "{\"schemaVersion\":1,\"ready\":true}\n";
  // The line itself: refused as any undecodable line is, with status 2.
  auto line = run_helper({"capture-worker"}, {.input = deep_request(12'000) + "\n", .env = kNoDisplay});
  EXPECT_EQ(line.out, ready);
  EXPECT_EQ(line.status, 2);

  // A well-formed line whose prepare-capture request is deep: the command's
  // failure is relayed and the worker reads on, ending cleanly at the end of
  // its input.
  const std::string deep_text = base64(deep_request(6'000));
  ASSERT_LE(deep_text.size(), 16'384u);
  const std::string request = R"({"schemaVersion":1,"requestId":"0f8fad5b-d9cb-469f-a165-70867728950e",)"
                              R"("arguments":["prepare-capture","--request-json",")" +
                              deep_text + "\"]}\n";
  auto relayed = run_helper({"capture-worker"}, {.input = request + request, .env = kNoDisplay});
  ASSERT_EQ(relayed.status, 0) << relayed.out;
  ASSERT_TRUE(relayed.out.starts_with(ready));
  const std::string replies = relayed.out.substr(ready.size());
  const std::size_t first_end = replies.find('\n');
  ASSERT_NE(first_end, std::string::npos);
  const std::string first = replies.substr(0, first_end + 1);
  EXPECT_NE(first.find(R"("ok":false)"), std::string::npos) << first;
  EXPECT_NE(first.find(R"("requestId":"0f8fad5b-d9cb-469f-a165-70867728950e")"), std::string::npos) << first;
  EXPECT_EQ(replies, first + first);
}

}  // namespace
}  // namespace velmora::native
