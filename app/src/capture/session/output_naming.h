#pragma once
// Output names: the user's file-name pattern expanded into a stem, and the
// free-name rule that turns a stem into a path nobody uses yet. Recordings and
// video exports name their files by the same rule.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "capture/session/session_error.h"

namespace velmora::capture::session {

// One instant as the local wall clock showed it. A naming request takes it once,
// so every attempt of its search shows the same time.
struct LocalDateTime {
  int year = 1970;
  int month = 1;   // 1..12
  int day = 1;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..60
  long utc_offset_seconds = 0;

  bool operator==(const LocalDateTime&) const = default;
};

// Now, from localtime_r (so the local time zone and its offset apply).
LocalDateTime local_now();

// Replaces {yyyy} {MM} {dd} {HH} {mm} {ss} {counter}, in that order; everything
// else (percent forms, other brace words) stays as written.
std::string expand_pattern_stem(const LocalDateTime& when, std::string_view pattern, std::uint32_t counter);

inline constexpr std::uint32_t kNameAttempts = 10000;

namespace blocking {

// The first free "<stem>.<ext>" in `folder`: attempt n > 1 adds "-n" before the
// extension unless the pattern carries {counter}. Anything at a name, a dangling
// link included, takes it. Reserves nothing: the caller still has to create the
// file. `extension` must be exactly "png", "jpg", "gif" or "mp4".
std::expected<std::filesystem::path, SessionError> available_file_path(const std::filesystem::path& folder,
                                                                       std::string_view pattern,
                                                                       const LocalDateTime& when,
                                                                       std::string_view extension);

// The same search for a folder name, without an extension.
std::expected<std::filesystem::path, SessionError> available_directory_path(const std::filesystem::path& parent,
                                                                            std::string_view pattern,
                                                                            const LocalDateTime& when);

}  // namespace blocking

}  // namespace velmora::capture::session
