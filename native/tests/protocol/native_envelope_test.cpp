/*
 * Checks the JSON reply and exit status built for a native call. Successes wrap a payload in data,
 * failures wrap a code, message and recoverable flag in error, and a payload JSON cannot hold is
 * replaced by a fixed reply. Replies are compared as whole strings, so key order and number
 * formatting count too.
 */
#include "protocol/native_envelope.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmora::native::protocol {
namespace {

using core::json::Json;

TEST(NativeEnvelope, SuccessCarriesDataSortedAndNoError) {
  Json data = Json::object();
  data["widthPixels"] = 10;
  data["path"] = "/tmp/a b/shot.png";
  data["scaleFactor"] = 2.0;
  // Keys come out sorted whatever the insertion order, and 2.0 is written as 2.
  EXPECT_EQ(success_execution(data),
            (NativeExecution{R"({"data":{"path":"/tmp/a b/shot.png","scaleFactor":2,"widthPixels":10},"ok":true,"schemaVersion":1})",
                             0}));
  Json op = Json::object();
  op["completed"] = true;
  EXPECT_EQ(success_execution(op).reply, R"({"data":{"completed":true},"ok":true,"schemaVersion":1})");
}

TEST(NativeEnvelope, BareNumberPayload) {
  EXPECT_EQ(success_execution(Json(std::uint64_t{18446744073709551615u})).reply,
            R"({"data":18446744073709551615,"ok":true,"schemaVersion":1})");
}

TEST(NativeEnvelope, FailureKeepsSlashesAndEscapesOnlyWhatJsonNeeds) {
  NativeExecution e = failure_execution(
      NativeErrorPayload{NativeErrorCode::outputFailed, "Could not write /tmp/\"x\"\n.", false}, 1);
  // The raw string holds backslash escapes for the quotes and newline, while the slashes stay
  // bare.
  EXPECT_EQ(e, (NativeExecution{R"({"error":{"code":"outputFailed","message":"Could not write /tmp/\"x\"\n.",)"
                                R"("recoverable":false},"ok":false,"schemaVersion":1})",
                                1}));
}

TEST(NativeEnvelope, UnwritablePayloadGivesTheFixedFallback) {
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    Json data = Json::object();
    data["nested"] = Json::array({1, bad});
    NativeExecution e = success_execution(data);
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.reply.size(), 136u);
    // Unlike the sorted replies, this one starts with schemaVersion, and nothing of the payload
    // survives.
    EXPECT_EQ(e.reply,
              R"({"schemaVersion":1,"ok":false,"error":{"code":"internalError","message":"The native response could not be encoded.","recoverable":true}})");
  }
}

}  // namespace
}  // namespace velmora::native::protocol
