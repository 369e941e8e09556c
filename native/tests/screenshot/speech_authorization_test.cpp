/*
 * Runs the speech permission request over pairs of a current status and a later answer, checking
 * both the status returned and how often the asker was called. The asker answers from a second
 * thread, so the request has to carry a result across threads.
 */
#include "screenshot/speech_authorization.h"

#include <gtest/gtest.h>

#include <thread>

namespace velmora::native::screenshot {
namespace {

using models::PermissionStatus;
using S = SpeechAuthorization;

TEST(SpeechAuthorization, AsksOnlyWhileUndecidedAndMapsEveryStatus) {
  // Represents a status with no mapping of its own; as the current status or as the answer it has
  // to come out as restricted.
  const auto unknown = static_cast<S>(7);
  struct Case {
    const char* name;
    S current;
    std::optional<S> answer;  // what the request completes with; none: must not be asked
    PermissionStatus expected;
  } cases[] = {
      {"authorized", S::authorized, std::nullopt, PermissionStatus::granted},
      {"denied", S::denied, std::nullopt, PermissionStatus::denied},
      {"restricted", S::restricted, std::nullopt, PermissionStatus::restricted},
      {"unknown before", unknown, std::nullopt, PermissionStatus::restricted},
      {"allowed", S::notDetermined, S::authorized, PermissionStatus::granted},
      {"refused", S::notDetermined, S::denied, PermissionStatus::denied},
      {"still undecided", S::notDetermined, S::notDetermined, PermissionStatus::notDetermined},
      {"unknown after", S::notDetermined, unknown, PermissionStatus::restricted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int asked = 0;
    const auto status = request_speech_permission(c.current, [&](std::function<void(S)> complete) {
      // value_or only matters if a decided status is asked about by mistake; the count in asked
      // then fails the case.
      ++asked;
      // The completion may come from another thread.
      std::thread([complete, answer = c.answer.value_or(S::restricted)] { complete(answer); }).join();
    });
    EXPECT_EQ(status, c.expected);
    EXPECT_EQ(asked, c.answer ? 1 : 0);
  }
}

}  // namespace
}  // namespace velmora::native::screenshot
