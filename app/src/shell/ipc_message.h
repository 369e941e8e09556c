#pragma once
// The wire between the page runtime and the shell: what a page posts, what it is
// answered, and the scripts that deliver channel messages and events to a page.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "bridge/command_request.h"

namespace velmora::shell::ipc {

// One invocation as the page posts it: {"cmd": "<name>", "args": <JSON>,
// "call": "<id>"}. The call id is the page's own; its answer comes back as a
// script naming it (answer_script), never as WebKit's reply to the message.
struct PageMessage {
  std::string cmd;
  core::json::Json args;
  std::string call;
};

// Why a text is no such message, with the call id when it names one (so the
// page can still be told).
struct PageMessageRefusal {
  std::string reason;
  std::string call;
};

// The longest message read. The largest argument a page sends is an image of
// 200 MiB as Base64 (commands/image_bytes.h), 267 MiB of text; the rest leaves
// room for the other members. Parsing multiplies a text's size in memory, so a
// longer one is refused before any of it is read; objects and arrays nested
// deeper than core::json::kMaxNestingDepth are refused by the reader.
inline constexpr std::size_t kMaxPageMessageBytes = 288 * 1024 * 1024;

// A text that is not such an object is refused with a plain-string reason.
std::expected<PageMessage, PageMessageRefusal> parse_page_message(std::string_view text);

// Kebab-case: lower-case words of letters and digits joined by single hyphens.
bool is_event_name(std::string_view name);

// The marker a page's Channel serialises to: {"__velmoraChannel": <id>}.
std::optional<std::uint64_t> channel_id_of(const core::json::Json& value);

// {"ok":true,"value":...} or {"ok":false,"error":...}, plus {"channels":{"<id>":n}}
// when the command sent n messages on a channel: the page holds the answer back
// until it has delivered them, so they always arrive first.
std::string reply_envelope(const bridge::CommandReply& reply, const std::map<std::uint64_t, std::uint64_t>& channel_counts);

// Resolves the page's call `call` with `envelope` (a reply_envelope text).
std::string answer_script(std::string_view call, std::string_view envelope);

std::string channel_script(std::uint64_t channel_id, std::uint64_t index, const core::json::Json& message);
std::string event_script(std::string_view event, const core::json::Json& payload);

// The reason a page reads for a command the application does not know.
std::string not_found_text(std::string_view name);

}  // namespace velmora::shell::ipc
