#pragma once
// The history database's rows: stored rows read back into HistoryItem records,
// refusing a row that breaks the model (an unknown kind, a relative path, a
// title out of bounds, a column of the wrong type), and one change run over
// them. Called with the store's lock held.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/database_error.h"
#include "history/sqlite.h"
#include "history/types.h"

namespace velmora::history::database {

// Column `i` of the current row as UTF-8 text, or as an integer; any other
// type fails the read.
Result<std::string> text_column(const sqlite::Statement& s, int i);
Result<std::int64_t> integer_column(const sqlite::Statement& s, int i);

// Reads every remaining row of `s`; the first unreadable row fails the call.
Result<std::vector<types::HistoryItem>> read_items(sqlite::Statement& s);

// The row the statement `sql` finds with `key` bound to ?1, if any.
Result<std::optional<types::HistoryItem>> select_one(sqlite::Connection& c, std::string_view sql,
                                                     std::string_view key);

// The item with this id; a missing row is an invalid item.
Result<types::HistoryItem> decode_item_by_id(sqlite::Connection& c, std::string_view id);

// Runs one statement with text parameters (and an integer after them) and
// answers the rows it changed.
Result<std::int64_t> run_change(sqlite::Connection& c, std::string_view sql,
                                std::initializer_list<std::string_view> texts,
                                std::optional<std::int64_t> trailing_integer = std::nullopt);

}  // namespace velmora::history::database
