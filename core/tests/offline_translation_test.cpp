/*
 * Builds a small Apertium installation in a scratch folder and checks which modes installed_modes
 * finds for it, first from the program's path alone and then with APERTIUM_DATADIR set.
 */
#include "core/offline_translation.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace velmora::core::offline_translation {
namespace {

namespace fs = std::filesystem;

TEST(OfflineTranslation, InstalledModesAreTheModeFilesOfTheDataFolder) {
  std::string pattern = (fs::temp_directory_path() / "velmora-apertium.XXXXXX").string();
  const fs::path root = mkdtemp(pattern.data());
  // The Debian layout: bin/apertium beside share/apertium/modes.
  fs::create_directories(root / "bin");
  fs::create_directories(root / "share/apertium/modes");
  std::ofstream(root / "bin/apertium") << "#!/bin/sh\n";
  // README and fr-es.modes must not be reported: a name has to end in exactly .mode, and the
  // ending is dropped, so eng-spa.mode is expected as eng-spa.
  for (const char* name : {"eng-spa.mode", "spa-eng.mode", "README", "fr-es.modes"})
    std::ofstream(root / "share/apertium/modes" / name) << "";
  fs::create_directories(root / "other/modes");
  std::ofstream(root / "other/modes/es-fr.mode") << "";

  ::unsetenv("APERTIUM_DATADIR");
  EXPECT_EQ(installed_modes((root / "bin/apertium").string()), (std::set<std::string>{"eng-spa", "spa-eng"}));
  ::setenv("APERTIUM_DATADIR", (root / "other").c_str(), 1);
  // The variable replaces the folder beside the program, so eng-spa and spa-eng are gone from the
  // answer.
  EXPECT_EQ(installed_modes((root / "bin/apertium").string()), (std::set<std::string>{"es-fr"}));
  ::unsetenv("APERTIUM_DATADIR");
  EXPECT_EQ(installed_modes(""), std::set<std::string>{});
  fs::remove_all(root);
}

}  // namespace
}  // namespace velmora::core::offline_translation
