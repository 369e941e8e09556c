/*
 * Turns the text a page posts into a checked call, and turns replies, channel messages and events
 * into script text for the page to run. The call id that parse_page_message reads is what
 * answer_script later quotes, and the text from reply_envelope goes into that script as it stands.
 * Nothing is kept between calls.
 */
#include "shell/ipc_message.h"

namespace velmora::shell::ipc {
namespace {

using core::json::Json;

std::string compact(const Json& value) {
  auto text = core::json::write(value);
  // A value the writer refuses (NaN) must still reach the page as something.
  return text ? *text : std::string("null");
}

}  // namespace

std::expected<PageMessage, PageMessageRefusal> parse_page_message(std::string_view text) {
  if (text.size() > kMaxPageMessageBytes) return std::unexpected(PageMessageRefusal{"invalid message: too large", {}});
  auto parsed = core::json::parse_strict(text);
  if (!parsed) return std::unexpected(PageMessageRefusal{"invalid message: " + parsed.error().message(), {}});
  if (!parsed->is_object()) return std::unexpected(PageMessageRefusal{"invalid message: not an object", {}});
  // A missing, non-string or empty id is refused alike. Refusals up to here carry no id; the later
  // ones do, so the page's call can be failed by name.
  std::string call;
  if (auto found = parsed->find("call"); found != parsed->end() && found->is_string()) call = found->get<std::string>();
  if (call.empty()) return std::unexpected(PageMessageRefusal{"invalid message: missing call id", {}});
  auto cmd = parsed->find("cmd");
  if (cmd == parsed->end() || !cmd->is_string()) {
    return std::unexpected(PageMessageRefusal{"invalid message: missing command name", call});
  }
  PageMessage message{cmd->get<std::string>(), Json::object(), call};
  // Absent args become an empty object, but an explicit null or any other JSON value is passed on
  // unchanged.
  if (auto args = parsed->find("args"); args != parsed->end()) message.args = *args;
  return message;
}

bool is_event_name(std::string_view name) {
  if (name.empty() || name.front() == '-' || name.back() == '-') return false;
  char previous = 0;
  for (char c : name) {
    bool word = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!word && c != '-') return false;
    // Hyphens at either end are already refused, so this catches doubled ones: "tab-2" passes,
    // "tab--2" stops at its second hyphen.
    if (c == '-' && previous == '-') return false;
    previous = c;
  }
  return true;
}

std::optional<std::uint64_t> channel_id_of(const Json& value) {
  if (!value.is_object() || value.size() != 1) return std::nullopt;
  auto id = value.find("__velmoraChannel");
  if (id == value.end() || !id->is_number_integer()) return std::nullopt;
  // Read as unsigned first, since an id above the signed 64-bit maximum would not survive the
  // signed read below.
  if (id->is_number_unsigned()) return id->get<std::uint64_t>();
  std::int64_t signed_id = id->get<std::int64_t>();
  if (signed_id < 0) return std::nullopt;
  return static_cast<std::uint64_t>(signed_id);
}

std::string reply_envelope(const bridge::CommandReply& reply, const std::map<std::uint64_t, std::uint64_t>& channel_counts) {
  Json envelope = Json::object();
  envelope["ok"] = reply.ok;
  envelope[reply.ok ? "value" : "error"] = reply.value;
  if (!channel_counts.empty()) {
    Json counts = Json::object();
    // JSON keys are strings, so three messages on channel 7 become "channels":{"7":3}.
    for (const auto& [id, count] : channel_counts) counts[std::to_string(id)] = count;
    envelope["channels"] = std::move(counts);
  }
  auto text = core::json::write(envelope);
  if (text) return *text;
  return R"({"ok":false,"error":"The command answered with a value that is not JSON."})";
}

std::string answer_script(std::string_view call, std::string_view envelope) {
  // The id passes through the JSON writer, which escapes any quote in it; the envelope is pasted
  // in raw and must already be JSON.
  return "window.__VELMORA_IPC__.answer(" + compact(Json(std::string(call))) + "," + std::string(envelope) + ");";
}

std::string channel_script(std::uint64_t channel_id, std::uint64_t index, const Json& message) {
  return "window.__VELMORA_IPC__.channelMessage(" + std::to_string(channel_id) + "," + std::to_string(index) + "," +
         compact(message) + ");";
}

std::string event_script(std::string_view event, const Json& payload) {
  return "window.__VELMORA_IPC__.event(" + compact(Json(std::string(event))) + "," + compact(payload) + ");";
}

std::string not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

}  // namespace velmora::shell::ipc
