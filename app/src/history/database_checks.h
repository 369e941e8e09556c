#pragma once
// The checks the history database makes before it takes its lock: what a
// stored item, a new title and a library query must hold.

#include <optional>
#include <string>
#include <string_view>

#include "history/types.h"

namespace velmora::history::database {

// A title of 1 to 240 characters that is not blank.
bool acceptable_title(std::string_view title);

// The title a rename stores: the text without its surrounding white space,
// none when that is not an acceptable title or holds a control character.
std::optional<std::string_view> trimmed_new_title(std::string_view title);

bool valid_query(const types::HistoryQuery& query);

// The search text as a LIKE pattern that matches it literally (escaped by \).
std::string escape_like(std::string_view text);

// An item the store may write: well-formed fields, and a media file that is a
// regular file of the recorded size.
bool valid_for_upsert(const types::HistoryItem& item);

}  // namespace velmora::history::database
