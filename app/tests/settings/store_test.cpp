/*
 * Runs the settings store against real files in a temporary folder: loading with fall-back to
 * defaults, setting unusable files aside, and saving. Each store test arranges files, calls
 * load_or_default, and compares both the settings held in memory and the bytes on disk, because
 * the two may rightly differ. Saving needs a turn from begin_saving, which is then handed to save.
 * The last test covers the lock that stays broken after a holder throws.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <stdexcept>

#include "settings/poisonable_mutex.h"
#include "settings/settings_store.h"
#include "settings_test_support.h"

namespace velmora::settings {
namespace {

using testing::kDefaultDocumentText;
using testing::read_text;
using testing::write_text;

// The store ends the file with one newline that the document text itself lacks.
const std::string kDefaultFile = kDefaultDocumentText + "\n";

// Replaces the first occurrence of a fragment and returns the edited copy, so calls can be nested
// to make several edits. A fragment that is not found records a failure, and replace then throws
// std::out_of_range, so a case cannot silently run on unedited text.
std::string with(std::string_view from, std::string_view to, std::string text = kDefaultDocumentText) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

mode_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  // Drops the file type and keeps the permission bits along with set-user-ID, set-group-ID and
  // sticky.
  return info.st_mode & 07777;
}

class SettingsStoreTest : public ::testing::Test {
 protected:
  // Must stay the first member: the paths below are built from it in order of declaration. Only
  // the root exists at the start, so a test that writes a file has to create the configuration
  // folder first.
  testing::TempFolder root;
  std::filesystem::path folder = root / "config" / "com.velmora.desktop";
  std::filesystem::path file = folder / "settings.json";
  std::filesystem::path invalid = folder / "settings.invalid.json";
  std::filesystem::path temporary = folder / "settings.json.tmp";
};

TEST_F(SettingsStoreTest, FirstStartCreatesThePrivateFolderAndWritesTheDefaults) {
  auto store = SettingsStore::load_or_default(folder);
  ASSERT_TRUE(store.has_value());
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(read_text(file), kDefaultFile);
  // Checked as a number because the comparison above uses a shared constant, which could change
  // together with the writer. It is 1445 bytes of document plus the newline.
  EXPECT_EQ(std::filesystem::file_size(file), 1446u);
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_FALSE(std::filesystem::exists(temporary));
  EXPECT_EQ((*store)->get(), AppSettings{});
}

TEST_F(SettingsStoreTest, AnUnusableFileIsSetAsideAndTheDefaultsWritten) {
  // Most cases are sound JSON with one fault: an unknown key, a refused value, another schema
  // version, or a refused shortcut. In the fifth, "ctrl+shift+a" names the same keys as the
  // default capture shortcut "Control+Shift+A", so the clash shows only after normalizing.
  const std::string cases[] = {
      with(R"("theme":"system")", R"("theme":"system","foo":1)"),
      with(R"("retentionDays":30)", R"("retentionDays":14)"),
      with(R"("schemaVersion":1)", R"("schemaVersion":2)"),
      with(R"("record":"Control+Shift+R")", R"("record":"Control+Tab")"),
      with(R"("record":"Control+Shift+R")", R"("record":"ctrl+shift+a")"),
      kDefaultDocumentText + " trailing",
      "",
      "{not json",
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes.substr(0, 60));
    std::filesystem::create_directories(folder);
    // An earlier set-aside file is already there, so the case also proves that the newer one
    // replaces it.
    write_text(invalid, "an older invalid file");
    write_text(file, bytes);
    auto store = SettingsStore::load_or_default(folder);
    ASSERT_TRUE(store.has_value());
    // The user's bytes are kept exactly, even when the file was empty.
    EXPECT_EQ(read_text(invalid), bytes);
    EXPECT_EQ(read_text(file), kDefaultFile);
    EXPECT_EQ((*store)->get(), AppSettings{});
  }
}

TEST_F(SettingsStoreTest, AUsableFileIsHeldCanonicalAndLeftAsItIs) {
  std::filesystem::create_directories(folder);
  // Two departures from the canonical form that must not count as faults: another spelling of a
  // shortcut and extra newlines at the end.
  const std::string bytes = with(R"("capture":"Control+Shift+A")", R"("capture":"shift+ctrl+x")") + "\n\n";
  write_text(file, bytes);
  auto store = SettingsStore::load_or_default(folder);
  ASSERT_TRUE(store.has_value());
  EXPECT_EQ((*store)->get()->shortcuts[ShortcutAction::capture], "Control+Shift+X");
  // Loading normalizes in memory only; the file keeps its own spelling.
  EXPECT_EQ(read_text(file), bytes);
  EXPECT_FALSE(std::filesystem::exists(invalid));
}

// An unplugged disk must not cost the user every other setting.
TEST_F(SettingsStoreTest, ASaveFolderThatHasGoneAwayDropsOnlyThatSetting) {
  std::filesystem::create_directories(folder);
  // This path is never created, which is how the test plays the missing disk.
  const std::string gone = (root / "unplugged-disk").string();
  // The dark theme is there to tell the outcomes apart: falling back to all defaults would lose
  // it, while dropping one setting keeps it.
  const std::string bytes =
      with(R"("defaultSaveDirectory":null)", R"("defaultSaveDirectory":")" + gone + R"(")",
           with(R"("theme":"system")", R"("theme":"dark")"));
  write_text(file, bytes);
  auto store = SettingsStore::load_or_default(folder);
  ASSERT_TRUE(store.has_value());
  AppSettings expected;
  expected.theme = Theme::dark;
  EXPECT_EQ((*store)->get(), expected);
  // The folder's name stays in the file although the loaded settings leave it out.
  EXPECT_EQ(read_text(file), bytes);
  EXPECT_FALSE(std::filesystem::exists(invalid));

  // Any other fault alongside it still sets the file aside.
  write_text(file, with(R"("schemaVersion":1)", R"("schemaVersion":2)", bytes));
  ASSERT_TRUE(SettingsStore::load_or_default(folder).has_value());
  EXPECT_EQ(read_text(file), kDefaultFile);
}

TEST_F(SettingsStoreTest, StartUpStopsWhenTheFilesCannotBeHandled) {
  struct Case {
    const char* name;
    // Runs inside the loop, after the configuration folder has been wiped; arranging everything up
    // front would lose it.
    std::function<void()> arrange;
  } cases[] = {
      {"a folder named settings.json", [&] { std::filesystem::create_directories(file); }},
      {"a folder named settings.invalid.json in the way of setting aside",
       [&] {
         std::filesystem::create_directories(invalid);
         // "{}" is not a usable document, so the store has to move it aside and meets the folder
         // at the target name.
         write_text(file, "{}");
       }},
      {"a folder in place of settings.json.tmp", [&] { std::filesystem::create_directories(temporary); }},
      {"a file in place of the configuration folder",
       [&] {
         // Only the parent is created, so that the last path component can be a plain file.
         std::filesystem::create_directories(folder.parent_path());
         write_text(folder, "");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(root / "config");
    c.arrange();
    auto store = SettingsStore::load_or_default(folder);
    ASSERT_FALSE(store.has_value());
    EXPECT_EQ(store.error(), SettingsError::Filesystem);
  }
}

TEST_F(SettingsStoreTest, SaveWritesTheCanonicalDocumentOrChangesNothing) {
  auto store = std::move(SettingsStore::load_or_default(folder).value());
  AppSettings next;
  next.shortcuts[ShortcutAction::capture] = "ctrl+shift+z";
  {
    // The turn lives in this block so that it is over before the loop below asks for the next one.
    auto turn = store->begin_saving();
    auto saved = store->save(next, turn);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->shortcuts[ShortcutAction::capture], "Control+Shift+Z");
    EXPECT_EQ(store->get(), *saved);
    EXPECT_EQ(read_text(file), write_app_settings(*saved).value() + "\n");
  }
  const std::string stored = read_text(file);
  // Holds Control+Shift+Z for capture and so differs from AppSettings{}; a refused save that still
  // took effect would be noticed.
  const AppSettings held = store->get().value();

  AppSettings invalid_document;
  invalid_document.file_name_pattern = "";
  // A folder at the temporary path makes writing impossible, so even the valid AppSettings{} is
  // refused. The other document has an empty file name pattern.
  std::filesystem::create_directories(temporary);
  for (const AppSettings& refused : {invalid_document, AppSettings{}}) {
    auto turn = store->begin_saving();
    EXPECT_FALSE(store->save(refused, turn).has_value());
    EXPECT_EQ(store->get(), held);
    EXPECT_EQ(read_text(file), stored);
  }
  // The folder has to go before a plain file can take its name.
  std::filesystem::remove(temporary);

  // A stale temporary file from a crashed write does not block the next one.
  write_text(temporary, "stale");
  auto turn = store->begin_saving();
  EXPECT_TRUE(store->save(AppSettings{}, turn).has_value());
  EXPECT_EQ(read_text(file), kDefaultFile);
  EXPECT_FALSE(std::filesystem::exists(temporary));
}

TEST(PoisonableMutex, AHolderThatFailsBreaksTheLockForGood) {
  PoisonableMutex<int> value(1);
  EXPECT_EQ(value.with_lock([](int& v) { return v + 1; }), 2);
  // The change to 5 is made before the throw, leaving the value half updated. The exception still
  // reaches the caller.
  EXPECT_THROW(value.with_lock([](int& v) -> int {
    v = 5;
    throw std::runtime_error("half done");
  }),
               std::runtime_error);
  // The function is not run again on the half-changed value: the result is empty, neither 1 nor 5.
  EXPECT_EQ(value.with_lock([](int& v) { return v; }), std::nullopt);
  EXPECT_FALSE(value.with_lock([](int&) {}));
}

}  // namespace
}  // namespace velmora::settings
