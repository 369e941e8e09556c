/*
 * Runs ScrollCaptureStore through the life of a scroll session: it is begun, frame identifiers are
 * leased and then settled or released, and the session is finally taken. The table test passes
 * scripted Step values to run, which turns the store's differing result types into one string to
 * compare with the step's expectation. The remaining tests cover what a script cannot express: how
 * many settled identifiers are remembered, when a frame counts as outstanding, what survives claim
 * and put_back, and how calls answer once the lock is broken.
 */
#include "capture/scrolling/store.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora::capture::scrolling {
namespace {

constexpr const char* kScroll = "scroll-1";
constexpr const char* kSource = "source-1";

// The flag decides whether the session starts with kSource as its original. Without it the
// optional is empty, and leases answer live from the first frame on.
ScrollCaptureSession session_of(std::string id, bool with_source) {
  return new_session(std::move(id), "capture-owner", {}, {}, with_source ? std::optional<std::string>(kSource) : std::nullopt,
                     1, {}, std::nullopt);
}

// One step of a scripted run and what it must answer: "" for plain success,
// "original" or "live" for a lease, otherwise the error message.
struct Step {
  // For begin, frame carries the identifier of the new session rather than of a frame. take and
  // take_other ignore it, so scripts pass an empty string there.
  enum Op { lease, settle_yes, settle_no, release, take, begin, take_other } op;
  std::string frame;
  std::string expect;
};

std::string run(ScrollCaptureStore& store, const Step& step) {
  // Success becomes the empty string whatever value the outcome holds, so settle, release, take
  // and begin can share one comparison.
  auto message = [](const auto& outcome) { return outcome ? std::string() : outcome.error().message; };
  switch (step.op) {
    case Step::lease: {
      // A lease has two layers: the outer result is an error or a value, and that value is itself
      // optional. A filled inner value must equal kSource to read as "original"; an empty one
      // reads as "live".
      auto leased = store.lease_frame(kScroll, step.frame);
      if (!leased) return leased.error().message;
      return *leased ? (**leased == kSource ? "original" : "wrong source") : "live";
    }
    case Step::settle_yes: return message(store.settle(kScroll, step.frame, true));
    case Step::settle_no: return message(store.settle(kScroll, step.frame, false));
    case Step::release: return message(store.release_frame_lease(kScroll, step.frame));
    case Step::take: return message(store.take(kScroll));
    case Step::take_other: return message(store.take("scroll-other"));
    case Step::begin: return message(store.begin(session_of(step.frame, false)));
  }
  return "unreachable";
}

struct Case {
  const char* name;
  bool with_source;
  std::vector<Step> steps;
};

TEST(ScrollCaptureStore, FrameLeaseProtocol) {
  const std::string busy(messages::kStillProcessing);
  const std::string gone(messages::kNotActive);
  // In the first script f1 gets the original, its rejection offers the original to f2, and f2's
  // acceptance turns f3 and f4 live. In the last one f1 is still leased when take ends the
  // session. A session with the same id then leases f2, and the late settle of f1 succeeds without
  // clearing f2, so f3 is still refused as busy.
  const Case cases[] = {
      {"a rejected original is offered again, an accepted one never",
       true,
       {{Step::lease, "f1", "original"},
        {Step::settle_no, "f1", ""},
        {Step::lease, "f2", "original"},
        {Step::settle_yes, "f2", ""},
        {Step::lease, "f3", "live"},
        {Step::settle_yes, "f3", ""},
        {Step::lease, "f4", "live"}}},
      {"without a source every frame is live", false, {{Step::lease, "f1", "live"}, {Step::settle_no, "f1", ""}, {Step::lease, "f2", "live"}}},
      {"one frame in flight", false, {{Step::lease, "f1", "live"}, {Step::lease, "f2", busy}, {Step::settle_yes, "f1", ""}, {Step::lease, "f2", "live"}}},
      {"the original in flight", true, {{Step::lease, "f1", "original"}, {Step::lease, "f2", busy}}},
      {"a released original is available again",
       true,
       {{Step::lease, "f1", "original"}, {Step::release, "f1", ""}, {Step::lease, "f2", "original"}}},
      {"a released identifier can be leased again", false, {{Step::lease, "f1", "live"}, {Step::release, "f1", ""}, {Step::lease, "f1", "live"}}},
      {"a settled identifier is in use",
       false,
       {{Step::lease, "f1", "live"}, {Step::settle_yes, "f1", ""}, {Step::lease, "f1", std::string(messages::kFrameInUse)}}},
      {"settling twice succeeds", false, {{Step::lease, "f1", "live"}, {Step::settle_yes, "f1", ""}, {Step::settle_no, "f1", ""}, {Step::lease, "f2", "live"}}},
      {"an unknown frame was not issued", false, {{Step::settle_yes, "nope", std::string(messages::kNotIssued)}}},
      {"a frame in flight at take settles later",
       false,
       {{Step::lease, "f1", "live"}, {Step::take, "", ""}, {Step::settle_yes, "f1", ""}, {Step::lease, "f2", gone}}},
      {"take of another id leaves the session",
       false,
       {{Step::take_other, "", gone}, {Step::lease, "f1", "live"}}},
      {"begin while active keeps the active session",
       false,
       {{Step::begin, "scroll-2", std::string(messages::kAnotherActive)}, {Step::lease, "f1", "live"}}},
      {"a late settle of an ended session's frame leaves the new frame in flight",
       false,
       {{Step::lease, "f1", "live"}, {Step::take, "", ""}, {Step::begin, kScroll, ""}, {Step::lease, "f2", "live"}, {Step::settle_yes, "f1", ""},
        {Step::lease, "f3", busy}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new store per case keeps leases and settled identifiers from leaking into the next script.
    ScrollCaptureStore store;
    ASSERT_TRUE(store.begin(session_of(kScroll, c.with_source)));
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(run(store, c.steps[i]), c.steps[i].expect);
    }
  }
}

TEST(ScrollCaptureStore, ASettledIdentifierIsForgottenAfterSixtyFourMore) {
  ScrollCaptureStore store;
  ASSERT_TRUE(store.begin(session_of(kScroll, false)));
  // Each cycle settles what it leased, because a second lease is refused while a frame is in
  // flight. A failed ASSERT returns from this lambda, not from the test.
  auto cycle = [&](const std::string& frame) {
    auto leased = store.lease_frame(kScroll, frame);
    ASSERT_TRUE(leased) << leased.error().message;
    ASSERT_TRUE(store.settle(kScroll, frame, true));
  };
  cycle("first");
  // With "first" and these 63, 64 identifiers have been settled, and "first" is still among those
  // remembered.
  for (int i = 0; i < 63; ++i) cycle("frame-" + std::to_string(i));
  // The refusal must not leave a frame in flight, or the lease in the next cycle would be answered
  // as busy.
  EXPECT_EQ(store.lease_frame(kScroll, "first").error().message, messages::kFrameInUse);
  // The 65th settled identifier pushes out the oldest, so "first" can be leased again below.
  cycle("frame-63");
  EXPECT_TRUE(store.lease_frame(kScroll, "first"));
  auto remembered = store.lock([](ScrollCaptureState& state) { return state.settled_frames.size(); });
  EXPECT_EQ(*remembered, kSettledFrameMemory);
}

// A frame is outstanding when both the session id and the frame id match the current lease. Taking
// the session ends that, even though f1 was never settled.
TEST(ScrollCaptureStore, OutstandingOnlyForTheActiveSessionsUnsettledFrame) {
  ScrollCaptureStore store;
  ASSERT_TRUE(store.begin(session_of(kScroll, false)));
  ASSERT_TRUE(store.lease_frame(kScroll, "f1"));
  EXPECT_TRUE(store.frame_is_outstanding(kScroll, "f1"));
  EXPECT_FALSE(store.frame_is_outstanding("scroll-other", "f1"));
  EXPECT_FALSE(store.frame_is_outstanding(kScroll, "f2"));
  ASSERT_TRUE(store.take(kScroll));
  EXPECT_FALSE(store.frame_is_outstanding(kScroll, "f1"));
}

TEST(ScrollCaptureStore, AClaimedSessionGoesBackUnchangedUnlessItsFrameWasSettled) {
  ScrollCaptureStore store;
  ASSERT_TRUE(store.begin(session_of(kScroll, true)));
  ASSERT_TRUE(store.lease_frame(kScroll, "f1"));
  auto claimed = store.claim(kScroll);
  ASSERT_TRUE(claimed);
  // The session has left the store with the first claim, so a second claim finds nothing to hand
  // out.
  EXPECT_FALSE(store.claim(kScroll));
  ASSERT_TRUE(store.put_back(*claimed));
  // The lease travels with the claimed session: f1 was not settled meanwhile, so it is in flight
  // again after put_back.
  EXPECT_TRUE(store.frame_is_outstanding(kScroll, "f1"));

  claimed = store.claim(kScroll);
  // The store accepts the settle although the session is out. After put_back f1 no longer blocks,
  // which is why f2 can be leased.
  ASSERT_TRUE(store.settle(kScroll, "f1", true));  // settled while no session was installed
  ASSERT_TRUE(store.put_back(*claimed));
  // The original was never confirmed for the reinstalled session, so it is due again.
  EXPECT_EQ(store.lease_frame(kScroll, "f2").value(), std::optional<std::string>(kSource));
}

TEST(ScrollCaptureStore, ABrokenLockRefusesEverything) {
  ScrollCaptureStore store;
  ASSERT_TRUE(store.begin(session_of(kScroll, false)));
  store.break_for_testing();
  const std::string lock(messages::kLock);
  // With a working lock this would be refused because another session is active. The lock message
  // shows that the lock is checked first.
  EXPECT_EQ(store.begin(session_of("x", false)).error().message, lock);
  EXPECT_EQ(store.take(kScroll).error().message, lock);
  EXPECT_EQ(store.session(kScroll).error().message, lock);
  EXPECT_EQ(store.lease_frame(kScroll, "f").error().message, lock);
  EXPECT_EQ(store.release_frame_lease(kScroll, "f").error().message, lock);
  EXPECT_EQ(store.settle(kScroll, "f", true).error().message, lock);
  // This call and active_id have no way to carry an error, so a broken lock reads as not
  // outstanding and as no active session.
  EXPECT_FALSE(store.frame_is_outstanding(kScroll, "f"));
  EXPECT_EQ(store.active_id(), std::nullopt);
  EXPECT_EQ(store.take(kScroll).error().code, bridge::PublicErrorCode::capture_unavailable);
}

}  // namespace
}  // namespace velmora::capture::scrolling
