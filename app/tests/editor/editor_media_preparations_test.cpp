/*
 * Checks the registry that limits how many media preparation jobs run at once, each under a
 * session and operation key. Registering gives out a Registration that occupies the key until it
 * is destroyed and carries the job's cancel signal. A cancel that arrives before its job is
 * remembered for a while and refuses that key. The clock is passed in, so expiry is tested by
 * moving a time point instead of waiting.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "editor/commands/media_preparations.h"

namespace velmora::editor::commands {
namespace {

using namespace std::chrono_literals;

// A registry whose clock the test moves by hand.
struct Fixture {
  // The registry's clock reads this member through the captured `this`, so a Fixture has to stay
  // where it was built. A copy would go on reading the first one's time.
  std::chrono::steady_clock::time_point now{};
  MediaPreparations registry{[this] { return now; }};
};

PreparationKey key(int n) { return {"session", "operation-" + std::to_string(n)}; }

const CommandError kRefused(velmora::bridge::PublicErrorCode::invalid_target,
                            "The recording is not a valid video editing source.", true);

TEST(EditorMediaPreparations, AtMostFourJobsAndEachKeyOnce) {
  Fixture f;
  std::vector<Registration> running;
  // The Registrations have to be kept, since destroying one ends its job and gives back the slot.
  for (int n = 0; n < 4; ++n) running.push_back(std::move(*f.registry.register_job(key(n))));
  auto fifth = f.registry.register_job(key(4));
  ASSERT_FALSE(fifth.has_value());
  EXPECT_EQ(fifth.error(), kRefused);

  running.pop_back();  // the job of key 3 ends
  // Three jobs are running now, so there is room, and the refusal can only come from the key.
  EXPECT_FALSE(f.registry.register_job(key(0)).has_value()) << "a running key registers twice";
  EXPECT_TRUE(f.registry.register_job(key(4)).has_value());
  // The registration above was a temporary, so key 4 is free again.
  EXPECT_TRUE(f.registry.register_job(key(4)).has_value());
}

TEST(EditorMediaPreparations, CancelReachesTheRunningJobOnce) {
  Fixture f;
  auto job = f.registry.register_job(key(1));
  ASSERT_TRUE(job.has_value());
  EXPECT_FALSE(job->signal()->cancelled());
  EXPECT_TRUE(f.registry.cancel(key(1)).has_value());
  EXPECT_TRUE(job->signal()->cancelled());
  EXPECT_TRUE(f.registry.cancel(key(1)).has_value());
  // Two cancels of the same key leave one remembered entry, not two.
  EXPECT_EQ(f.registry.early_cancel_count(), 1u);
}

TEST(EditorMediaPreparations, EarlyCancelRefusesTheKeyForSixtySeconds) {
  Fixture f;
  EXPECT_TRUE(f.registry.cancel(key(1)).has_value());
  f.now += 59s;
  auto early = f.registry.register_job(key(1));
  ASSERT_FALSE(early.has_value());
  EXPECT_EQ(early.error(), kRefused);
  EXPECT_TRUE(f.registry.register_job(key(2)).has_value()) << "other keys are not affected";
  // This makes exactly 60 s. The entry no longer counts at that moment, and it is gone from the
  // registry after the call below.
  f.now += 1s;
  EXPECT_TRUE(f.registry.register_job(key(1)).has_value());
  EXPECT_EQ(f.registry.early_cancel_count(), 0u);
}

TEST(EditorMediaPreparations, KeepsTheNewestEarlyCancels) {
  Fixture f;
  // 129 cancels, for keys 0 to 128, meet room for 128, so only key 0 falls out. Keys 1 and 128
  // below are the oldest and the newest still held.
  for (int n = 0; n < 129; ++n) ASSERT_TRUE(f.registry.cancel(key(n)).has_value());
  EXPECT_EQ(f.registry.early_cancel_count(), 128u);
  EXPECT_TRUE(f.registry.register_job(key(0)).has_value()) << "the oldest cancel was pushed out";
  EXPECT_FALSE(f.registry.register_job(key(1)).has_value());
  EXPECT_FALSE(f.registry.register_job(key(128)).has_value());
}

TEST(EditorMediaPreparations, RegistriesAreIndependent) {
  Fixture narration, exports;
  ASSERT_TRUE(narration.registry.cancel(key(1)).has_value());
  EXPECT_TRUE(exports.registry.register_job(key(1)).has_value());
}

}  // namespace
}  // namespace velmora::editor::commands
