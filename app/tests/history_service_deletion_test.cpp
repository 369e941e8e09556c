/*
 * Covers how history items leave the store: single deletions, batches, pruning by age and the
 * clean-up of recording sessions. The fixture creates real files through the service, and the
 * tests then check rows and files separately, because a deletion may remove one and must keep the
 * other. Files the user saved elsewhere are never removed, while thumbnails, asset folders and
 * session folders belong to the service and go with their item. Two tests at the end check how
 * missing media affects the latest screenshot and a session's state.
 */
#include <gtest/gtest.h>

#include "history_service_support.h"

namespace velmora::history::service {
namespace {

using test_support::HistoryServiceTest;
using test_support::new_id;
using test_support::read_file;
using test_support::write_file;
using types::HistoryItem;
using types::HistoryKind;
using types::HistoryMimeType;
using Kind = HistoryServiceErrorKind;
namespace fs = std::filesystem;

// A day in milliseconds, 24 * 60 * 60 * 1000, the unit of created_at_ms.
constexpr std::int64_t kDay = 86'400'000;

class HistoryDeletionTest : public HistoryServiceTest {
 protected:
  // Writes the file at the path the service hands out for this id, then returns the item as stored
  // afterwards, so that its thumbnail_path is set for the tests.
  HistoryItem with_thumbnail(const HistoryItem& item) {
    const std::string path = *svc->thumbnail_output_path(item.id);
    write_file(path, "jpeg");
    auto attached = svc->attach_thumbnail(item.id, path);
    EXPECT_TRUE(attached.has_value());
    return *attached;
  }
  HistoryItem managed_shot() {
    // A fresh id as file name keeps several items in one test from sharing a path.
    auto item = svc->archive_screenshot(saved(new_id() + ".png"), HistoryMimeType::png, 10, 10, std::nullopt);
    EXPECT_TRUE(item.has_value());
    return with_thumbnail(*item);
  }
  HistoryItem external_shot() {
    auto item = svc->record_external_screenshot(saved(new_id() + ".png"), HistoryMimeType::png, 10, 10);
    EXPECT_TRUE(item.has_value());
    return with_thumbnail(*item);
  }
  HistoryItem recording(const std::string& session) {
    auto item = svc->record_recording(recording_media(session), 1000, 10, 10, session);
    EXPECT_TRUE(item.has_value());
    return *item;
  }
  // Overwrites the stored row with a changed creation time, as the service itself stamps new
  // items. The returned copy matches the row.
  HistoryItem aged(HistoryItem item, std::int64_t created_at_ms) {
    item.created_at_ms = created_at_ms;
    store_as(item);
    return item;
  }
  bool has_row(const HistoryItem& item) { return svc->database().get(item.id).has_value(); }
};

// Asking to delete an external file is an error and changes nothing, not even the row or
// thumbnail. Without that request the row and the thumbnail go and the user's file stays.
TEST_F(HistoryDeletionTest, ExternalFilesAreOnlyEverUnlinked) {
  HistoryItem item = external_shot();
  auto denied = svc->delete_item(item.id, true);
  ASSERT_FALSE(denied.has_value());
  EXPECT_EQ(denied.error().kind, Kind::external_deletion_denied);
  EXPECT_TRUE(has_row(item));
  EXPECT_TRUE(fs::exists(item.media_path));
  EXPECT_TRUE(fs::exists(*item.thumbnail_path));

  ASSERT_TRUE(svc->delete_item(item.id, false).has_value());
  EXPECT_FALSE(has_row(item));
  EXPECT_TRUE(fs::exists(item.media_path));
  EXPECT_FALSE(fs::exists(*item.thumbnail_path));
}

TEST_F(HistoryDeletionTest, ManagedScreenshotGoesWithItsAssetFolderButNeverThroughALink) {
  HistoryItem item = managed_shot();
  const std::string folder = *svc->owned_screenshot_asset(item);
  const std::string outside = saved("outside.txt", "precious");
  // This link and the directory link below both lead to user files. Removing the folder must
  // delete the links themselves; following either would destroy outside.txt or the folder that
  // holds it.
  fs::create_symlink(outside, folder + "/link");
  fs::create_directory(folder + "/nested");
  fs::create_directory_symlink(temp.file("saved"), folder + "/nested/dirlink");

  ASSERT_TRUE(svc->delete_item(item.id, true).has_value());
  // Reads the status without following links, so a leftover link with a missing target would still
  // be noticed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
  EXPECT_FALSE(fs::exists(*item.thumbnail_path));
  EXPECT_FALSE(has_row(item));
  EXPECT_EQ(read_file(outside), "precious");

  HistoryItem kept = managed_shot();
  // Without the delete flag even a managed image stays on disk, but its thumbnail goes since that
  // is of use only to the row.
  ASSERT_TRUE(svc->delete_item(kept.id, false).has_value());
  EXPECT_TRUE(fs::exists(kept.media_path));
  EXPECT_FALSE(fs::exists(*kept.thumbnail_path));
}

TEST_F(HistoryDeletionTest, ExternalProjectFolderGoesWithoutTheFile) {
  const std::string path = saved("mine.png");
  ProjectInput project{saved("source.png"), read_file(VELMORA_FIXTURE_DIR "/history/edit-project.json")};
  auto item = svc->record_external_screenshot_project(path, HistoryMimeType::png, 10, 10, project);
  ASSERT_TRUE(item.has_value()) << item.error().message();
  const std::string folder = *svc->owned_external_screenshot_project_asset(*item);
  // The flag is false, yet the project folder goes: it was made by the service for this row, while
  // mine.png is the user's.
  ASSERT_TRUE(svc->delete_item(item->id, false).has_value());
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(fs::exists(path));
}

TEST_F(HistoryDeletionTest, RecordingsTakeTheirSessionFolder) {
  const std::string session = new_id();
  HistoryItem item = recording(session);
  ASSERT_TRUE(svc->delete_item(item.id, true).has_value());
  EXPECT_FALSE(fs::exists(recordings + "/" + session));
  EXPECT_TRUE(fs::exists(recordings));

  const std::string gone_session = new_id();
  HistoryItem gone = with_thumbnail(recording(gone_session));
  // The media is already gone. Deletion must still succeed, or such a row could never be removed.
  fs::remove_all(recordings + "/" + gone_session);
  ASSERT_TRUE(svc->delete_item(gone.id, true).has_value());
  EXPECT_FALSE(has_row(gone));
  EXPECT_FALSE(fs::exists(*gone.thumbnail_path));
}

TEST_F(HistoryDeletionTest, RefusalsComeBeforeAnythingIsRemoved) {
  HistoryItem stray = managed_shot();
  const std::string outside = saved("elsewhere.png", "data");
  stray.media_path = outside;
  // Matches the four bytes of "data", so the location outside the history folders is what the
  // refusal rests on, not a wrong size.
  stray.size_bytes = 4;
  store_as(stray);
  auto not_owned = svc->delete_item(stray.id, true);
  ASSERT_FALSE(not_owned.has_value());
  EXPECT_EQ(not_owned.error().kind, Kind::unsafe_path);
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(fs::exists(*stray.thumbnail_path));
  EXPECT_TRUE(has_row(stray));

  // An unknown id and a malformed one give the same kind of error.
  EXPECT_EQ(svc->delete_item(new_id(), true).error().kind, Kind::database);
  EXPECT_EQ(svc->delete_item("not an id", false).error().kind, Kind::database);

  // A linked thumbnail refuses after the media side went; the row stays.
  HistoryItem linked = managed_shot();
  fs::remove(*linked.thumbnail_path);
  fs::create_symlink(outside, *linked.thumbnail_path);
  auto refused = svc->delete_item(linked.id, true);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, Kind::unsafe_path);
  EXPECT_FALSE(fs::exists(linked.media_path));
  EXPECT_TRUE(has_row(linked));
  EXPECT_TRUE(fs::exists(outside));
}

TEST_F(HistoryDeletionTest, BatchesAreCheckedWholeThenDeletedOneByOne) {
  HistoryItem a = external_shot();
  HistoryItem b = external_shot();
  const std::string absent = new_id();
  // The same UUID in capitals has to count as a repeat of a.id, so a comparison of the raw strings
  // would miss it.
  std::string upper = a.id;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  std::vector<types::HistoryDeleteRequest> too_many(501, {a.id, false});
  // An empty batch, an overlong one and two with a repeated id. Differing delete flags do not make
  // a repeat acceptable.
  const std::vector<std::vector<types::HistoryDeleteRequest>> refused = {
      {}, too_many, {{b.id, false}, {upper, false}}, {{b.id, false}, {a.id, false}, {a.id, true}}};
  for (const auto& requests : refused) {
    SCOPED_TRACE(requests.size());
    auto r = svc->delete_many(requests);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, Kind::unsafe_path);
  }
  EXPECT_TRUE(has_row(a));
  // In the last list b comes before the repeated id. Its row being there shows that the whole
  // batch is checked before the first deletion.
  EXPECT_TRUE(has_row(b));

