/*
 * Runs the history service against real files and a real database, checking both the returned
 * values and what is left on disk. The first tests use the factory or free functions directly; the
 * others use the fixture, which supplies a service whose recordings root and saved folder are
 * ready. Most cases file a screenshot or recording, alter the file or its stored row, then file it
 * again to see which fields survive. Refusals are checked by error kind, and often by confirming
 * that the row or file was left alone.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "history/sqlite.h"
#include "history_service_support.h"

namespace velmora::history::service {
namespace {

using test_support::HistoryServiceTest;
using test_support::new_id;
using test_support::TempFolder;
using test_support::write_file;
using types::HistoryKind;
using types::HistoryMimeType;
using Kind = HistoryServiceErrorKind;

TEST(HistoryServiceOpen, CreatesThePrivateLibraryFolders) {
  TempFolder temp;
  // The parent folder data does not exist yet, so opening the library must create the whole chain.
  const std::string root = temp.file("data/history");
  auto svc = HistoryService::new_with_owned_roots(root, {temp.file("data/recordings")});
  ASSERT_TRUE(svc.has_value()) << svc.error().message();
  // The empty name checks the root itself; the other two are its subfolders.
  for (const char* name : {"", "/assets", "/thumbnails"}) {
    struct stat st{};
    ASSERT_EQ(::stat((root + name).c_str(), &st), 0) << name;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask drops the file type bits and keeps the permissions, which must give access to the
    // owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << name;
  }
  auto c = sqlite::Connection::open(root + "/history.sqlite3", SQLITE_OPEN_READONLY);
  ASSERT_TRUE(c.has_value());
  auto s = c->prepare("PRAGMA user_version");
  // step must run before the column is read, since it is what moves the statement onto the row.
  ASSERT_TRUE(s.has_value() && *s->step());
  EXPECT_EQ(s->column_int64(0), 4);
}

TEST(HistoryServiceOpen, AssetsThatIsAFileFails) {
  TempFolder temp;
  std::filesystem::create_directories(temp.file("history"));
  // A plain file takes the name the service needs for a folder, so opening fails with a filesystem
  // error.
  write_file(temp.file("history/assets"), "x");
  auto svc = HistoryService::new_with_owned_roots(temp.file("history"), {});
  ASSERT_FALSE(svc.has_value());
  EXPECT_EQ(svc.error().kind, Kind::filesystem);
}

TEST(HistoryServiceErrors, ConvertToFixedCommandErrors) {
  // The JSON is compared as text, so key order and wording count too. Database and filesystem
  // errors give the same general message, which keeps their details from the caller.
  struct Case {
    HistoryServiceError error;
    const char* json;
  };
  const Case cases[] = {
      {HistoryServiceError::database(database::HistoryError::of(database::HistoryErrorKind::invalid_item)),
       R"({"code":"internal","message":"Local history is temporarily unavailable.","recoverable":true})"},
      {HistoryServiceError::of(Kind::filesystem),
       R"({"code":"internal","message":"Local history is temporarily unavailable.","recoverable":true})"},
      {HistoryServiceError::of(Kind::unsafe_path),
       R"({"code":"historyUnavailable","message":"The history file is missing or unsafe.","recoverable":true})"},
      {HistoryServiceError::of(Kind::external_deletion_denied),
       R"({"code":"historyUnavailable","message":"External files can only be unlinked from history.","recoverable":true})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.message());
    EXPECT_EQ(*core::json::write(to_command_error(c.error)), c.json);
  }
}

TEST(HistoryRetention, CutOffFollowsTheSettingAndSaturates) {
  constexpr std::int64_t now = 1'700'000'000'000;
  EXPECT_EQ(retention_cutoff_ms(0, now), std::nullopt);
  // Seven days are 7 * 86,400,000 = 604,800,000 ms, subtracted from now. Zero gives no cut-off at
  // all.
  EXPECT_EQ(retention_cutoff_ms(7, now), now - 604'800'000);
  EXPECT_EQ(retention_cutoff_ms(30, now), now - 2'592'000'000);
  EXPECT_EQ(retention_cutoff_ms(90, now), now - 7'776'000'000);
  EXPECT_EQ(retention_cutoff_ms(365, now), now - 31'536'000'000);
  // Only certain day counts are accepted: 14 gives no cut-off rather than one computed from it.
  EXPECT_EQ(retention_cutoff_ms(14, now), std::nullopt);
  // Subtracting seven days from five above the minimum would overflow, so the result stops at the
  // smallest value.
  EXPECT_EQ(retention_cutoff_ms(7, std::numeric_limits<std::int64_t>::min() + 5),
            std::numeric_limits<std::int64_t>::min());
}

TEST_F(HistoryServiceTest, TheFileCheckRefusesAnythingButANonEmptyRegularFile) {
  const std::string good = saved("good.png");
  std::filesystem::create_symlink(good, temp.file("saved/link.png"));
  std::filesystem::create_directory(temp.file("saved/folder.png"));
  write_file(temp.file("saved/empty.png"), "");
  EXPECT_TRUE(validate_regular_file(good).has_value());
  // In order: a relative path, one with a parent step, a symbolic link, a folder, an empty file
  // and a missing one. The second and third lead to the good file, so it is the form of the path
  // that gets them refused.
  for (const std::string& path : {std::string("saved/good.png"), temp.file("saved/../saved/good.png"),
                                  temp.file("saved/link.png"), temp.file("saved/folder.png"),
                                  temp.file("saved/empty.png"), temp.file("saved/absent.png")}) {
    SCOPED_TRACE(path);
    auto r = svc->record_external_screenshot(path, HistoryMimeType::png, 10, 10);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, Kind::unsafe_path);
  }
}

TEST_F(HistoryServiceTest, FilingAKnownFileKeepsItsIdentity) {
  const std::string path = saved("shot.png", "1234");
  auto first = svc->record_external_screenshot(path, HistoryMimeType::png, 10, 20);
  ASSERT_TRUE(first.has_value()) << first.error().message();
  EXPECT_EQ(first->title, "shot.png");
  EXPECT_FALSE(first->managed);
  auto favored = *first;
  favored.favorite = true;
  // Marks the row as a favourite behind the service's back, so that filing the file again has
  // something to preserve.
  store_as(favored);

  // The same path now holds six bytes instead of four, which size_bytes must reflect below.
  write_file(path, "123456");
  auto second = svc->record_external_screenshot(path, HistoryMimeType::png, 30, 40);
  ASSERT_TRUE(second.has_value()) << second.error().message();
  // The path identifies the item: id, title, creation time and favourite mark are kept, while size
  // and dimensions are taken afresh.
  EXPECT_EQ(second->id, first->id);
  EXPECT_EQ(second->title, first->title);
  EXPECT_EQ(second->created_at_ms, first->created_at_ms);
  EXPECT_TRUE(second->favorite);
  EXPECT_EQ(second->size_bytes, 6u);
  EXPECT_EQ(second->width_pixels, 30u);
  EXPECT_EQ(svc->all_items()->size(), 1u);

  // Another media type for the same file is not the same item.
  auto jpeg = svc->record_external_screenshot(path, HistoryMimeType::jpeg, 30, 40);
  ASSERT_FALSE(jpeg.has_value());
  EXPECT_EQ(jpeg.error().kind, Kind::unsafe_path);
  // The refused call must not have changed the stored type either.
  EXPECT_EQ(svc->database().get(first->id)->mime_type, HistoryMimeType::png);

  // GIF is refused as a screenshot type even for a new file, and no row is added.
  auto gif = svc->record_external_screenshot(saved("anim.gif"), HistoryMimeType::gif, 1, 1);
  ASSERT_FALSE(gif.has_value());
  EXPECT_EQ(gif.error().kind, Kind::unsafe_path);
  EXPECT_EQ(svc->all_items()->size(), 1u);
}

TEST_F(HistoryServiceTest, FileNameTitlesAreShortenedToTheLibraryLimit) {
  struct Case {
    std::string name;
    std::string title;
  };
  // Each accented letter takes two bytes in UTF-8, which separates a limit in characters from one
  // in bytes.
  auto accents = [](int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "\u00e9";
    return out;
  };
  // The limit is 240 characters and the extension survives the cut. In the second case 245 + 4 =
  // 249 is too long, so 236 letters stay with the four of ".png". In the third, 232 + 4 + 4 = 240
  // characters remain, with no accent split in half.
  const Case cases[] = {
      {std::string(240, 'a'), std::string(240, 'a')},
      {std::string(245, 'b') + ".png", std::string(236, 'b') + ".png"},
      // 244 characters in 252 bytes: the cut falls among two-byte characters.
      {std::string(232, 'c') + accents(8) + ".png", std::string(232, 'c') + accents(4) + ".png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.size());
    auto item = svc->record_external_screenshot(saved(c.name), HistoryMimeType::png, 1, 1);
    ASSERT_TRUE(item.has_value()) << item.error().message();
    EXPECT_EQ(item->title, c.title);
  }
  // The byte 0xff cannot occur in UTF-8, so this name cannot serve as a title and the file is
  // refused.
  auto bad_name = svc->record_external_screenshot(saved("bad\xff.png"), HistoryMimeType::png, 1, 1);
  ASSERT_FALSE(bad_name.has_value());
  EXPECT_EQ(bad_name.error().kind, Kind::unsafe_path);
}

TEST_F(HistoryServiceTest, RecordingsAreManagedAndLoseAStaleThumbnailWhenFiledAgain) {
  const std::string session = new_id();
  const std::string media = recording_media(session);
  auto first = svc->record_recording(media, 5000, 1920, 1080, session);
  ASSERT_TRUE(first.has_value()) << first.error().message();
  EXPECT_TRUE(first->managed);
  // A recording gets a generated title, not its file name, which is recording.mp4 here. The
  // pattern leaves the time open because it depends on the clock.
  EXPECT_TRUE(std::regex_match(first->title, std::regex(R"(^velmora-[0-9]{8}-[0-9]{6}-[0-9]{3}\.mp4$)")));
  EXPECT_EQ(first->edit_project_path, recordings + "/" + session + "/edit-project.json");

  const std::string thumbnail = *svc->thumbnail_output_path(first->id);
  write_file(thumbnail, "jpeg");
  // The file has to exist before it is attached; the service checks it on disk.
  auto attached = svc->attach_thumbnail(first->id, thumbnail);
  ASSERT_TRUE(attached.has_value()) << attached.error().message();
  EXPECT_EQ(attached->thumbnail_path, thumbnail);

  auto again = svc->record_recording(media, 6000, 1920, 1080, session);
  ASSERT_TRUE(again.has_value()) << again.error().message();
  EXPECT_EQ(again->id, first->id);
  // Filing the recording again drops the old thumbnail from the row and deletes its file, since
  // the media may have changed.
  EXPECT_EQ(again->thumbnail_path, std::nullopt);
  EXPECT_EQ(again->duration_ms, 6000u);
  EXPECT_FALSE(std::filesystem::exists(thumbnail));

  auto stray = *again;
  // A thumbnail path outside the library's own folder makes the refiling fail, and the file there
  // must survive: only thumbnails at the item's own path may be deleted.
  stray.thumbnail_path = saved("elsewhere.jpg");
  store_as(stray);
  auto refused = svc->record_recording(media, 6000, 1920, 1080, session);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, Kind::unsafe_path);
  EXPECT_TRUE(std::filesystem::exists(*stray.thumbnail_path));
}

TEST_F(HistoryServiceTest, ThumbnailsBelongToOnePathPerCanonicalId) {
  const std::string id = "0b7c6f0e-8a1d-4c1e-9d8e-6f1a2b3c4d5e";
  EXPECT_EQ(*svc->thumbnail_output_path(id), history_root + "/thumbnails/" + id + ".jpg");
  // The id becomes part of a file name, so other spellings of the same UUID are refused along with
  // text that would climb out of the folder.
  for (const char* other : {"0B7C6F0E-8A1D-4C1E-9D8E-6F1A2B3C4D5E", "{0b7c6f0e-8a1d-4c1e-9d8e-6f1a2b3c4d5e}",
                            "0b7c6f0e8a1d4c1e9d8e6f1a2b3c4d5e", "../x"}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(svc->thumbnail_output_path(other).error().kind, Kind::unsafe_path);
  }

  auto item = svc->record_external_screenshot(saved("a.png"), HistoryMimeType::png, 1, 1);
  ASSERT_TRUE(item.has_value());
  const std::string right = *svc->thumbnail_output_path(item->id);
  // The file name is right but the folder is not, so the name alone is not enough.
  const std::string elsewhere = saved(item->id + ".jpg");
  EXPECT_EQ(svc->attach_thumbnail(item->id, elsewhere).error().kind, Kind::unsafe_path);
  EXPECT_EQ(svc->attach_thumbnail(item->id, right).error().kind, Kind::unsafe_path);  // missing
  write_file(right, "");
  EXPECT_EQ(svc->attach_thumbnail(item->id, right).error().kind, Kind::unsafe_path);  // empty
  write_file(right, "jpeg");
  // Extra slashes and a dot step still name the expected file, so this spelling is accepted.
  auto attached = svc->attach_thumbnail(item->id, history_root + "//thumbnails/./" + item->id + ".jpg");
  ASSERT_TRUE(attached.has_value()) << attached.error().message();

  const std::string unknown = new_id();
  write_file(*svc->thumbnail_output_path(unknown), "jpeg");
  // The thumbnail itself is in order here; the failure comes from the missing row, hence the
  // database kind.
  EXPECT_EQ(svc->attach_thumbnail(unknown, *svc->thumbnail_output_path(unknown)).error().kind, Kind::database);
}

}  // namespace
}  // namespace velmora::history::service
