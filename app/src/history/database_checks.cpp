/*
 * Decides whether titles, queries and items may reach the database, answering yes or no without a
 * reason; HistoryDatabase turns a refusal into invalid_item or invalid_query. The functions share
 * limits but no state. Most look only at their arguments, while valid_for_upsert also examines the
 * media file on disk.
 */
#include "history/database_checks.h"

#include <sys/stat.h>

#include <limits>

#include "core/unicode_text.h"
#include "history/path_rules.h"

namespace velmora::history::database {

namespace {

constexpr std::size_t kMaxTitleCharacters = 240;
// 240 characters of at most 4 UTF-8 bytes each. It is measured before trimming, so surrounding
// white space counts here but not towards the 240.
constexpr std::size_t kMaxRenameBytes = 960;
constexpr std::size_t kMaxSearchCharacters = 200;
constexpr std::uint32_t kMaxLimit = 100;
constexpr std::uint64_t kSignedMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

}  // namespace

bool acceptable_title(std::string_view title) {
  auto count = core::unicode_text::scalar_count(title);
  return count && *count <= kMaxTitleCharacters && !core::unicode_text::is_blank(title);
}

// The result is a view, not a copy, so the caller's text must outlive it. "  Trip  " gives "Trip".
std::optional<std::string_view> trimmed_new_title(std::string_view title) {
  if (title.size() > kMaxRenameBytes || !core::unicode_text::is_valid_utf8(title)) return std::nullopt;
  std::string_view trimmed = core::unicode_text::trim_white_space(title);
  if (!acceptable_title(trimmed) || core::unicode_text::has_control_character(trimmed)) return std::nullopt;
  return trimmed;
}

bool valid_query(const types::HistoryQuery& q) {
  if (q.limit < 1 || q.limit > kMaxLimit) return false;
  if (q.search) {
    auto count = core::unicode_text::scalar_count(*q.search);
    if (!count || *count > kMaxSearchCharacters) return false;
  }
  if (q.created_from_ms && *q.created_from_ms < 0) return false;
  if (q.created_before_ms && *q.created_before_ms <= 0) return false;
  // The start must lie before the end: 0 and 1 pass, 5 and 5 do not.
  if (q.created_from_ms && q.created_before_ms && *q.created_from_ms >= *q.created_before_ms) return false;
  // Holds the cursor to the same rules as a stored item's time and id.
  if (q.after && (q.after->created_at_ms <= 0 || !types::parse_uuid_text(q.after->id))) return false;
  return true;
}

std::string escape_like(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // `50%_a` becomes `50\%\_a`, and a backslash is doubled. Going byte by byte is fine for UTF-8,
  // whose multi-byte characters contain no ASCII bytes.
  for (char c : text) {
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  return out;
}

bool valid_for_upsert(const types::HistoryItem& item) {
  if (!types::parse_uuid_text(item.id)) return false;
  if (item.created_at_ms <= 0) return false;
  if (!acceptable_title(item.title)) return false;
  if (!path_rules::is_absolute(item.media_path)) return false;
  if (item.width_pixels == 0 || item.height_pixels == 0 || item.size_bytes == 0) return false;
  if (item.missing) return false;
  if (item.thumbnail_path && !path_rules::is_absolute(*item.thumbnail_path)) return false;
  if (item.edit_project_path && !path_rules::is_absolute(*item.edit_project_path)) return false;
  if (item.source_session_id && !types::parse_uuid_text(*item.source_session_id)) return false;
  if (!types::kind_rules_hold(item)) return false;
  struct stat st{};
  // lstat does not follow links, so a link is refused even when it points to a regular file.
  if (::lstat(item.media_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // An item recorded with 1000 bytes is refused if the file now has 1001.
  if (static_cast<std::uint64_t>(st.st_size) != item.size_bytes) return false;
  if (!core::unicode_text::is_valid_utf8(item.media_path)) return false;
  if (item.thumbnail_path && !core::unicode_text::is_valid_utf8(*item.thumbnail_path)) return false;
  if (item.edit_project_path && !core::unicode_text::is_valid_utf8(*item.edit_project_path)) return false;
  // Larger values would become negative when the database casts them to signed integers.
  if ((item.duration_ms && *item.duration_ms > kSignedMax) ||
      (item.thumbnail_time_ms && *item.thumbnail_time_ms > kSignedMax) || item.size_bytes > kSignedMax) {
    return false;
  }
  return true;
}

}  // namespace velmora::history::database
