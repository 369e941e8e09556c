/*
 * Checks that a timestamp and a media type give the expected file-style title in a given time
 * zone, and that a time too far away gives none.
 */
#include <gtest/gtest.h>

#include <limits>

#include "history/title.h"
#include "history_test_support.h"

namespace velmora::history::title {
namespace {

using types::HistoryMimeType;

TEST(ManagedHistoryTitle, FormatsLocalTimeWithFlooredMilliseconds) {
  struct Case {
    const char* zone;
    std::int64_t ms;
    HistoryMimeType mime;
    const char* expected;
  };
  // Milliseconds round down, never towards zero: -1,500 ms is second -2 plus 500 ms, hence
  // 23:59:58 and 500. Tokyo is nine hours ahead of UTC, which moves 22:13:20 to 07:13:20 on the
  // next day.
  const Case cases[] = {
      {"UTC", -1, HistoryMimeType::png, "velmora-19691231-235959-999.png"},
      {"UTC", 0, HistoryMimeType::jpeg, "velmora-19700101-000000-000.jpg"},
      {"UTC", 1'700'000'000'123, HistoryMimeType::gif, "velmora-20231114-221320-123.gif"},
      {"UTC", -1'500, HistoryMimeType::mp4, "velmora-19691231-235958-500.mp4"},
      {"Asia/Tokyo", 1'700'000'000'007, HistoryMimeType::png, "velmora-20231115-071320-007.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.zone << " " << c.ms);
    history::test_support::with_time_zone(c.zone, [&] { EXPECT_EQ(managed_history_title(c.ms, c.mime), c.expected); });
  }
}

TEST(ManagedHistoryTitle, GivesNoneOutsideTheCalendarRange) {
  history::test_support::with_time_zone("UTC", [] {
    // These extremes lie about 292 million years from 1970, far beyond a four-digit year.
    EXPECT_EQ(managed_history_title(std::numeric_limits<std::int64_t>::max(), HistoryMimeType::png), std::nullopt);
    EXPECT_EQ(managed_history_title(std::numeric_limits<std::int64_t>::min(), HistoryMimeType::png), std::nullopt);
  });
}

}  // namespace
}  // namespace velmora::history::title
