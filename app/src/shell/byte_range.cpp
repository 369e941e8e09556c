/*
 * Turns a Range header and a file size into one of three answers: the whole file, one inclusive
 * span, or unsatisfiable. Text that does not parse falls back to the whole file, while a
 * well-formed range that misses the file is unsatisfiable. The other functions shorten a chosen
 * span and print the header values.
 */
#include "shell/byte_range.h"

#include <charconv>
#include <optional>

namespace velmora::shell::byte_range {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Digits only: from_chars would also take a leading '-' or '+'.
std::optional<std::uint64_t> number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // A number too large for 64 bits fails here, so its header is ignored rather than wrapped to a
  // small offset.
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace

Decision decide(std::string_view header, std::uint64_t file_size) {
  header = trim(header);
  constexpr std::string_view unit = "bytes=";
  if (header.size() < unit.size()) return WholeFile{};
  for (std::size_t i = 0; i < unit.size(); ++i) {
    char c = header[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != unit[i]) return WholeFile{};
  }
  std::string_view ranges = trim(header.substr(unit.size()));
  if (ranges.find(',') != std::string_view::npos) return WholeFile{};
  std::size_t dash = ranges.find('-');
  if (dash == std::string_view::npos) return WholeFile{};
  std::string_view first_text = trim(ranges.substr(0, dash));
  std::string_view last_text = trim(ranges.substr(dash + 1));

  if (first_text.empty()) {
    // A suffix range: the last N bytes.
    auto suffix = number(last_text);
    if (!suffix) return WholeFile{};
    if (*suffix == 0 || file_size == 0) return Unsatisfiable{};
    // A suffix longer than the file means all of it: "bytes=-500" on 200 bytes gives 0-199.
    std::uint64_t n = *suffix < file_size ? *suffix : file_size;
    return Partial{file_size - n, file_size - 1};
  }
  auto first = number(first_text);
  if (!first) return WholeFile{};
  std::uint64_t last = file_size == 0 ? 0 : file_size - 1;
  if (!last_text.empty()) {
    auto given = number(last_text);
    // A reversed range such as "bytes=9-5" counts as malformed, so this test comes before the size
    // check.
    if (!given || *given < *first) return WholeFile{};
    if (*given < last) last = *given;
  }
  // An empty file ends here for each start offset, which keeps the placeholder last of 0 from
  // being served.
  if (*first >= file_size) return Unsatisfiable{};
  return Partial{*first, last};
}

Partial cap(Partial range, std::uint64_t max_length) {
  // A maximum of 0 means no cap. With first 100 and a maximum of 50, last becomes 149, since both
  // ends are inclusive.
  if (max_length > 0 && range.length() > max_length) range.last = range.first + max_length - 1;
  return range;
}

std::string content_range(Partial range, std::uint64_t file_size) {
  return "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" + std::to_string(file_size);
}

std::string unsatisfied_content_range(std::uint64_t file_size) { return "bytes */" + std::to_string(file_size); }

}  // namespace velmora::shell::byte_range
