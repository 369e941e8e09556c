/*
 * Joins the command lists into one table of pointers, sorted by name and built once on first use,
 * and routes each request through it. Sync and async commands start on the calling thread;
 * blocking ones are posted to a lane. A name that isn't found is answered here with a rejection.
 */
#include "commands/dispatch.h"

#include <algorithm>
#include <vector>

#include "commands/bridge_answers.h"
#include "commands/catalogs.h"
#include "settings/permissions/linux/atspi_trust.h"

namespace velmora::commands {

namespace {

std::vector<const CommandEntry*> build_table() {
  std::vector<const CommandEntry*> table;
  table.reserve(kCommandCount);
  for (auto catalog : {bridge_answer_commands(), capture_commands(), delivery_commands(), recording_commands(),
                       editor_commands(), settings_commands()}) {
    for (const CommandEntry& entry : catalog) table.push_back(&entry);
  }
  // find_command's binary search depends on this order. Names must be unique across the lists: of
  // two equal ones only one could be found.
  std::sort(table.begin(), table.end(), [](const CommandEntry* a, const CommandEntry* b) { return a->name < b->name; });
  return table;
}

}  // namespace

std::span<const CommandEntry* const> command_table() {
  static const std::vector<const CommandEntry*> table = build_table();
  return table;
}

const CommandEntry* find_command(std::string_view name) {
  auto table = command_table();
  auto it = std::lower_bound(table.begin(), table.end(), name,
                             [](const CommandEntry* entry, std::string_view wanted) { return entry->name < wanted; });
  // The search stops at the first name not below the wanted one, so "copy_resul" can land on
  // "copy_result" and must still be refused.
  if (it == table.end() || (*it)->name != name) return nullptr;
  return *it;
}

bool invoke_handler(const std::shared_ptr<BridgeContext>& bridge, CommandRequest&& request) {
  const CommandEntry* entry = find_command(request.name);
  if (entry == nullptr) return false;
  if (entry->runs != Runs::blocking) {
    entry->start(Invocation{std::move(request), bridge});
    return true;
  }
  // The lane is worked out before the request is moved into the closure, which leaves its
  // arguments empty.
  std::string lane = entry->serial.lane_of(request.args);
  bridge->runtime.lanes->post(std::move(lane), [start = entry->start, invocation = Invocation{std::move(request), bridge}]() mutable {
    start(std::move(invocation));
  });
  return true;
}

CommandHandler make_command_handler(std::shared_ptr<BridgeContext> bridge) {
  return [bridge = std::move(bridge)](CommandRequest request) {
    if (invoke_handler(bridge, std::move(request))) return;
    // The failed lookup moved nothing, so the request still holds its responder and name.
    auto respond = std::move(request.respond);
    respond(CommandReply{false, core::json::Json(not_found_text(request.name))});
  };
}

std::shared_ptr<BridgeContext> make_bridge_context(Runtime runtime) {
  return std::make_shared<BridgeContext>(std::move(runtime), std::make_shared<settings::permissions::linux_platform::AtspiTrust>());
}

}  // namespace velmora::commands
