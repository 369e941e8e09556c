// The recovery request and reply samples the main application writes and
// reads (tests/fixtures/wire/recording), read here as the helper reads and
// writes them.

#include <gtest/gtest.h>

#include "core/json.h"
#include "protocol/native_envelope.h"
#include "recording/recording_recovery_payload.h"
#include "recording/recording_recovery_request.h"
#include "support/wire_fixture.h"

namespace velmora::native::recording {
namespace {

TEST(RecordingRecoveryWire, TheSampleRequestIsReadAndWrittenBackUnchanged) {
  const std::string text = testing::fixture_text("wire/recording/recovery-request.json");
  auto request = core::json::read_document<RecordingRecoveryRequestDTO>(text);
  // Stops the test when the sample can't be read, since the lines below dereference the result.
  ASSERT_TRUE(request);
  EXPECT_TRUE(request->validated());
  // Compared byte for byte, so the member order and spacing of the sample count as well as its
  // values.
  EXPECT_EQ(request->to_json().dump(), text);
}

TEST(RecordingRecoveryWire, TheSampleReplyIsWhatTheHelperWrites) {
  const std::string text = testing::fixture_text("wire/recording/recovery-envelope.json");
  const auto sample = core::json::parse_strict(text).value();
  const auto& data = sample["data"];
  RecordingRecoveryPayload payload;
  // value() throws when a part can't be read, which fails the test at that part instead of
  // comparing a half-filled payload.
  payload.clock = CaptureSessionClock::from_json(data["clock"], "clock").value();
  for (const auto& t : data["tracks"]) payload.tracks.push_back(CaptureTrackPayload::from_json(t, "track").value());
  for (const auto& d : data["deliverables"])
    payload.deliverables.push_back(CaptureDeliverablePayload::from_json(d, "deliverable").value());
  // Only the sample's data is read in; the rest of the envelope has to come from success_execution
  // and still match the whole text.
  EXPECT_EQ(protocol::success_execution(payload.to_json()).reply, text);
}

}  // namespace
}  // namespace velmora::native::recording
