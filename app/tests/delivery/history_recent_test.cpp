/*
 * Checks the recent-items submenu from its contents to the actions behind it. refresh() builds the
 * submenu from the library in the state, entry_title() shortens titles, dispatch() acts on a
 * chosen id, and RecentItemsMenu joins the submenu with the app's own tray entries. Chosen actions
 * run on an executor, so tests wait for the pool before reading the dialogs. Menu entries are tied
 * to files as well as rows: an item whose file is gone is left out.
 */
#include <gtest/gtest.h>

#include <asio/thread_pool.hpp>
#include <chrono>
#include <thread>

#include "delivery_test_support.h"
#include "history/recent.h"
#include "shell/fake_desktop.h"

namespace velmora::history::recent {
namespace {

using delivery_testing::DeliveryFixture;
using settings::Language;
namespace fs = std::filesystem;

types::HistoryItem add(DeliveryFixture& f, std::int64_t created_at, const std::string& title) {
  const std::string path = f.temp.file(title + ".png");
  history::test_support::write_file(path, delivery_testing::png(2, 2));
  auto item = f.library->record_external_screenshot(path, types::HistoryMimeType::png, 2, 2).value();
  // Replaces the time given at filing, so a test decides the order itself. The title also names
  // the file, so titles within one test must differ.
  item.created_at_ms = created_at;
  item.title = title;
  EXPECT_TRUE(f.library->database().upsert(item));
  return item;
}

std::vector<std::string> labels_of(const shell::TrayMenuItem& submenu) {
  std::vector<std::string> out;
  for (const auto& entry : submenu.children) out.push_back(entry.label);
  return out;
}

TEST(RecentItems, FiveNewestPresentEntriesWithTheirFourActions) {
  DeliveryFixture f;
  std::vector<types::HistoryItem> items;
  // Times run from 1000 to 7000, which makes "entry 7" the newest.
  for (int i = 1; i <= 7; ++i) items.push_back(add(f, 1000 * i, "entry " + std::to_string(i)));
  // The two newest lose their files but keep their rows. The menu must look past them and still
  // fill five places, "entry 5" to "entry 1"; reading just five rows would leave three.
  fs::remove(items[6].media_path);
  fs::remove(items[5].media_path);

  auto submenu = refresh(*f.state, Language::en);
  EXPECT_EQ(submenu.label, "Recent Items");
  EXPECT_EQ(labels_of(submenu), (std::vector<std::string>{"entry 5", "entry 4", "entry 3", "entry 2", "entry 1"}));
  const auto& first = submenu.children.front();
  // Index 4 is "entry 5", the newest item that still has a file.
  const std::string& id = items[4].id;
  // The ids have the form "recent:action:item id", which dispatch() takes apart again. Order
  // matters too, as the edit test picks the second child.
  EXPECT_EQ(first.children, (std::vector<shell::TrayMenuItem>{{"recent:copy:" + id, "Copy", true, {}},
                                                               {"recent:edit:" + id, "Edit Again", true, {}},
                                                               {"recent:reveal:" + id, "Show in File Manager", true, {}},
                                                               {"recent:preview:" + id, "Quick Look", true, {}}}));
}

TEST(RecentItems, EmptyOrUnreadableHistoryShowsOneDisabledEntry) {
  DeliveryFixture f;
  for (bool installed : {true, false}) {
    SCOPED_TRACE(installed);
    // The second round installs a null library. It must give the same placeholder as an empty one,
    // not an error.
    f.state->history.install(installed ? f.library : nullptr);
    auto submenu = refresh(*f.state, Language::fr);
    EXPECT_EQ(submenu.label, "Éléments récents");
    ASSERT_EQ(submenu.children.size(), 1u);
    EXPECT_EQ(submenu.children[0].label, "Aucun élément récent");
    EXPECT_FALSE(submenu.children[0].enabled);
  }
}

// The limit counts characters, not bytes. 47 letters and one "é" are 49 bytes but 48 characters,
// so they stay whole. 48 letters and "éé" are 50 characters and are cut to 48, with the ellipsis
// added on top.
TEST(RecentItems, TitlesAreCutAtFortyEightCharacters) {
  struct Case {
    std::string title;
    std::string shown;
  };
  const std::string e48(48, 'e');
  const Case cases[] = {
      {e48, e48},
      {e48 + "f", e48 + "…"},
      {std::string(47, 'a') + "é", std::string(47, 'a') + "é"},
      {std::string(48, 'a') + "éé", std::string(48, 'a') + "…"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(entry_title(c.title), c.shown);
  }
}

TEST(RecentItems, EditAgainOnlyForWhatCanBeReedited) {
  DeliveryFixture f;
  auto base = add(f, 1, "png");
  auto recording = base;
  // A new id makes the upsert add a row; with the old id it would replace the PNG.
  recording.id = core::Uuid::v4().to_string();
  recording.kind = types::HistoryKind::recording;
  recording.mime_type = types::HistoryMimeType::mp4;
  recording.duration_ms = 1000;
  // The test writes no project file at this path, and the entry must come out disabled: a stored
  // path alone is not enough to edit again.
  recording.edit_project_path = "/x/edit-project.json";
  recording.created_at_ms = 2;
  recording.title = "recording";
  recording.media_path = history::test_support::write_file(f.temp.file("recording.mp4"), "video");
  // Matches the five bytes of "video" written above, so row and file agree.
  recording.size_bytes = 5;
  ASSERT_TRUE(f.library->database().upsert(recording));
  auto gif = recording;
  gif.id = core::Uuid::v4().to_string();
  gif.kind = types::HistoryKind::video_export;
  gif.mime_type = types::HistoryMimeType::gif;
  gif.source_session_id = core::Uuid::v4().to_string();
  gif.created_at_ms = 3;
  gif.title = "gif";
  gif.media_path = history::test_support::write_file(f.temp.file("export.gif"), "GIF89a");
  gif.size_bytes = 6;
  ASSERT_TRUE(f.library->database().upsert(gif));

  auto submenu = refresh(*f.state, Language::en);
  std::map<std::string, bool> edit;
  // Child 1 is the "Edit Again" action, after "Copy".
  for (const auto& entry : submenu.children) edit[entry.label] = entry.children[1].enabled;
  EXPECT_EQ(edit, (std::map<std::string, bool>{{"png", true}, {"recording", false}, {"gif", false}}));
}

// The return value says whether the id belongs to this menu, not whether the action worked.
// Anything starting with "recent:" is taken, even when malformed, while "recent" without the colon
// is left to others.
TEST(RecentItems, DispatchTakesEveryRecentIdAndReportsFailures) {
  DeliveryFixture f;
  ::setenv("LANG", "C", 1);
  asio::thread_pool pool(1);
  struct Case {
    std::string id;
    bool handled;
  };
  const std::string unknown = core::Uuid::v4().to_string();
  const Case cases[] = {
      {"settings", false},          {"recent:copy", true},         {"recent:copy:not-a-uuid", true},
      {"recent:zoom:" + unknown, true}, {"recent", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(dispatch(f.state, pool.get_executor(), c.id), c.handled);
  }
  // Waits for the posted work to finish, so the dialog list is complete when it is read.
  pool.wait();
  // Malformed ids and unknown actions are swallowed without a dialog.
  EXPECT_TRUE(f.shell->dialogs().empty());

  // A failing action shows the dialog in the settings' language (the
  // defaults' "system" here, resolved from the environment).
  ::setenv("LANGUAGE", "fr_FR", 1);
  // A new pool is needed, because one that has been waited for runs no further work.
  asio::thread_pool second(1);
  // The id is well formed but has no row, so the copy itself fails, and that does show a dialog.
  EXPECT_TRUE(dispatch(f.state, second.get_executor(), "recent:copy:" + unknown));
  second.wait();
  ::unsetenv("LANGUAGE");
  EXPECT_EQ(f.shell->dialogs(),
            (std::vector<std::string>{"Velmora|Action impossible. Ouvrez l’historique pour réessayer."}));
}

TEST(RecentItems, TheTrayMenuCarriesTheSubmenuAndRoutesChoices) {
  DeliveryFixture f;
  auto item = add(f, 1, "only");
  shell::FakeTray tray;
  asio::thread_pool pool(1);
  std::vector<std::string> own_chosen;
  // The 1 is the position of the submenu among the two own entries, giving Capture, Recent Items,
  // Quit.
  RecentItemsMenu menu(tray, f.state, pool.get_executor(),
                       {{"capture", "Capture", true, {}}, {"quit", "Quit", true, {}}}, 1,
                       [&](const std::string& id) { own_chosen.push_back(id); });
  menu.rebuild(Language::en);
  ASSERT_EQ(tray.menu.size(), 3u);
  EXPECT_EQ(tray.menu[1].label, "Recent Items");
  EXPECT_EQ(tray.menu[1].children[0].label, "only");
  tray.choose("quit");
  // Goes to dispatch() and not to the callback, so `own_chosen` holds only "quit".
  tray.choose("recent:zoom:" + item.id);
  pool.wait();
  EXPECT_EQ(own_chosen, (std::vector<std::string>{"quit"}));

  fs::remove(item.media_path);
  // The submenu changes only on a rebuild, which reads the library again and drops the item whose
  // file is gone.
  menu.rebuild(Language::en);
  EXPECT_EQ(tray.menu[1].children[0].label, "No recent items");
}

}  // namespace
}  // namespace velmora::history::recent