  // The absent id stands in the middle to show that one failure neither stops the batch nor undoes
  // the deletion before it.
  const std::vector<types::HistoryDeleteRequest> requests = {{a.id, false}, {absent, false}, {b.id, false}};
  auto result = svc->delete_many(requests);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->deleted_ids, (std::vector<std::string>{a.id, b.id}));
  EXPECT_EQ(result->failed_ids, std::vector<std::string>{absent});
}

TEST_F(HistoryDeletionTest, PruningTakesOnlyOldUnprotectedManagedItems) {
  const std::int64_t now = 1'700'000'000'000;
  // Seven days before now, 1,699,395,200,000. Items dated eight or nine days back are older, and
  // the one dated exactly at the cutoff is kept, so the comparison is strict.
  const std::int64_t cutoff = now - 7 * kDay;
  HistoryItem old_shot = aged(managed_shot(), now - 8 * kDay);
  HistoryItem favourite = managed_shot();
  // Set before aged() stores the item, so the flag reaches the row.
  favourite.favorite = true;
  favourite = aged(favourite, now - 8 * kDay);
  HistoryItem at_cutoff = aged(managed_shot(), cutoff);
  HistoryItem old_external = aged(external_shot(), now - 8 * kDay);

  const std::string exported_session = new_id();
  HistoryItem exported_recording = aged(recording(exported_session), now - 8 * kDay);
  // The export names the project inside this session's folder, so pruning the recording would take
  // away what the export still refers to.
  auto exported = svc->record_video_export(saved("export.mp4"), 1000, 10, 10, exported_session,
                                           recordings + "/" + exported_session + "/edit-project.json", 10);
  ASSERT_TRUE(exported.has_value()) << exported.error().message();
  const std::string protected_session = new_id();
  HistoryItem protected_recording = aged(recording(protected_session), now - 8 * kDay);
  const std::string plain_session = new_id();
  HistoryItem old_recording = aged(recording(plain_session), now - 9 * kDay);

  // The second argument names sessions to keep whatever their age.
  auto counts = svc->prune_older_than(cutoff, {protected_session});
  ASSERT_TRUE(counts.has_value());
  // The two are old_shot and old_recording.
  EXPECT_EQ(*counts, (HistoryPruneCounts{2, 0}));
  EXPECT_FALSE(has_row(old_shot));
  EXPECT_FALSE(has_row(old_recording));
  EXPECT_FALSE(fs::exists(recordings + "/" + plain_session));
  for (const HistoryItem& stays : {favourite, at_cutoff, old_external, exported_recording, protected_recording}) {
    SCOPED_TRACE(stays.title);
    EXPECT_TRUE(has_row(stays));
  }
}

