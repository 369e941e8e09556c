/*
 * Carries the chooser's request and answer across the process boundary as JSON. The two Request
 * methods have to agree on the member names, and on mode, which says which alternative of the
 * options variant was written. The answer is either null or a list of paths.
 */
#include "shell/file_chooser.h"

#include "core/try.h"

namespace velmora::shell::file_chooser {

using core::json::Fields;
using core::json::Json;
using core::json::Result;

Json Request::to_json() const {
  const auto* save = std::get_if<dialogs::SaveOptions>(&options);
  Json out{{"mode", save != nullptr ? "save" : "open"},
           {"options", save != nullptr ? save->to_json() : std::get<dialogs::OpenOptions>(options).to_json()},
           {"parentWindow", parent.window},
           {"userTime", parent.user_time}};
  // Left out when empty, which from_json reads back as an empty string; a missing parentWindow or
  // userTime likewise becomes 0.
  if (!parent.wayland_handle.empty()) out["parentHandle"] = parent.wayland_handle;
  if (remembered_folder) out["rememberedFolder"] = *remembered_folder;
  return out;
}

Result<Request> Request::from_json(const Json& value, std::string_view path) {
  auto fields = VELMORA_TRY(Fields::object(value, path));
  Request request;
  const std::string mode = VELMORA_TRY(fields.required<std::string>("mode"));
  // Checked before the options are read because mode picks their parser; without this an unknown
  // word would be taken for open by the else branch below.
  if (mode != "open" && mode != "save") return core::json::fail(core::json::JsonErrorCode::wrong_type, fields.member_path("mode"));
  const Json* options = fields.find("options");
  if (options == nullptr) return core::json::fail(core::json::JsonErrorCode::missing_member, fields.member_path("options"));
  if (mode == "save") {
    request.options = VELMORA_TRY(dialogs::SaveOptions::from_json(*options, fields.member_path("options")));
  } else {
    request.options = VELMORA_TRY(dialogs::OpenOptions::from_json(*options, fields.member_path("options")));
  }
  request.remembered_folder = VELMORA_TRY(fields.optional<std::string>("rememberedFolder"));
  request.parent.window = VELMORA_TRY(fields.with_default<std::uint32_t>("parentWindow", 0));
  request.parent.user_time = VELMORA_TRY(fields.with_default<std::uint32_t>("userTime", 0));
  request.parent.wayland_handle = VELMORA_TRY(fields.with_default<std::string>("parentHandle", ""));
  return request;
}

Result<std::string> write_answer(const Answer& answer) {
  // Stays null for a cancelled dialog. An answer that holds a list is written as a list, even one
  // without paths, so the two remain distinct.
  Json out = nullptr;
  if (answer) out = *answer;
  return core::json::write(out);
}

Result<Answer> read_answer(std::string_view text) {
  Json parsed = VELMORA_TRY(core::json::parse_strict(text));
  // Comes before the list is read, since null is no list. The result is a success that holds an
  // empty optional, not an error.
  if (parsed.is_null()) return Answer{};
  std::vector<std::string> paths = VELMORA_TRY(core::json::read<std::vector<std::string>>(parsed, ""));
  return Answer{std::move(paths)};
}

}  // namespace velmora::shell::file_chooser
