// The language of native texts: a fixed setting wins, "system" reads the
// environment's first language variable.

#include <gtest/gtest.h>
#include <stdlib.h>

#include "shell/native_texts.h"

namespace velmora::shell {
namespace {

using settings::Language;

// The hint is passed in as an argument, so these cases do not touch the environment. A fixed
// setting ignores it; with `system`, the first two letters decide, in either case.
TEST(NativeTexts, LanguageFromTheSettingOrTheFirstTwoBytesOfTheHint) {
  struct Case {
    Language setting;
    std::optional<std::string_view> hint;
    NativeLanguage language;
  };
  // "zh-Hant-TW" and "ZH_tw.UTF-8" both come down to "zh" and so to zh_cn, the one Chinese table
  // here. A missing, empty or one-letter hint falls back to English, as do codes without a table:
  // "de", "C", and "jp", which is not the code "ja".
  const Case cases[] = {
      {Language::fr, "ja_JP.UTF-8", NativeLanguage::fr},
      {Language::zhCN, std::nullopt, NativeLanguage::zh_cn},
      {Language::en, "es", NativeLanguage::en},
      {Language::system, std::nullopt, NativeLanguage::en},
      {Language::system, "", NativeLanguage::en},
      {Language::system, "z", NativeLanguage::en},
      {Language::system, "zh-Hant-TW", NativeLanguage::zh_cn},
      {Language::system, "ZH_tw.UTF-8", NativeLanguage::zh_cn},
      {Language::system, "zh", NativeLanguage::zh_cn},
      {Language::system, "fr-CA", NativeLanguage::fr},
      {Language::system, "fr:en", NativeLanguage::fr},
      {Language::system, "Es_ES", NativeLanguage::es},
      {Language::system, "ja_JP.UTF-8", NativeLanguage::ja},
      {Language::system, "de-DE", NativeLanguage::en},
      {Language::system, "C", NativeLanguage::en},
      {Language::system, "jp", NativeLanguage::en},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.hint.value_or("(none)")));
    EXPECT_EQ(native_language_for(c.setting, c.hint), c.language);
  }
}

// Checks the chain from the environment to a displayed title, in the order LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG.
TEST(NativeTexts, SystemHintIsTheFirstSetNonEmptyVariable) {
  struct Case {
    const char* language;
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    std::optional<std::string> hint;
    std::string_view history_title;
  };
  // A set but empty variable is passed over like an unset one, and so is the value "\xff\xfe",
  // which is not valid UTF-8. The hint comes back whole: "fr:en" stays "fr:en", and only the
  // choice of language cuts it to "fr".
  const Case cases[] = {
      {nullptr, nullptr, nullptr, "ja_JP.UTF-8", "ja_JP.UTF-8", "Velmora 履歴"},
      {"fr:en", nullptr, nullptr, "de_DE.UTF-8", "fr:en", "Historique Velmora"},
      {nullptr, nullptr, nullptr, "de_DE.UTF-8", "de_DE.UTF-8", "Velmora History"},
      {"", "", "es_ES.UTF-8", "fr_FR.UTF-8", "es_ES.UTF-8", "Historial de Velmora"},
      {nullptr, "zh_CN.UTF-8", "fr_FR", nullptr, "zh_CN.UTF-8", "Velmora 历史记录"},
      {"\xff\xfe", nullptr, nullptr, "fr_FR.UTF-8", "fr_FR.UTF-8", "Historique Velmora"},
      {nullptr, nullptr, nullptr, nullptr, std::nullopt, "Velmora History"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang ? c.lang : "(no LANG)");
    const std::pair<const char*, const char*> variables[] = {
        {"LANGUAGE", c.language}, {"LC_ALL", c.lc_all}, {"LC_MESSAGES", c.lc_messages}, {"LANG", c.lang}};
    // All four are set or removed for each case, so neither the machine's own values nor the
    // previous case's can leak in. An empty string is a non-null pointer and is really set as
    // empty.
    for (const auto& [name, value] : variables) {
      if (value) {
        ::setenv(name, value, 1);
      } else {
        ::unsetenv(name);
      }
    }
    EXPECT_EQ(system_language_hint(), c.hint);
    EXPECT_EQ(tray_strings(Language::system).history_title, c.history_title);
  }
}

// The settings are fixed ones, so the variables left by other tests have no say. The pin labels
// take a language already resolved, while the tray strings and the quick history label resolve the
// setting themselves.
TEST(NativeTexts, EachLanguageHasItsOwnTable) {
  EXPECT_EQ(tray_strings(Language::fr).history_title, "Historique Velmora");
  EXPECT_EQ(tray_strings(Language::fr).editor_title, "Éditeur Velmora");
  EXPECT_EQ(tray_strings(Language::en).cancel_recording, "Cancel Recording\u2026");
  EXPECT_EQ(tray_strings(Language::ja).recording_tooltip, "Velmora \u00b7 録画中");
  EXPECT_EQ(tray_strings(Language::es).pin_title, "Capturas fijadas de Velmora");
  EXPECT_EQ(quick_history_label(Language::zhCN), "快速历史");
  EXPECT_EQ(hide_pins_label(NativeLanguage::fr), "Masquer toutes les épingles");
  EXPECT_EQ(restore_pins_label(NativeLanguage::es), "Restaurar todas las capturas fijadas");
}

}  // namespace
}  // namespace velmora::shell
