/*
 * Builds the file-style title of a managed item by splitting its creation time into seconds and
 * milliseconds and formatting the local calendar date.
 */
#include "history/title.h"

#include <ctime>

#include <fmt/format.h>

namespace velmora::history::title {

namespace {
constexpr long kFirstYear = -262143;
constexpr long kLastYear = 262142;
}  // namespace

std::optional<std::string> managed_history_title(std::int64_t created_at_ms, types::HistoryMimeType mime) {
  // Floor division keeps the milliseconds in 0..999 for instants before 1970.
  std::int64_t seconds = created_at_ms / 1000;
  std::int64_t millis = created_at_ms % 1000;
  // Division truncates toward zero, so -1 ms gives 0 s and -1 ms; the correction makes it -1 s and
  // 999 ms, the last millisecond before 1970 in UTC.
  if (millis < 0) {
    millis += 1000;
    seconds -= 1;
  }
  std::time_t instant = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&instant, &local) == nullptr) return std::nullopt;
  long year = static_cast<long>(local.tm_year) + 1900;
  if (year < kFirstYear || year > kLastYear) return std::nullopt;
  return fmt::format("velmora-{:04}{:02}{:02}-{:02}{:02}{:02}-{:03}.{}", year, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour, local.tm_min, local.tm_sec, millis, types::mime_extension(mime));
}

}  // namespace velmora::history::title
