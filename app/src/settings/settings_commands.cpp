/*
 * Reads the settings document for a command, or saves a new one by way of the running system. A
 * save takes the store's saving turn, validates the new document and copies the current one, which
 * serves as the undo state. SaveRun then changes the system step by step and writes the file last.
 * A step that fails sets the earlier ones back from that copy and answers a single error. Success
 * marks the shortcuts ready and tells the open windows.
 */
#include "settings/settings_commands.h"

#include <optional>

#include "core/log.h"

namespace velmora::settings {

namespace {

using MaybeError = std::optional<CommandError>;

CommandError internal_error() { return to_command_error(SettingsError::StateUnavailable); }

// The first of the errors that applies, else the step's own failure.
CommandError first_of(std::initializer_list<MaybeError> undo_errors, CommandError step_error) {
  // The undo steps have already run when this is called, so the order of the list decides only
  // which error is reported. If the shortcuts came back but the tray menu and the login item did
  // not, the tray menu's error is answered.
  for (const MaybeError& error : undo_errors) {
    if (error) return *error;
  }
  return step_error;
}

// One save, used for a single run. It keeps references to the context and both documents, so all
// three must outlive it; save_app_settings builds and runs it in one expression while they are in
// scope.
class SaveRun {
 public:
  SaveRun(SettingsContext& context, const AppSettings& next, const AppSettings& previous)
      : c_(context), next_(next), previous_(previous), login_changes_(next.launch_at_login != previous.launch_at_login) {}

  std::expected<Json, CommandError> run(const SavingTurn& turn) {
    // The login item goes first, so its failure leaves nothing to undo.
    if (login_changes_) {
      if (auto r = c_.login_item.set_enabled(next_.launch_at_login); !r) return std::unexpected(to_command_error(r.error()));
    }
    // The registry restores the previous shortcuts itself when it fails.
    if (auto r = c_.shortcuts.replace_all(next_); !r) {
      const MaybeError login = undo_login_item();
      return std::unexpected(first_of({login}, settings::to_command_error(r.error())));
    }
    if (auto r = c_.tray_menu.update(next_); !r) {
      // Each undo result gets its own variable so that all of them run before an error is chosen;
      // chaining them would skip the later ones after a failure. The tray menu is set back too,
      // although it is the step that failed, so nothing depends on what a failed update left
      // behind.
      const MaybeError shortcuts = undo_shortcuts();
      const MaybeError tray = undo_tray_menu();
      const MaybeError login = undo_login_item();
      return std::unexpected(first_of({shortcuts, tray, login}, settings::to_command_error(r.error())));
    }
    if (auto r = c_.application_menu.update(next_.language); !r) {
      (void)undo_application_menu();  // the menu in the old language is cosmetic
      const MaybeError shortcuts = undo_shortcuts();
      const MaybeError tray = undo_tray_menu();
      const MaybeError login = undo_login_item();
      return std::unexpected(first_of({shortcuts, tray, login}, to_command_error(SettingsError::ApplicationMenu)));
    }
    // The file comes after every system step, so a document the system refused is never written.
    auto stored = c_.store.save(next_, turn);
    if (!stored) {
      const MaybeError shortcuts = undo_shortcuts();
      const MaybeError tray = undo_tray_menu();
      const MaybeError menu = undo_application_menu();
      const MaybeError login = undo_login_item();
      core::log::line("settings-save-failed", {{"reason", std::string(message(stored.error()))}});
      return std::unexpected(first_of({shortcuts, tray, menu, login}, to_command_error(stored.error())));
    }
    // The reply is built here but checked only after the flag and the event, because the save has
    // already taken effect and the windows must hear of it even if the conversion fails.
    auto reply = stored->to_json();
    c_.shortcuts_ready.store(true);
    // The payload is null, so a window has to fetch the new document itself.
    c_.windows.emit_to_all(kSettingsUpdatedEvent, Json(nullptr));
    // The document was just written, so it has a JSON form.
    if (!reply) return std::unexpected(internal_error());
    return std::move(*reply);
  }

 private:
  MaybeError undo_login_item() {
    // The forward step was skipped in this case, so there is nothing to set back.
    if (!login_changes_) return std::nullopt;
    if (auto r = c_.login_item.set_enabled(previous_.launch_at_login); !r) return to_command_error(r.error());
    return std::nullopt;
  }
  MaybeError undo_shortcuts() {
    if (auto r = c_.shortcuts.replace_all(previous_); !r) return settings::to_command_error(r.error());
    return std::nullopt;
  }
  MaybeError undo_tray_menu() {
    if (auto r = c_.tray_menu.update(previous_); !r) return settings::to_command_error(r.error());
    return std::nullopt;
  }
  MaybeError undo_application_menu() {
    if (!c_.application_menu.update(previous_.language)) return internal_error();
    return std::nullopt;
  }

  SettingsContext& c_;
  const AppSettings& next_;
  const AppSettings& previous_;
  const bool login_changes_;
};

}  // namespace

std::expected<Json, CommandError> get_app_settings(SettingsContext& context) {
  auto document = context.store.get();
  if (!document) return std::unexpected(to_command_error(document.error()));
  auto json = document->to_json();
  if (!json) return std::unexpected(internal_error());
  return std::move(*json);
}

std::expected<Json, CommandError> save_app_settings(SettingsContext& context, const AppSettings& settings) {
  // Held to the end, so the file and memory never hold different documents.
  const SavingTurn turn = context.store.begin_saving();
  // Validation precedes every step, so an invalid document touches neither the system nor the
  // file.
  if (auto valid = validate(settings); !valid) return std::unexpected(to_command_error(valid.error()));
  // Copied while the turn is held, so no other save can change the document between this copy and
  // an undo that relies on it.
  auto previous = context.store.get();
  if (!previous) return std::unexpected(to_command_error(previous.error()));
  return SaveRun(context, settings, *previous).run(turn);
}

}  // namespace velmora::settings
