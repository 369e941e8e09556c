/*
 * Picks one of five languages and hands out the native texts for it from constant tables. A
 * setting goes through native_language, which fetches the environment's hint and passes it to
 * native_language_for; the resulting enum value, turned into a number by index, selects the row in
 * each table. Some getters take the setting and resolve it on every call, while others take an
 * already resolved language, so a caller can resolve once and use the same language for several
 * texts. The tables have static storage, so the returned references and views stay valid after the
 * call.
 */
#include "shell/native_texts.h"

#include <glib.h>

#include <cstdlib>

namespace velmora::shell {
namespace {

using settings::Language;

// Rows follow NativeLanguage and the strings in a row fill TrayStrings by position. Swapping two
// strings still compiles and shows the wrong text, and leaving one out shifts those after it and
// leaves pin_title empty. A new field therefore needs its string at the same place in all five
// rows.
constexpr std::array<TrayStrings, 5> kTrayStrings{{
    {"Capture Screenshot", "Capture Text", "Record Screen", "Pause Recording", "Resume Recording", "Stop Recording",
     "Cancel Recording\u2026", "Show Recording Controls", "Hide Recording Controls", "History", "Settings\u2026",
     "Screen Recording Permission\u2026", "Quit Velmora", "Velmora \u00b7 Recording", "Velmora History",
     "Velmora Settings", "Velmora Editor", "Velmora Recording", "Velmora Pin"},
    {"截图", "识别屏幕文字", "录屏", "暂停录屏", "继续录屏", "停止录屏", "取消录屏\u2026", "显示录屏控制条",
     "隐藏录屏控制条", "历史记录", "设置\u2026", "屏幕录制权限\u2026", "退出 Velmora", "Velmora \u00b7 录屏中",
     "Velmora 历史记录", "Velmora 设置", "Velmora 编辑", "Velmora 录屏", "Velmora 置顶截图"},
    {"スクリーンショットをキャプチャ", "画面のテキストを認識", "画面を録画", "録画を一時停止", "録画を再開",
     "録画を停止", "録画をキャンセル\u2026", "録画コントロールを表示", "録画コントロールを隠す", "履歴", "設定\u2026",
     "画面収録の権限\u2026", "Velmora を終了", "Velmora \u00b7 録画中", "Velmora 履歴", "Velmora 設定",
     "Velmora エディタ", "Velmora 録画", "Velmora ピン留め"},
    {"Capture d'écran", "Capturer du texte", "Enregistrer l'écran", "Suspendre l'enregistrement",
     "Reprendre l'enregistrement", "Arrêter l'enregistrement", "Annuler l'enregistrement\u2026",
     "Afficher les commandes d'enregistrement", "Masquer les commandes d'enregistrement", "Historique",
     "Réglages\u2026", "Autorisation d'enregistrement de l'écran\u2026", "Quitter Velmora",
     "Velmora \u00b7 Enregistrement", "Historique Velmora", "Réglages Velmora", "Éditeur Velmora",
     "Enregistrement Velmora", "Épingles Velmora"},
    {"Capturar pantalla", "Capturar texto", "Grabar pantalla", "Pausar grabación", "Reanudar grabación",
     "Detener grabación", "Cancelar grabación\u2026", "Mostrar controles de grabación",
     "Ocultar controles de grabación", "Historial", "Ajustes\u2026", "Permiso de grabación de pantalla\u2026",
     "Salir de Velmora", "Velmora \u00b7 Grabando", "Historial de Velmora", "Ajustes de Velmora",
     "Editor de Velmora", "Grabación de Velmora", "Capturas fijadas de Velmora"},
}};

// One label per language, in NativeLanguage order; a shorter list would still compile and leave
// the last languages with an empty view.
constexpr std::array<std::string_view, 5> kHidePins{"Hide All Pins", "隐藏所有贴图", "すべてのピンを隠す",
                                                    "Masquer toutes les épingles",
                                                    "Ocultar todas las capturas fijadas"};
constexpr std::array<std::string_view, 5> kRestorePins{"Restore All Pins", "恢复所有贴图", "すべてのピンを復元",
                                                       "Restaurer toutes les épingles",
                                                       "Restaurar todas las capturas fijadas"};
// Kept apart from the quick history entry in kShortcutDescriptions because the wording differs,
// for example in the capitals of the English text.
constexpr std::array<std::string_view, 5> kQuickHistory{"Quick History", "快速历史", "クイック履歴",
                                                        "Historique rapide", "Historial rápido"};

// In ShortcutAction's order, the settings page's words for each action.
constexpr std::array<std::array<std::string_view, settings::kShortcutActionCount>, 5> kShortcutDescriptions{{
    {"Capture screenshot", "Capture text", "Record screen", "Pause or resume recording", "Stop recording",
     "Copy last capture", "Quick history", "Repeat last region"},
    {"截图", "截取文字", "录制屏幕", "暂停或继续录制", "停止录制", "复制上次截图", "快速历史记录", "重复上次区域"},
    {"スクリーンショットを撮る", "テキストをキャプチャ", "画面を録画", "録画を一時停止または再開", "録画を停止",
     "最後のキャプチャをコピー", "クイック履歴", "前回の範囲を繰り返す"},
    {"Faire une capture d’écran", "Capturer du texte", "Enregistrer l’écran",
     "Mettre en pause ou reprendre l’enregistrement", "Arrêter l’enregistrement",
     "Copier la dernière capture", "Historique rapide", "Répéter la dernière zone"},
    {"Hacer captura de pantalla", "Capturar texto", "Grabar pantalla", "Pausar o reanudar la grabación",
     "Detener grabación", "Copiar la última captura", "Historial rápido", "Repetir la última región"},
}};

// Each row is title, play, pause, matching the field order of PreviewStrings.
constexpr std::array<PreviewStrings, 5> kPreviewStrings{{
    {"Quick Look", "Play", "Pause"},
    {"快速预览", "播放", "暂停"},
    {"クイックルック", "再生", "一時停止"},
    {"Coup d’œil", "Lire", "Pause"},
    {"Vista rápida", "Reproducir", "Pausa"},
}};

// The enumerator's value is the row number, so fr gives 3, the fourth row. The lookups use
// unchecked operator[], so the language must be one of the five enumerators.
std::size_t index(NativeLanguage language) { return static_cast<std::size_t>(language); }

}  // namespace

// Returns the variable's whole value, such as "ja_JP.UTF-8" or a list like "fr:en", and leaves the
// parsing to native_language_for. The first usable variable ends the search even if its language
// has no table: with LC_ALL=C and LANG=fr_FR.UTF-8 the result is "C", which leads to English.
std::optional<std::string> system_language_hint() {
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    // The length -1 makes GLib read up to the terminating null, so the null pointer check has to
    // come first. Invalid text only skips this variable; the next one is still tried.
    if (!g_utf8_validate(value, -1, nullptr)) continue;
    // Copied because the memory getenv points to can change when the environment is modified.
    return std::string(value);
  }
  return std::nullopt;
}

