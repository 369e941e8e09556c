/*
 * Builds output names from a pattern and a point in time, then looks for one that is still free.
 * The file and folder entry points share one search, which expands the pattern again for each
 * attempt and asks the file system about the result. It stops at the first free path, at a lookup
 * error or when the attempts run out.
 */
#include "capture/session/output_naming.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <optional>

namespace velmora::capture::session {

namespace {

// Pads with zeros on the left and puts the sign in front afterwards: 7 at width 2 gives "07", and
// -5 at width 4 gives "-0005". Longer values are not cut.
std::string padded(int value, int width) {
  std::array<char, 16> digits{};
  bool negative = value < 0;
  auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), negative ? -static_cast<long>(value) : value);
  std::string text(digits.data(), end);
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
  return negative ? "-" + text : text;
}

void replace_all(std::string& text, std::string_view token, std::string_view value) {
  // The search resumes after the inserted value, so replaced text is not scanned again for the
  // same token.
  for (auto at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size())) {
    text.replace(at, token.size(), value);
  }
}

// Whether anything is at `path`, without following a final link.
std::expected<bool, SessionError> taken(const std::filesystem::path& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) == 0) return true;
  // Only a missing entry counts as free. Another error, such as a denied lookup, ends the search
  // instead of passing for a free name.
  if (errno == ENOENT) return false;
  return std::unexpected(SessionError(SessionErrorKind::filesystem, std::error_code(errno, std::generic_category())));
}

std::expected<std::filesystem::path, SessionError> search(const std::filesystem::path& folder, std::string_view pattern,
                                                          const LocalDateTime& when,
                                                          std::optional<std::string_view> extension) {
  // Without {counter} each expansion would be the same, so later attempts need a suffix. "shot"
  // tries shot, shot-2, shot-3, while "shot-{counter}" tries shot-1, shot-2, shot-3.
  const bool counted = pattern.find("{counter}") != std::string_view::npos;
  for (std::uint32_t n = 1; n <= kNameAttempts; ++n) {
    std::string candidate = expand_pattern_stem(when, pattern, n);
    if (n > 1 && !counted) candidate += "-" + std::to_string(n);
    if (extension) {
      candidate += '.';
      candidate += *extension;
    }
    std::filesystem::path path = folder / candidate;
    auto exists = taken(path);
    if (!exists) return std::unexpected(exists.error());
    if (!*exists) return path;
  }
  return std::unexpected(SessionErrorKind::output_name_unavailable);
}

}  // namespace

LocalDateTime local_now() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  // The tm structure counts years from 1900 and months from zero, hence the two corrections.
  return LocalDateTime{
      .year = local.tm_year + 1900,
      .month = local.tm_mon + 1,
      .day = local.tm_mday,
      .hour = local.tm_hour,
      .minute = local.tm_min,
      .second = local.tm_sec,
      .utc_offset_seconds = local.tm_gmtoff,
  };
}

// Tokens are case-sensitive: {MM} is the month and {mm} the minute. At five past nine, "{HH}{mm}"
// gives "0905". The counter is not padded.
std::string expand_pattern_stem(const LocalDateTime& when, std::string_view pattern, std::uint32_t counter) {
  std::string stem(pattern);
  replace_all(stem, "{yyyy}", padded(when.year, 4));
  replace_all(stem, "{MM}", padded(when.month, 2));
  replace_all(stem, "{dd}", padded(when.day, 2));
  replace_all(stem, "{HH}", padded(when.hour, 2));
  replace_all(stem, "{mm}", padded(when.minute, 2));
  replace_all(stem, "{ss}", padded(when.second, 2));
  replace_all(stem, "{counter}", std::to_string(counter));
  return stem;
}

namespace blocking {

std::expected<std::filesystem::path, SessionError> available_file_path(const std::filesystem::path& folder,
                                                                       std::string_view pattern,
                                                                       const LocalDateTime& when,
                                                                       std::string_view extension) {
  // The comparison is exact, so "PNG" or "jpeg" is refused before the disk is looked at.
  if (extension != "png" && extension != "jpg" && extension != "gif" && extension != "mp4") {
    return std::unexpected(SessionErrorKind::unsupported_output_format);
  }
  return search(folder, pattern, when, extension);
}

std::expected<std::filesystem::path, SessionError> available_directory_path(const std::filesystem::path& parent,
                                                                            std::string_view pattern,
                                                                            const LocalDateTime& when) {
  // With no extension the dot is left out too, so a taken "clip" leads to "clip-2".
  return search(parent, pattern, when, std::nullopt);
}

}  // namespace blocking

}  // namespace velmora::capture::session
