// The overlay look-up: a bounded wait for the window to be mapped.

#include <gtest/gtest.h>

#include <unistd.h>

#include <variant>

#include "recording/recording_overlay_registration.h"

namespace velmora::native::recording {
namespace {

// Mapped from the given look-up on (none: never).
class LateWindow final : public WindowMapProbe {
 public:
  // An empty optional stands for a window that never gets mapped.
  explicit LateWindow(std::optional<int> mapped_from) : mapped_from_(mapped_from) {}
  bool is_mapped(std::uint32_t) const override {
    // The count is read before it goes up, so look-ups are numbered from zero: with mapped_from 3,
    // look-ups 0, 1 and 2 answer false and the fourth call answers true.
    const int attempt = lookups_++;
    return mapped_from_ && attempt >= *mapped_from_;
  }
  int lookups() const { return lookups_; }

 private:
  std::optional<int> mapped_from_;
  // Mutable because is_mapped is const in the interface yet has to count its calls.
  mutable int lookups_ = 0;
};

TEST(RecordingOverlayRegistration, WaitsUpToEightLookupsForTheWindowToBeMapped) {
  struct Case {
    std::optional<int> mapped_from;
    bool found;
    int lookups;
    int sleeps;
  };
  // Pauses fall between look-ups, with none after the last: success on the fourth look-up costs
  // three, and giving up after eight costs seven. With 8, the window would show only at a ninth
  // look-up that is not made, so the case ends like nullopt.
  const Case cases[] = {{0, true, 1, 0}, {3, true, 4, 3}, {7, true, 8, 7}, {8, false, 8, 7}, {std::nullopt, false, 8, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mapped_from ? *c.mapped_from : -1);
    auto registry = std::make_shared<OverlayWindowRegistry>();
    auto probe = std::make_shared<LateWindow>(c.mapped_from);
    int sleeps = 0;
    // The injected pause only counts, so the longest case, 7 x 25 ms, costs no real waiting.
    RecordingOverlayRegistration registration(registry, probe, 4242, [&](std::chrono::milliseconds pause) {
      EXPECT_EQ(pause, std::chrono::milliseconds(25));
      ++sleeps;
    });
    auto answer = registration.application(0x1200007);
    if (c.found) {
      ASSERT_TRUE(answer);
      EXPECT_EQ(*answer, RecordingOverlayApplication{4242});
    } else {
      ASSERT_FALSE(answer);
      EXPECT_EQ(std::get<protocol::NativeServiceError>(answer.error()),
                (protocol::NativeServiceError{protocol::NativeErrorCode::contentUnavailable,
                                         "Shareable screen content is temporarily unavailable.", true}));
    }
    EXPECT_EQ(probe->lookups(), c.lookups);
    EXPECT_EQ(sleeps, c.sleeps);
    // Registered either way: a stream leaves the window out as soon as it shows.
    EXPECT_TRUE(registry->contains(0x1200007));
  }
}

}  // namespace
}  // namespace velmora::native::recording
