#pragma once
// The title a managed history item gets from its creation time:
// "velmora-yyyyMMdd-HHmmss-mmm.<ext>" in the machine's local time zone.

#include <cstdint>
#include <optional>
#include <string>

#include "history/types.h"

namespace velmora::history::title {

// None when the instant has no calendar date in the years -262143..262142, the
// range common date libraries represent.
std::optional<std::string> managed_history_title(std::int64_t created_at_ms, types::HistoryMimeType mime);

}  // namespace velmora::history::title