TEST_F(HistoryDeletionTest, LatestScreenshotSkipsMissingMedia) {
  // An empty history is a successful call that holds no item, not an error.
  EXPECT_EQ(*svc->latest_available_screenshot(), std::nullopt);
  HistoryItem older = aged(managed_shot(), 1000);
  HistoryItem newer = aged(managed_shot(), 2000);
  EXPECT_EQ((*svc->latest_available_screenshot())->id, newer.id);
  // Only the file goes and the row stays, so the search must look at the disk and fall back to the
  // item dated 1000.
  fs::remove(newer.media_path);
  EXPECT_EQ((*svc->latest_available_screenshot())->id, older.id);
}

TEST_F(HistoryDeletionTest, DiscardedSessionRowsAndMedia) {
  const std::string session = new_id();
  // No row exists for this session yet, and nothing recorded means nothing missing.
  EXPECT_EQ(svc->recording_session_media_is_missing(session), false);
  HistoryItem rec = with_thumbnail(recording(session));
  // Shares the session id, but its file lies outside the session folder.
  auto exported = svc->record_gif_export(saved("clip.gif"), 1000, 10, 10, session,
                                         recordings + "/" + session + "/edit-project.json");
  ASSERT_TRUE(exported.has_value());
  EXPECT_EQ(svc->recording_session_media_is_missing(session), false);
  fs::remove(rec.media_path);
  // The recording's own file decides this; the GIF that is still on disk does not count for the
  // session.
  EXPECT_EQ(svc->recording_session_media_is_missing(session), true);

  // Counts one row, the recording. The export keeps its row because its file still exists
  // independently of the session.
  EXPECT_EQ(svc->delete_recording_session_metadata(session), 1u);
  EXPECT_FALSE(has_row(rec));
  EXPECT_FALSE(fs::exists(*rec.thumbnail_path));
  EXPECT_TRUE(has_row(*exported));
  EXPECT_EQ(svc->delete_recording_session_metadata("NOT-CANONICAL").error().kind, Kind::unsafe_path);
  EXPECT_EQ(svc->recording_session_media_is_missing("nope").error().kind, Kind::unsafe_path);
}

}  // namespace
}  // namespace velmora::history::service
