/*
 * Gives each test a history service that runs on a real database inside its own temporary folder.
 * SetUp opens the database, wraps it in a store that forwards calls to it, keeps a raw pointer to
 * that wrapper and moves its ownership into the service. A test then works through svc, sets
 * store->refuse_upsert to make writes fail, or uses store_as to put a row in place without the
 * service's filing steps.
 */
#pragma once
// A fresh history library per test, with a store that can be told to refuse.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/uuid.h"
#include "history/database.h"
#include "history/service.h"
#include "history_test_support.h"

namespace velmora::history::test_support {

// The real store, except that writes can be made to fail.
class RefusingStore final : public database::HistoryStore {
 public:
  explicit RefusingStore(std::unique_ptr<database::HistoryDatabase> inner) : inner_(std::move(inner)) {}

  bool refuse_upsert = false;

  database::Result<types::HistoryPage> query(const types::HistoryQuery& q) override { return inner_->query(q); }
  database::Result<types::HistoryItem> get(std::string_view id) override { return inner_->get(id); }
  database::Result<std::optional<types::HistoryItem>> find_by_media_path(std::string_view p) override {
    return inner_->find_by_media_path(p);
  }
  database::Result<void> upsert(const types::HistoryItem& item) override {
    // Returns before inner_ is reached, so a refused write leaves the stored row exactly as it
    // was.
    if (refuse_upsert) return std::unexpected(database::HistoryError::of(database::HistoryErrorKind::invalid_item));
    return inner_->upsert(item);
  }
  database::Result<void> delete_row(std::string_view id) override { return inner_->delete_row(id); }
  database::Result<std::uint64_t> delete_recording_session_rows(std::string_view s) override {
    return inner_->delete_recording_session_rows(s);
  }

 private:
  std::unique_ptr<database::HistoryDatabase> inner_;
};

class HistoryServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    history_root = temp.file("history");
    recordings = temp.file("recordings");
    // write_file does not create folders, so these two must exist before a test puts media in
    // them.
    std::filesystem::create_directories(recordings);
    std::filesystem::create_directories(temp.file("saved"));
    auto db = database::HistoryDatabase::open(history_root + "/history.sqlite3");
    ASSERT_TRUE(db.has_value()) << db.error().message();
    auto wrapped = std::make_unique<RefusingStore>(std::move(*db));
    // The pointer has to be taken before the move below. It stays usable only while the service
    // keeps the store.
    store = wrapped.get();
    auto opened = service::HistoryService::with_store(history_root, {recordings}, std::move(wrapped));
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    svc.emplace(std::move(*opened));
  }

  std::string saved(const std::string& name, const std::string& bytes = "image bytes") {
    return write_file(temp.file("saved/" + name), bytes);
  }

  // A recording's media in its session folder under the recordings root.
  std::string recording_media(const std::string& session) {
    std::filesystem::create_directories(recordings + "/" + session);
    // The project file sits beside the media, where the recording test expects edit_project_path
    // to point.
    write_file(recordings + "/" + session + "/edit-project.json", "{}");
    return write_file(recordings + "/" + session + "/recording.mp4", "video bytes");
  }

  std::vector<std::string> names_in(const std::string& folder) const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so sorting makes the result comparable with a
    // literal list.
    std::sort(out.begin(), out.end());
    return out;
  }

  // Rewrites a stored row as given (for ages, favourites and paths that the
  // service itself never writes).
  void store_as(const types::HistoryItem& item) {
    auto r = svc->database().upsert(item);
    ASSERT_TRUE(r.has_value()) << r.error().message();
  }

  // The result must hold an error; calling this on a success is undefined.
  service::HistoryServiceErrorKind error_of(const auto& result) const { return result.error().kind; }

  // Declared first so that it is destroyed last: the service and its database go away before the
  // folder is removed.
  TempFolder temp;
  std::string history_root;
  std::string recordings;
  RefusingStore* store = nullptr;
  std::optional<service::HistoryService> svc;
};

inline std::string new_id() { return core::Uuid::v4().to_string(); }

}  // namespace velmora::history::test_support
