#pragma once
// A project's captions as an SRT subtitle file. The captions are the project's
// text effects whose ids start with "caption-en-" or "caption-zh-": both
// languages are written together, so they must not overlap in time.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "bridge/command_error.h"
#include "editor/types/project.h"

namespace velmora::editor::captions {

inline constexpr std::size_t kSrtLimitBytes = 2'097'152;

// "hh:mm:ss,mmm", with at least two digits of hours.
std::string srt_time(std::uint64_t ms);

// The SRT text of the project's captions: 1 to 2,048 captions with valid text
// and distinct ids, in start order (overlay order among equal starts), none
// starting before the previous one ends, at most 2,097,152 bytes in all.
std::optional<std::string> srt_of(const types::VideoEditProject& project);

namespace blocking {

// Writes srt_of(project) to `destination` (an absolute ".srt" path without
// "..", in an existing folder, naming nothing or a regular file) through a
// temporary file that is read back before it replaces the destination, so the
// destination is either unchanged or replaced whole. Every failure is "The
// recording is not a valid video editing source.".
std::expected<void, velmora::bridge::CommandError> save_srt(const types::VideoEditProject& project,
                                                              const std::filesystem::path& destination);

}  // namespace blocking
}  // namespace velmora::editor::captions
