/*
 * Turns a language, the about data and the recording state into a plain menu description and gets
 * it built and installed. update_application_menu is the full path: it samples the recording
 * state, resolves the language, has the shell realise the description, hands the item handles to
 * the store and then installs the menu. Later recording changes go through the store and reach
 * only those handles, without a rebuild. Texts come from a table with one column for each
 * language.
 */
#include "lifecycle/application_menu/application_menu.h"

#include <cstddef>
#include <utility>

namespace velmora::lifecycle::application_menu {
namespace {

using shell::NativeLanguage;
using Texts = std::array<std::string_view, 5>;  // en, zh-CN, ja, fr, es

// Every text of the menu; the ellipsis is the single character U+2026.
struct MenuTexts {
  Texts about{"About Velmora", "关于 Velmora", "Velmora について", "À propos de Velmora", "Acerca de Velmora"};
  Texts check_for_updates{"Check for Updates…", "检查更新…", "アップデートを確認…", "Rechercher des mises à jour…",
                          "Buscar actualizaciones…"};
  Texts settings{"Settings…", "设置…", "設定…", "Réglages…", "Ajustes…"};
  Texts services{"Services", "服务", "サービス", "Services", "Servicios"};
  Texts hide{"Hide Velmora", "隐藏 Velmora", "Velmora を隠す", "Masquer Velmora", "Ocultar Velmora"};
  Texts hide_others{"Hide Others", "隐藏其他", "ほかを隠す", "Masquer les autres", "Ocultar otros"};
  Texts quit{"Quit Velmora", "退出 Velmora", "Velmora を終了", "Quitter Velmora", "Salir de Velmora"};
  Texts file{"File", "文件", "ファイル", "Fichier", "Archivo"};
  Texts close_window{"Close Window", "关闭窗口", "ウインドウを閉じる", "Fermer la fenêtre", "Cerrar ventana"};
  Texts edit{"Edit", "编辑", "編集", "Édition", "Edición"};
  Texts undo{"Undo", "撤销", "取り消す", "Annuler", "Deshacer"};
  Texts redo{"Redo", "重做", "やり直す", "Rétablir", "Rehacer"};
  Texts cut{"Cut", "剪切", "カット", "Couper", "Cortar"};
  Texts copy{"Copy", "拷贝", "コピー", "Copier", "Copiar"};
  Texts paste{"Paste", "粘贴", "ペースト", "Coller", "Pegar"};
  Texts select_all{"Select All", "全选", "すべてを選択", "Tout sélectionner", "Seleccionar todo"};
  Texts view{"View", "显示", "表示", "Présentation", "Presentación"};
  Texts full_screen{"Enter Full Screen", "进入全屏幕", "フルスクリーンにする", "Passer en plein écran",
                    "Activar pantalla completa"};
  Texts window{"Window", "窗口", "ウインドウ", "Fenêtre", "Ventana"};
  Texts minimize{"Minimize", "最小化", "しまう", "Réduire", "Minimizar"};
  Texts zoom{"Zoom", "缩放", "拡大/縮小", "Zoom", "Zoom"};
  Texts help{"Help", "帮助", "ヘルプ", "Aide", "Ayuda"};
  Texts keyboard_shortcuts{"Keyboard Shortcuts…", "键盘快捷键…", "キーボードショートカット…", "Raccourcis clavier…",
                           "Atajos de teclado…"};
  Texts diagnostics{"Diagnostics…", "诊断…", "診断…", "Diagnostics…", "Diagnóstico…"};
};

// The values are the default member initialisers and point at string literals, so a view taken
// from this table stays valid for the whole run.
constexpr MenuTexts kTexts{};

// The language value is used directly as the column, so the enumerators have to follow the order
// en, zh-CN, ja, fr, es; operator[] does no range check. A row with fewer than five strings would
// still compile and give an empty text for the last languages.
std::string_view pick(const Texts& texts, NativeLanguage language) {
  return texts[static_cast<std::size_t>(language)];
}

// The id has to come from kOwnItemIds: the shell compares it with that array to find the slot for
// the item's handle.
MenuEntry own(std::string_view id, const Texts& texts, NativeLanguage language, bool enabled,
              std::string_view accelerator = {}) {
  MenuEntry entry;
  entry.kind = MenuEntry::Kind::own;
  entry.id = std::string(id);
  entry.text = std::string(pick(texts, language));
  entry.accelerator = std::string(accelerator);
  entry.enabled = enabled;
  return entry;
}

// Leaves enabled at its default of true. Recording does not disable standard items, either here or
// later, because the store holds handles for own items only.
MenuEntry standard(StandardItem item, NativeLanguage language) {
  MenuEntry entry;
  entry.kind = MenuEntry::Kind::standard;
  entry.standard = item;
  entry.text = std::string(standard_text(item, language));
  return entry;
}

// A default MenuEntry is a separator already, since its kind starts out that way.
MenuEntry separator() { return MenuEntry{}; }

}  // namespace

std::string_view standard_text(StandardItem item, NativeLanguage language) {
  switch (item) {
    case StandardItem::about: return pick(kTexts.about, language);
    case StandardItem::services: return pick(kTexts.services, language);
    case StandardItem::hide: return pick(kTexts.hide, language);
    case StandardItem::hide_others: return pick(kTexts.hide_others, language);
    case StandardItem::quit: return pick(kTexts.quit, language);
    case StandardItem::close_window: return pick(kTexts.close_window, language);
    case StandardItem::undo: return pick(kTexts.undo, language);
    case StandardItem::redo: return pick(kTexts.redo, language);
    case StandardItem::cut: return pick(kTexts.cut, language);
    case StandardItem::copy: return pick(kTexts.copy, language);
    case StandardItem::paste: return pick(kTexts.paste, language);
    case StandardItem::select_all: return pick(kTexts.select_all, language);
    case StandardItem::full_screen: return pick(kTexts.full_screen, language);
    case StandardItem::minimize: return pick(kTexts.minimize, language);
    case StandardItem::zoom: return pick(kTexts.zoom, language);
  }
  // Reached only with a value outside the enumerators, as each of them has a case above.
  return {};
}

// The structure is the same on each call; the texts and the enabled flag of the four own entries
// vary. Indexes 0 and 1 of kOwnItemIds are used in the first submenu, 2 and 3 under Help, so a
// change to that array's order must be followed here. With recording_active true, Settings starts
// disabled while Quit stays enabled.
MenuBar describe_menu(NativeLanguage language, const AboutMetadata& about, bool recording_active) {
  const bool enabled = !recording_active;
  MenuBar bar;
  bar.about = about;
  bar.submenus = {
      Submenu{"application-menu",
              "Velmora",
              {standard(StandardItem::about, language),
               own(kOwnItemIds[0], kTexts.check_for_updates, language, enabled), separator(),
               own(kOwnItemIds[1], kTexts.settings, language, enabled, "CmdOrCtrl+,"), separator(),
               standard(StandardItem::services, language), separator(), standard(StandardItem::hide, language),
               standard(StandardItem::hide_others, language), separator(), standard(StandardItem::quit, language)}},
      Submenu{"file-menu", std::string(pick(kTexts.file, language)), {standard(StandardItem::close_window, language)}},
      Submenu{"edit-menu",
              std::string(pick(kTexts.edit, language)),
              {standard(StandardItem::undo, language), standard(StandardItem::redo, language), separator(),
               standard(StandardItem::cut, language), standard(StandardItem::copy, language),
               standard(StandardItem::paste, language), standard(StandardItem::select_all, language)}},
      Submenu{"view-menu", std::string(pick(kTexts.view, language)), {standard(StandardItem::full_screen, language)}},
      Submenu{std::string(kWindowMenuId),
              std::string(pick(kTexts.window, language)),
              {standard(StandardItem::minimize, language), standard(StandardItem::zoom, language), separator(),
               standard(StandardItem::close_window, language)}},
      Submenu{std::string(kHelpMenuId),
              std::string(pick(kTexts.help, language)),
              {own(kOwnItemIds[2], kTexts.keyboard_shortcuts, language, enabled),
               own(kOwnItemIds[3], kTexts.diagnostics, language, enabled)}},
  };
  return bar;
}

const char* message(MenuError error) {
  switch (error) {
    case MenuError::create_failed: return "The application menu could not be created.";
    case MenuError::install_failed: return "The application menu could not be installed.";
  }
  // Also gives a value outside the enumerators a printable text, so the result is never null.
  return "The application menu failed.";
}

void ApplicationMenuStore::replace(ApplicationMenuItems items) {
  // Declared outside the locked block so that it outlives the lock; handle destructors are shell
  // code and should not run while mutex_ is held.
  std::optional<ApplicationMenuItems> previous;
  {
    std::lock_guard lock(mutex_);
    previous = std::exchange(items_, std::move(items));
  }
  // The previous handles are released outside the lock.
}

// Keeps the lock during the calls, so a concurrent replace cannot swap the items halfway through.
// A set_enabled implementation must not call back into this store, because the mutex is not
// recursive.
void ApplicationMenuStore::set_recording_state(bool active) {
  std::lock_guard lock(mutex_);
  if (!items_) return;
  for (const auto& item : items_->items) {
    // A slot stays null when the shell made no item for that id.
    if (item) item->set_enabled(!active);
  }
}

std::expected<BuiltMenu, MenuError> build_application_menu_for_language(MenuShell& shell, const AboutMetadata& about,
                                                                       settings::Language setting,
                                                                       bool recording_active) {
  const auto hint = shell::system_language_hint();
  const NativeLanguage language = shell::native_language_for(setting, hint);
  return shell.realise(describe_menu(language, about, recording_active));
}

std::expected<void, MenuError> update_application_menu(MenuShell& shell, const AboutMetadata& about,
                                                       ApplicationMenuStore* store,
                                                       const std::function<bool()>& recording_active,
                                                       settings::Language setting) {
  // An empty std::function throws when called, so it is tested first and counts as not recording.
  const bool active = recording_active && recording_active();
  auto built = build_application_menu_for_language(shell, about, setting, active);
  if (!built) return std::unexpected(built.error());
  // Stored before the install, so a recording change that arrives while the install is waiting
  // already reaches the new items. Moving the items out leaves built->menu intact for the next
  // line.
  if (store != nullptr) store->replace(std::move(built->items));
  return shell.install(std::move(built->menu));
}

void set_application_menu_recording_state(ApplicationMenuStore* store, bool active) {
  if (store != nullptr) store->set_recording_state(active);
}

}  // namespace velmora::lifecycle::application_menu
