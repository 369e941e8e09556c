/*
 * Tests the history database against real SQLite files, first how a file is opened and migrated,
 * then the operations on an open library. The opening tests build old files through a raw
 * connection, open them with HistoryDatabase and read the outcome back with single_text. The later
 * tests share a fixture that starts with an empty library, and they add items whose media files
 * exist on disk. A raw connection is also used there to store a row that upsert would refuse.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "core/uuid.h"
#include "history/database.h"
#include "history/sqlite.h"
#include "history_test_support.h"

namespace velmora::history::database {
namespace {

using test_support::TempFolder;
using test_support::write_file;
using types::HistoryItem;
using types::HistoryKind;
using types::HistoryMimeType;
using types::HistoryQuery;

// ---- Fixture helpers ------------------------------------------------------------

sqlite::Connection raw_connection(const std::string& path) {
  // Creating the file is allowed so that a test can lay down an old schema before HistoryDatabase
  // sees the path.
  auto c = sqlite::Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  EXPECT_TRUE(c.has_value());
  return std::move(*c);
}

// Returns void because ASSERT_TRUE leaves the function with a plain return.
void exec(sqlite::Connection& c, const std::string& sql) {
  auto r = c.execute_script(sql.c_str());
  ASSERT_TRUE(r.has_value()) << r.error().message;
}

std::string single_text(const std::string& path, const std::string& sql) {
  auto c = raw_connection(path);
  auto s = c.prepare(sql);
  EXPECT_TRUE(s.has_value());
  auto row = s->step();
  EXPECT_TRUE(row.has_value() && *row);
  return s->column_type(0) == sqlite::ColumnType::integer ? std::to_string(s->column_int64(0)) : s->column_text(0);
}

// The tables that earlier releases wrote: version 1 without thumbnail_time_ms,
// versions 1 and 2 without image/gif among the media types.
constexpr const char* kOldTable =
    "CREATE TABLE history_items (id TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, created_at_ms INTEGER NOT NULL, "
    "title TEXT NOT NULL, media_path TEXT NOT NULL UNIQUE, thumbnail_path TEXT, "
    "mime_type TEXT NOT NULL CHECK (mime_type IN ('image/png', 'image/jpeg', 'video/mp4')), "
    "width_pixels INTEGER NOT NULL, height_pixels INTEGER NOT NULL, duration_ms INTEGER, %s"
    "size_bytes INTEGER NOT NULL, favorite INTEGER NOT NULL DEFAULT 0, managed INTEGER NOT NULL, "
    "source_session_id TEXT, edit_project_path TEXT);"
    "CREATE INDEX history_items_created_at ON history_items (created_at_ms DESC, id DESC);";

// True gives the version 2 table and false the version 1 table. The column goes in as text before
// SQLite sees the statement; the caller still has to set user_version, which is what marks the
// file as old.
std::string old_table(bool with_thumbnail_time) {
  std::string sql = kOldTable;
  sql.replace(sql.find("%s"), 2, with_thumbnail_time ? "thumbnail_time_ms INTEGER, " : "");
  return sql;
}

// Holds the columns the migration tests vary; insert_row fills in the rest with fixed values.
struct FixtureRow {
  std::string id;
  std::string title;
  std::string mime;
  int managed;
  std::string media;
};

// Writes straight to the table, past the checks in upsert, so the media path need not exist.
// thumbnail_time_ms is not named in the statement, which lets it work on the version 1 table as
// well as on later ones.
void insert_row(sqlite::Connection& c, const FixtureRow& r, std::int64_t created_at_ms = 1'700'000'000'000) {
  auto s = c.prepare(
      "INSERT INTO history_items (id, kind, created_at_ms, title, media_path, mime_type, width_pixels, height_pixels, "
      "size_bytes, managed) VALUES (?1, 'screenshot', ?2, ?3, ?4, ?5, 10, 10, 4, ?6)");
  ASSERT_TRUE(s.has_value());
  ASSERT_TRUE(s->bind_text(1, r.id) && s->bind_int64(2, created_at_ms) && s->bind_text(3, r.title) &&
              s->bind_text(4, r.media) && s->bind_text(5, r.mime) && s->bind_int64(6, r.managed));
  auto done = s->step();
  ASSERT_TRUE(done.has_value()) << done.error().message;
}

std::string new_id() { return core::Uuid::v4().to_string(); }

// Writes a four-byte media file and describes it without storing a row. size_bytes must stay equal
// to the length of "data", since upsert refuses an item whose size differs from its file.
HistoryItem screenshot(const TempFolder& folder, const std::string& name, std::int64_t created_at_ms,
                       const std::string& title) {
  HistoryItem item;
  item.id = new_id();
  item.kind = HistoryKind::screenshot;
  item.created_at_ms = created_at_ms;
  item.title = title;
  item.media_path = write_file(folder.file(name), "data");
  item.mime_type = HistoryMimeType::png;
  item.width_pixels = 10;
  item.height_pixels = 10;
  item.size_bytes = 4;
  return item;
}

HistoryQuery first_page(std::uint32_t limit) {
  HistoryQuery q;
  q.limit = limit;
  return q;
}

// Keeps the order of the page, so comparing titles checks the sorting as well as the selection.
std::vector<std::string> titles(const types::HistoryPage& page) {
  std::vector<std::string> out;
  for (const auto& item : page.items) out.push_back(item.title);
  return out;
}

// ---- Opening and schema -----------------------------------------------------------

TEST(HistoryDatabaseOpen, NewFileGetsTheCurrentSchemaInAPrivateFolder) {
  TempFolder root;
  // Two folder levels are absent here, so opening has to create both before SQLite can make the
  // file.
  std::string path = (root.path() / "a" / "history" / "history.sqlite3").string();
  auto db = HistoryDatabase::open(path);
  ASSERT_TRUE(db.has_value()) << db.error().message();
  // Closes the database before the file is examined through other connections.
  db->reset();

  EXPECT_EQ(single_text(path, "PRAGMA user_version"), "4");
  // WAL mode is stored in the database file, so a new connection reports it too.
  EXPECT_EQ(single_text(path, "PRAGMA journal_mode"), "wal");
  // The inner query sorts the names to give group_concat a steady order. Names starting with
  // sqlite_ are left out because SQLite makes those indexes itself for the primary key and the
  // UNIQUE path.
  EXPECT_EQ(single_text(path,
                        "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type = 'index' "
                        "AND tbl_name = 'history_items' AND name NOT LIKE 'sqlite_%' ORDER BY name)"),
            "history_items_created_at,history_items_kind_created_at");
  // Sixteen is the fifteen columns of the version 1 table plus thumbnail_time_ms.
  EXPECT_EQ(single_text(path, "SELECT count(*) FROM pragma_table_info('history_items')"), "16");

  for (const auto& folder : {root.path() / "a", root.path() / "a" / "history"}) {
    struct stat st{};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions. Both new levels must be closed
    // to group and others, not just the innermost.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
}

TEST(HistoryDatabaseOpen, FolderThatCannotBeCreatedIsAFilesystemError) {
  TempFolder root;
  write_file(root.file("blocker"), "x");
  // A regular file stands where the folder should be, so no folder can be made at that path.
  auto db = HistoryDatabase::open(root.file("blocker") + "/history.sqlite3");
  ASSERT_FALSE(db.has_value());
  EXPECT_EQ(db.error().kind, HistoryErrorKind::filesystem);
  EXPECT_EQ(db.error().message(), "history directory could not be created");
}

TEST(HistoryDatabaseOpen, VersionOneIsMigratedAndManagedDefaultTitlesRenamed) {
  TempFolder root;
  std::string path = root.file("history.sqlite3");
  // The three rows separate the conditions for a new title. The first is managed and its default
  // name fits its type, so it is renamed; the second is not managed; the third is managed but has
  // a .png name on a JPEG. The last two keep their titles.
  const std::string jpeg_id = new_id(), external_id = new_id(), mismatched_id = new_id();
  {
    // The inner block closes this connection before the migration opens the same file.
    auto c = raw_connection(path);
    exec(c, old_table(false) + "PRAGMA user_version = 1;");
    insert_row(c, {jpeg_id, "capture.jpeg", "image/jpeg", 1, "/m/1.jpg"});
    insert_row(c, {external_id, "capture.png", "image/png", 0, "/m/2.png"});
    insert_row(c, {mismatched_id, "capture.png", "image/jpeg", 1, "/m/3.jpg"});
  }
  auto db = HistoryDatabase::open(path);
  ASSERT_TRUE(db.has_value()) << db.error().message();
  db->reset();

  EXPECT_EQ(single_text(path, "PRAGMA user_version"), "4");
  EXPECT_EQ(single_text(path, "SELECT count(*) FROM pragma_table_info('history_items') "
                              "WHERE name = 'thumbnail_time_ms'"),
            "1");
  // The table is rebuilt on the way to version 4, so the count shows that no row was lost in the
  // copy.
  EXPECT_EQ(single_text(path, "SELECT count(*) FROM history_items"), "3");
  // The new name ends in .jpg although the old one ended in .jpeg: the ending is not carried over
  // from the old title.
  EXPECT_TRUE(std::regex_match(single_text(path, "SELECT title FROM history_items WHERE id = '" + jpeg_id + "'"),
                               std::regex(R"(^velmora-[0-9]{8}-[0-9]{6}-[0-9]{3}\.jpg$)")));
  EXPECT_EQ(single_text(path, "SELECT title FROM history_items WHERE id = '" + external_id + "'"), "capture.png");
  EXPECT_EQ(single_text(path, "SELECT title FROM history_items WHERE id = '" + mismatched_id + "'"), "capture.png");
  // The rebuilt table takes GIF exports, which the old check refused.
  EXPECT_EQ(single_text(path, "SELECT sql LIKE '%image/gif%' FROM sqlite_master WHERE name = 'history_items'"), "1");
}

TEST(HistoryDatabaseOpen, VersionsTwoAndThreeEndAtFour) {
  for (int version : {2, 3}) {
    SCOPED_TRACE(version);
    TempFolder root;
    std::string path = root.file("history.sqlite3");
    const std::string id = new_id();
    {
      auto c = raw_connection(path);
      if (version == 2) {
        exec(c, old_table(true) + "PRAGMA user_version = 2;");
      } else {
        // A version 3 file is made by creating a current one and winding back its version number.
        // The next open then has the retitling step left to do, on rows that are inserted after
        // the number is changed.
        auto fresh = HistoryDatabase::open(path);
        ASSERT_TRUE(fresh.has_value());
        fresh->reset();
        exec(c, "PRAGMA user_version = 3;");
      }
      insert_row(c, {id, "recording.mp4", "video/mp4", 1, "/m/r.mp4"});
      insert_row(c, {new_id(), "capture.png", "image/png", 1, "/m/c.png"});
    }
    auto db = HistoryDatabase::open(path);
    ASSERT_TRUE(db.has_value()) << db.error().message();
    db->reset();
    EXPECT_EQ(single_text(path, "PRAGMA user_version"), "4");
    EXPECT_EQ(single_text(path, "SELECT count(*) FROM history_items WHERE title LIKE 'velmora-%'"), "2");
    // A leftover table of this name would mean that the rebuild had not cleaned up after itself.
    EXPECT_EQ(single_text(path, "SELECT count(*) FROM sqlite_master WHERE name = 'history_items_pre_gif'"), "0");
  }
}

TEST(HistoryDatabaseOpen, NewerSchemaIsRefusedAndLeftAlone) {
  TempFolder root;
  std::string path = root.file("history.sqlite3");
  {
    auto c = raw_connection(path);
    // Version 5 is one above the current 4. The unrelated table gives the file some content
    // without a history_items table, so the last check can tell whether the refused open created
    // one.
    exec(c, "CREATE TABLE other (x); PRAGMA user_version = 5;");
  }
  auto db = HistoryDatabase::open(path);
  ASSERT_FALSE(db.has_value());
  EXPECT_EQ(db.error().kind, HistoryErrorKind::future_schema);
  EXPECT_EQ(db.error().schema_version, 5);
  EXPECT_EQ(db.error().message(), "history database schema 5 is newer than this application");
  EXPECT_EQ(db.error().debug(), "FutureSchema(5)");
  EXPECT_EQ(single_text(path, "PRAGMA user_version"), "5");
  EXPECT_EQ(single_text(path, "SELECT count(*) FROM sqlite_master WHERE name = 'history_items'"), "0");
}

TEST(HistoryDatabaseOpen, FailedRetitleLeavesTheFileAtVersionThree) {
  TempFolder root;
  std::string path = root.file("history.sqlite3");
  {
    auto c = raw_connection(path);
    exec(c, old_table(true) + "PRAGMA user_version = 2;");
    // A time no calendar can show makes the version-4 step fail after the
    // version-3 step has committed.
    insert_row(c, {new_id(), "capture.png", "image/png", 1, "/m/c.png"}, std::numeric_limits<std::int64_t>::max());
  }
  auto db = HistoryDatabase::open(path);
  ASSERT_FALSE(db.has_value());
  EXPECT_EQ(db.error().kind, HistoryErrorKind::invalid_database);
  // The steps commit one by one: the rebuild to version 3 stays, while the failed step leaves
  // neither a new version number nor a new title. Another open would therefore start from version
  // 3.
  EXPECT_EQ(single_text(path, "PRAGMA user_version"), "3");
  EXPECT_EQ(single_text(path, "SELECT title FROM history_items"), "capture.png");
}

// ---- Operations -------------------------------------------------------------------

class HistoryDatabaseTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so each begins with an empty library. A fatal
  // failure here keeps the test body from running with a null db.
  void SetUp() override {
    auto opened = HistoryDatabase::open(root.file("history.sqlite3"));
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    db = std::move(*opened);
  }

  // Returns the item as it was sent, so a test can change a field and upsert it again under the
  // same id.
  HistoryItem add(const std::string& name, std::int64_t created_at_ms, const std::string& title) {
    HistoryItem item = screenshot(root, name, created_at_ms, title);
    auto r = db->upsert(item);
    EXPECT_TRUE(r.has_value()) << r.error().message();
    return item;
  }

  // Declared before db, and so destroyed after it: the database closes while its folder object is
  // still alive.
  TempFolder root;
  std::unique_ptr<HistoryDatabase> db;
};

TEST_F(HistoryDatabaseTest, PagesFollowTheKeysetCursorWithoutSkipsOrRepeats) {
  add("a.png", 3000, "newest");
  // Two rows with one creation time are ordered by id, descending.
  HistoryItem low = screenshot(root, "b.png", 2000, "tie low");
  low.id = "00000000-0000-4000-8000-000000000001";
  HistoryItem high = screenshot(root, "c.png", 2000, "tie high");
  high.id = "00000000-0000-4000-8000-000000000002";
  ASSERT_TRUE(db->upsert(low));
  ASSERT_TRUE(db->upsert(high));

  auto page1 = db->query(first_page(2));
  ASSERT_TRUE(page1.has_value());
  EXPECT_EQ(titles(*page1), (std::vector<std::string>{"newest", "tie high"}));
  ASSERT_TRUE(page1->next_cursor.has_value());
  // The cursor names the last row of the page by both time and id. With the time alone, the next
  // page could not tell the two rows at 2000 apart and would either skip "tie low" or repeat "tie
  // high".
  EXPECT_EQ(*page1->next_cursor, (types::HistoryCursor{2000, high.id}));

  HistoryQuery next = first_page(2);
  next.after = page1->next_cursor;
  auto page2 = db->query(next);
  ASSERT_TRUE(page2.has_value());
  EXPECT_EQ(titles(*page2), (std::vector<std::string>{"tie low"}));
  // One row against a limit of two means the end is reached, so no cursor is given.
  EXPECT_FALSE(page2->next_cursor.has_value());
  EXPECT_TRUE(page2->has_any_items);
}

TEST_F(HistoryDatabaseTest, SearchTakesWildcardsLiterallyAndFoldsOnlyAsciiCase) {
  add("1.png", 1000, "axb");
  add("2.png", 1001, "a_b");
  add("3.png", 1002, "rate 50% off");
  add("4.png", 1003, "rate 500 off");
  add("5.png", 1004, "Report");
  add("6.png", 1005, "back\\slash");
  add("7.png", 1006, "école");
  struct Case {
    const char* search;
    std::vector<std::string> expected;
  };
  // Titles are paired so that a wildcard would show: "a_b" as a pattern would also find "axb", and
  // "50%" would also find "rate 500 off". REPORT finds Report, but É and é are outside ASCII and
  // stay different.
  const Case cases[] = {
      {"a_b", {"a_b"}},
      {"50%", {"rate 50% off"}},
      {"REPORT", {"Report"}},
      {"\\", {"back\\slash"}},
      {"ÉCOLE", {}},
      {"école", {"école"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.search);
    HistoryQuery q = first_page(100);
    q.search = c.search;
    auto page = db->query(q);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(titles(*page), c.expected);
    EXPECT_TRUE(page->has_any_items);
  }
}

TEST_F(HistoryDatabaseTest, FiltersCombine) {
  HistoryItem fav = add("1.png", 1000, "fav");
  add("2.png", 2000, "plain");
  ASSERT_TRUE(db->set_favorite(fav.id, true));
  // A recording is stored as MP4 with a duration, whereas a screenshot is refused if it has one.
  HistoryItem video = screenshot(root, "v.mp4", 3000, "video");
  video.kind = HistoryKind::recording;
  video.mime_type = HistoryMimeType::mp4;
  video.duration_ms = 500;
  ASSERT_TRUE(db->upsert(video));

  HistoryQuery favorites = first_page(10);
  favorites.favorites_only = true;
  HistoryQuery recordings = first_page(10);
  recordings.kind = HistoryKind::recording;
  // The window includes its start and excludes its end: of the times 1000, 2000 and 3000, just the
  // row at 2000 falls in it.
  HistoryQuery window = first_page(10);
  window.created_from_ms = 2000;
  window.created_before_ms = 3000;
  HistoryQuery none = first_page(10);
  none.search = "nothing like it";
  struct Case {
    const char* name;
    HistoryQuery query;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"favorites", favorites, {"fav"}},
      {"kind", recordings, {"video"}},
      {"time window", window, {"plain"}},
      {"no match", none, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto page = db->query(c.query);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(titles(*page), c.expected);
    // has_any_items ignores the filters and stays true for the search that finds nothing, so a
    // caller can tell "no match" from an empty library.
    EXPECT_TRUE(page->has_any_items);
  }
}

TEST_F(HistoryDatabaseTest, EmptyLibraryHasNoItems) {
  auto page = db->query(first_page(50));
  ASSERT_TRUE(page.has_value());
  EXPECT_TRUE(page->items.empty());
  EXPECT_FALSE(page->has_any_items);
}

TEST_F(HistoryDatabaseTest, OutOfBoundQueriesAreRefused) {
  // Starts from a valid query and applies one change, so a refusal can be put down to that change.
  auto with = [](auto change) {
    HistoryQuery q = first_page(10);
    change(q);
    return q;
  };
  struct Case {
    const char* name;
    HistoryQuery query;
  };
  // The values sit right at the limits: 0 and 101 rows, 201 characters, and a window whose start
  // equals its end, which could hold nothing.
  const Case cases[] = {
      {"limit 0", first_page(0)},
      {"limit 101", first_page(101)},
      {"search 201", with([](HistoryQuery& q) { q.search = std::string(201, 'a'); })},
      {"from -1", with([](HistoryQuery& q) { q.created_from_ms = -1; })},
      {"before 0", with([](HistoryQuery& q) { q.created_before_ms = 0; })},
      {"from == before", with([](HistoryQuery& q) { q.created_from_ms = q.created_before_ms = 5; })},
      {"cursor id", with([](HistoryQuery& q) { q.after = types::HistoryCursor{5, "abc"}; })},
      {"cursor time", with([](HistoryQuery& q) { q.after = types::HistoryCursor{0, new_id()}; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto page = db->query(c.query);
    ASSERT_FALSE(page.has_value());
    EXPECT_EQ(page.error().kind, HistoryErrorKind::invalid_query);
  }
  // The largest allowed limit and search length must still pass, which fixes the bounds at exactly
  // 100 and 200.
  EXPECT_TRUE(db->query(first_page(100)).has_value());
  EXPECT_TRUE(db->query(with([](HistoryQuery& q) { q.search = std::string(200, 'a'); })).has_value());
}

TEST_F(HistoryDatabaseTest, MissingIsComputedFromTheFileWithoutFollowingLinks) {
  HistoryItem linked = add("linked.png", 1000, "linked");
  HistoryItem folder = add("folder.png", 2000, "folder");
  HistoryItem present = add("present.png", 3000, "present");
  // The files change after their rows are stored, and no row is written again, so get has to look
  // at the disk. A link to a present file and a folder both count as missing: the path itself must
  // be a regular file.
  std::filesystem::remove(linked.media_path);
  std::filesystem::create_symlink(present.media_path, linked.media_path);
  std::filesystem::remove(folder.media_path);
  std::filesystem::create_directory(folder.media_path);

  EXPECT_TRUE(db->get(linked.id)->missing);
  EXPECT_TRUE(db->get(folder.id)->missing);
  EXPECT_FALSE(db->get(present.id)->missing);
}

TEST_F(HistoryDatabaseTest, RowBreakingTheKindRulesFailsEveryPageHoldingIt) {
  add("a.png", 1000, "fine");
  HistoryItem bad = add("b.png", 2000, "bad");
  {
    // A screenshot may not have a duration, and upsert enforces that, so the broken row has to be
    // written through a second connection.
    auto c = raw_connection(root.file("history.sqlite3"));
    exec(c, "UPDATE history_items SET duration_ms = 5 WHERE id = '" + bad.id + "'");
  }
  // One bad row fails the whole page; it is not dropped quietly and the good row is not returned
  // alone.
  auto page = db->query(first_page(10));
  ASSERT_FALSE(page.has_value());
  EXPECT_EQ(page.error().kind, HistoryErrorKind::invalid_database);
  EXPECT_EQ(db->get(bad.id).error().kind, HistoryErrorKind::invalid_database);

  HistoryQuery older = first_page(10);
  // The bound is exclusive, so the bad row at 2000 stays outside and the page with the row at 1000
  // loads.
  older.created_before_ms = 2000;
  EXPECT_TRUE(db->query(older).has_value());
}

TEST_F(HistoryDatabaseTest, UpsertChecksTheItemAndReplacesEveryColumn) {
  HistoryItem item = add("a.png", 1000, "first");
  item.favorite = true;
  item.title = "second";
  ASSERT_TRUE(db->upsert(item));
  EXPECT_EQ(*db->get(item.id), item);
  // Setting the flag back to false shows that a stored value is overwritten, not merged with the
  // old one.
  item.favorite = false;
  ASSERT_TRUE(db->upsert(item));
  EXPECT_FALSE(db->get(item.id)->favorite);

  // Each refused item is a copy of the stored one with a single field changed, so no case hides
  // behind another rule.
  auto changed = [&](auto change) {
    HistoryItem copy = item;
    change(copy);
    return copy;
  };
  const std::pair<const char*, HistoryItem> refused[] = {
      {"size off by one", changed([](HistoryItem& i) { i.size_bytes = 5; })},
      {"id", changed([](HistoryItem& i) { i.id = "not-a-uuid"; })},
      {"blank title", changed([](HistoryItem& i) { i.title = " \t "; })},
      {"title 241", changed([](HistoryItem& i) { i.title = std::string(241, 't'); })},
      {"relative path", changed([](HistoryItem& i) { i.media_path = "a.png"; })},
      {"missing", changed([](HistoryItem& i) { i.missing = true; })},
      {"screenshot duration", changed([](HistoryItem& i) { i.duration_ms = 10; })},
      {"session id", changed([](HistoryItem& i) { i.source_session_id = "x"; })},
      {"thumbnail relative", changed([](HistoryItem& i) { i.thumbnail_path = "t.jpg"; })},
  };
  for (const auto& [name, candidate] : refused) {
    SCOPED_TRACE(name);
    auto r = db->upsert(candidate);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, HistoryErrorKind::invalid_item);
  }

  // Every field is valid here, but media_path is UNIQUE and belongs to another id. Upsert replaces
  // a row by id alone, so SQLite reports a constraint error and the kind is database, not
  // invalid_item.
  HistoryItem same_file = item;
  same_file.id = new_id();
  auto clash = db->upsert(same_file);
  ASSERT_FALSE(clash.has_value());
  EXPECT_EQ(clash.error().kind, HistoryErrorKind::database);
  EXPECT_EQ(clash.error().cause->code, SQLITE_CONSTRAINT);
}

TEST_F(HistoryDatabaseTest, RenameTrimsAndChecksTheTitle) {
  HistoryItem item = add("a.png", 1000, "old");
  struct Case {
    std::string title;
    std::optional<std::string> stored;  // none: refused
  };
  // 250 emoji of four bytes each make 1,000 bytes, and as 250 characters they also exceed the
  // limit of 240.
  std::string four_byte_250;
  for (int i = 0; i < 250; ++i) four_byte_250 += "\U0001F600";
  // Trimming comes before the length check: 240 letters pass with spaces around them, including
  // the wide space U+3000. Tab and U+0085 are control characters and are refused inside a title.
  const Case cases[] = {
      {"  new name  ", "new name"},
      {"  " + std::string(240, 'x') + "\u3000", std::string(240, 'x')},
      {std::string(241, 'x'), std::nullopt},
      {"tab\there", std::nullopt},
      {"next\u0085line", std::nullopt},
      {"   ", std::nullopt},
      {four_byte_250, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    auto renamed = db->rename(item.id, c.title);
    if (c.stored) {
      ASSERT_TRUE(renamed.has_value());
      EXPECT_EQ(renamed->title, *c.stored);
    } else {
      ASSERT_FALSE(renamed.has_value());
      EXPECT_EQ(renamed.error().kind, HistoryErrorKind::invalid_item);
    }
  }
  // An unknown id gives the same error kind as a bad title.
  EXPECT_EQ(db->rename(new_id(), "x").error().kind, HistoryErrorKind::invalid_item);
}

TEST_F(HistoryDatabaseTest, IdsAreComparedExactlyAsStored) {
  HistoryItem item = add("a.png", 1000, "a");
  std::string upper = item.id;
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(db->get(upper).error().kind, HistoryErrorKind::invalid_item);
  EXPECT_EQ(db->get("nope").error().kind, HistoryErrorKind::invalid_item);
  EXPECT_EQ(db->get(item.id)->title, "a");
}

TEST_F(HistoryDatabaseTest, FindByMediaPath) {
  HistoryItem item = add("a.png", 1000, "a");
  // There are two layers to the result: the outer one fails for a path that breaks the rules,
  // while the inner one is empty when a proper path has no row.
  EXPECT_EQ(db->find_by_media_path(item.media_path)->value().id, item.id);
  EXPECT_FALSE(db->find_by_media_path(root.file("other.png"))->has_value());
  // In turn these are not absolute, contain "..", and hold a byte that cannot occur in UTF-8.
  for (const char* bad : {"relative.png", "/a/../b.png", "/bad\xff.png"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(db->find_by_media_path(bad).error().kind, HistoryErrorKind::invalid_item);
  }
}

TEST_F(HistoryDatabaseTest, DeletingRows) {
  const std::string session = new_id();
  HistoryItem shot = add("shot.png", 1000, "shot");
  // The screenshot carries the same session id as the recording, so the deletion below has to look
  // at the kind of the row too.
  shot.source_session_id = session;
  ASSERT_TRUE(db->upsert(shot));
  HistoryItem recording = screenshot(root, "r.mp4", 2000, "rec");
  recording.kind = HistoryKind::recording;
  recording.mime_type = HistoryMimeType::mp4;
  recording.duration_ms = 100;
  recording.source_session_id = session;
  ASSERT_TRUE(db->upsert(recording));

  // An unknown session is not an error here, unlike an unknown id passed to delete_row.
  EXPECT_TRUE(db->delete_recording_session_rows(new_id()).has_value());
  // The session id matches two rows, yet the count is 1 because the screenshot stays.
  EXPECT_EQ(db->delete_recording_session_rows(session), 1u);
  EXPECT_EQ(db->get(recording.id).error().kind, HistoryErrorKind::invalid_item);
  EXPECT_TRUE(db->get(shot.id).has_value());

  EXPECT_EQ(db->delete_row(new_id()).error().kind, HistoryErrorKind::invalid_item);
  EXPECT_TRUE(db->delete_row(shot.id).has_value());
  EXPECT_FALSE(db->query(first_page(10))->has_any_items);
}

}  // namespace
}  // namespace velmora::history::database
