#pragma once
// The command `query_history`: one page of the library for the history windows.

#include "core/json.h"
#include "history/database.h"
#include "bridge/command_request.h"

namespace velmora::history::query_command {

namespace blocking {
// Reads the `query` argument, runs it on the store and answers the page. An
// unreadable argument answers the bridge's argument error text; a store
// failure, or a page that cannot be encoded, answers the history CommandError.
// Blocks on the database: call it from the blocking pool.
bridge::CommandReply query_history(database::HistoryDatabase& store, const core::json::Json& args);
}  // namespace blocking

}  // namespace velmora::history::query_command