NativeLanguage native_language_for(Language setting, std::optional<std::string_view> hint) {
  switch (setting) {
    case Language::en: return NativeLanguage::en;
    case Language::zhCN: return NativeLanguage::zh_cn;
    case Language::ja: return NativeLanguage::ja;
    case Language::fr: return NativeLanguage::fr;
    case Language::es: return NativeLanguage::es;
    // Only this case goes on to the hint; the fixed languages have returned without looking at it.
    case Language::system: break;
  }
  // Guards the two reads below; a missing hint or a one-byte one such as "C" ends here.
  if (!hint || hint->size() < 2) return NativeLanguage::en;
  // Changes ASCII letters only and doesn't depend on the process locale, so bytes of multi-byte
  // characters pass through as they are.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // "ZH_TW.UTF-8" becomes "zh" and so gets the zh_cn texts, since region and script are never
  // compared.
  const char prefix[] = {lower((*hint)[0]), lower((*hint)[1]), '\0'};
  std::string_view two(prefix, 2);
  if (two == "zh") return NativeLanguage::zh_cn;
  if (two == "ja") return NativeLanguage::ja;
  if (two == "fr") return NativeLanguage::fr;
  if (two == "es") return NativeLanguage::es;
  return NativeLanguage::en;
}

// The environment is read even when the setting is a fixed language; the hint then has no effect.
NativeLanguage native_language(Language setting) {
  auto hint = system_language_hint();
  // The view borrows from the local hint string, which outlives the call, and the result is a
  // plain enum value that keeps no reference to it.
  return native_language_for(setting, hint ? std::optional<std::string_view>(*hint) : std::nullopt);
}

const TrayStrings& tray_strings_for(NativeLanguage language) { return kTrayStrings[index(language)]; }
const TrayStrings& tray_strings(Language setting) { return tray_strings_for(native_language(setting)); }
std::string_view quick_history_label(Language setting) { return kQuickHistory[index(native_language(setting))]; }
const PreviewStrings& preview_strings(Language setting) { return kPreviewStrings[index(native_language(setting))]; }
std::string_view hide_pins_label(NativeLanguage language) { return kHidePins[index(language)]; }
std::string_view restore_pins_label(NativeLanguage language) { return kRestorePins[index(language)]; }
// The action's value is the column, so it must be below kShortcutActionCount, and a change to the
// order of ShortcutAction needs the same change in every row.
std::string_view shortcut_description(NativeLanguage language, settings::ShortcutAction action) {
  return kShortcutDescriptions[index(language)][static_cast<std::size_t>(action)];
}

}  // namespace velmora::shell
