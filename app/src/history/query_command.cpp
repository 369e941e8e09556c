/*
 * Answers one history query in three steps: read the argument, run the query on the store, encode
 * the page. Each step that fails returns at once with a false reply, holding a plain text for a
 * bad argument and a command error for the later steps.
 */
#include "history/query_command.h"

#include "history/command_errors.h"
#include "history/service.h"
#include "history/types.h"

namespace velmora::history::query_command::blocking {

using core::json::Json;

bridge::CommandReply query_history(database::HistoryDatabase& store, const Json& args) {
  const Json* argument = nullptr;
  // Arguments that are not an object are treated like an object without `query`.
  if (args.is_object()) {
    auto it = args.find("query");
    if (it != args.end()) argument = &*it;
  }
  static const Json kAbsent;  // null: a missing argument reads like a null one
  auto query = core::json::read<types::HistoryQuery>(argument != nullptr ? *argument : kAbsent, "query");
  if (!query) return {false, Json(command_errors::argument_error("query", "query_history", query.error()))};

  auto page = store.query(*query);
  if (!page) return {false, service::to_command_error(service::HistoryServiceError::database(page.error()))};
  auto encoded = page->to_json();
  if (!encoded) return {false, command_errors::local_history_unavailable()};
  return {true, std::move(*encoded)};
}

}  // namespace velmora::history::query_command::blocking
