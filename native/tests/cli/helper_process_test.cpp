// Black-box runs of the built helper: exact standard output and exit status.
#include <gtest/gtest.h>

#include "support/helper_process.h"

namespace velmora::native {
namespace {

using testing::run_helper;

std::string rejection(const std::string& message) {
  return R"({"error":{"code":"invalidArguments","message":")" + message +
         R"(","recoverable":true},"ok":false,"schemaVersion":1})" + "\n";
}

const std::string kInvalid = rejection("Invalid native helper arguments.");

TEST(HelperProcess, RejectedCommandLinesAnswerOneLineAndStatus2) {
  struct Case {
    std::vector<std::string> arguments;
    std::string out;
  };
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
    auto run = run_helper(c.arguments);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.status, 2);
  }
}

}  // namespace
}  // namespace velmora::native
