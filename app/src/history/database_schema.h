#pragma once
// The history file's schema: created when the file is new, upgraded step by
// step from an older version (each step in one transaction), refused when a
// newer application wrote it.

#include <cstdint>

#include "history/database_error.h"
#include "history/sqlite.h"

namespace velmora::history::database {

inline constexpr std::int64_t kSchemaVersion = 4;

Result<void> bring_to_current_schema(sqlite::Connection& c);

}  // namespace velmora::history::database
