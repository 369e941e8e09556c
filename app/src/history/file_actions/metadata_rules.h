#pragma once
// The limits of the file-manager tags and comment, and the tag-entry rules the
// stored lists follow: an entry is a tag name, optionally followed by a line
// feed and a colour number that other desktops add, so only the part before the
// first line feed names the tag.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/delivery_arguments.h"

namespace velmora::history::file_actions {

inline constexpr std::size_t kMaxTags = 16;
inline constexpr std::size_t kMaxTagLength = 64;
inline constexpr std::size_t kMaxCommentLength = 2048;

// Lengths are counted in Unicode scalar values; text that is not UTF-8 fails.
bool metadata_is_valid(const velmora::commands::FinderMetadata& metadata);

// The number of scalar values, or none for text that is not UTF-8.
std::optional<std::size_t> scalar_count(std::string_view text);

// The entry's text before its first line feed.
std::string_view tag_name_of(std::string_view entry);

// One entry per requested tag, in request order: the first earlier entry that
// names the tag exactly (colour suffix kept), else the bare name.
std::vector<std::string> merge_tag_entries(const std::vector<std::string>& tags,
                                           const std::vector<std::string>& earlier_entries);

// Another desktop may store a comment with CRLF or lone CR line ends; reading
// turns both into LF so such a file stays editable. Requests are not
// normalised: a CR there is refused.
std::string normalize_line_breaks(std::string_view text);

}  // namespace velmora::history::file_actions
