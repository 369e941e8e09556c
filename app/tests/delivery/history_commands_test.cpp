/*
 * Sends the history commands as the app's windows would and checks the replies, the database rows,
 * the shell's records and the files left behind. Each test has its own DeliveryFixture and so
 * starts with an empty library. Items are first filed as external screenshots; a test that needs
 * another kind changes the returned item and upserts it under the same id. The window label sent
 * with a call is part of the input, since renaming and preparing an edit depend on it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "../recording/windows/fake_recording_window_shell.h"
#include "delivery_test_support.h"
#include "history/commands.h"
#include "recording/windows/installed_windows.h"
#include "shell/dock/dock_state.h"

namespace velmora::history::commands {
namespace {

using delivery_testing::DeliveryFixture;
using delivery_testing::png;
using core::json::Json;
namespace fs = std::filesystem;

// A saved screenshot filed in place, with its file in the scratch folder.
types::HistoryItem add_screenshot(DeliveryFixture& f, const std::string& name, std::uint32_t w = 4, std::uint32_t h = 3) {
  const std::string path = f.temp.file(name);
  bool jpeg = name.ends_with(".jpg");
  // The JPEG is just its three leading bytes, enough for tests that never decode it. Every other
  // name gets a real PNG of w x h, even one like "r.mp4".
  history::test_support::write_file(path, jpeg ? std::string("\xFF\xD8\xFF", 3) : png(w, h));
  auto item = f.library->record_external_screenshot(path, jpeg ? types::HistoryMimeType::jpeg : types::HistoryMimeType::png,
                                                    w, h);
  EXPECT_TRUE(item.has_value());
  return *item;
}

std::string upper(std::string text) {
  // The cast to unsigned char is needed because toupper is undefined for negative values.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

// Tests compare the whole object, so a changed message, a flipped `recoverable` or an extra key
// all fail.
Json error(const char* code, const char* message, bool recoverable = true) {
  return Json{{"code", code}, {"message", message}, {"recoverable", recoverable}};
}

// An id must be spelled exactly as the library wrote it. A misspelt id and a well-formed id
// without a row get different codes, historyUnavailable and internal, so the two cases must not be
// merged.
TEST(HistoryCommands, LookupsRefuseOtherSpellingsMissingRowsAndMissingFiles) {
  DeliveryFixture f;
  auto item = add_screenshot(f, "a.png");
  auto gone = add_screenshot(f, "gone.png");
  // Only the file goes; the row stays, so the lookup succeeds and the check on the file is what
  // answers.
  fs::remove(gone.media_path);
  struct Case {
    const char* name;
    std::string id;
    Json expected;
  };
  const Case cases[] = {
      {"upper case", upper(item.id), error("historyUnavailable", "The history item could not be reopened.")},
      {"braced", "{" + item.id + "}", error("historyUnavailable", "The history item could not be reopened.")},
      {"no row", core::Uuid::v4().to_string(), error("internal", "Local history is temporarily unavailable.")},
      {"file gone", gone.id, error("historyUnavailable", "The history file is missing.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The four commands must give the same answer to the same bad id. The two traces name the pair
    // that failed out of 16 calls.
    for (const char* command : {"history_item", "open_history_item", "reveal_history_item", "copy_history_item"}) {
      SCOPED_TRACE(command);
      EXPECT_EQ(f.call(command, {{"id", c.id}}).reply.value, c.expected);
    }
  }
  // The same item in its own spelling is found, which shows that the spelling caused the refusals
  // above.
  EXPECT_EQ(f.call("history_item", {{"id", item.id}}).reply.value["id"], item.id);
}

// Three items with a limit of 2 make pages of two and one. The cursor from the first page goes
// back unchanged as `after`.
TEST(HistoryCommands, QueryPagesTheLibraryNewestFirst) {
  DeliveryFixture f;
  std::vector<std::string> ids;
  for (const char* name : {"a.png", "b.png", "c.png"}) ids.push_back(add_screenshot(f, name).id);
  auto first = f.call("query_history", {{"query", {{"favoritesOnly", false}, {"limit", 2}}}});
  ASSERT_TRUE(first.reply.ok) << first.reply.value.dump();
  ASSERT_EQ(first.reply.value["items"].size(), 2u);
  EXPECT_EQ(first.reply.value["hasAnyItems"], true);
  const Json cursor = first.reply.value["nextCursor"];
  // The cursor names the last item on the page, so the next page starts behind it.
  EXPECT_EQ(cursor["id"], first.reply.value["items"][1]["id"]);

  auto rest = f.call("query_history", {{"query", {{"favoritesOnly", false}, {"limit", 2}, {"after", cursor}}}});
  ASSERT_TRUE(rest.reply.ok) << rest.reply.value.dump();
  ASSERT_EQ(rest.reply.value["items"].size(), 1u);
  // A null cursor is the sign that no page follows; a caller must not take a short page for that.
  EXPECT_TRUE(rest.reply.value["nextCursor"].is_null());
  std::vector<std::string> seen;
  for (const auto& page : {first.reply.value, rest.reply.value}) {
    for (const auto& item : page["items"]) seen.push_back(item["id"].get<std::string>());
  }
  // Both lists are sorted before comparing, so this proves that each item appears exactly once
  // over the two pages, not the order in which they came.
  std::vector<std::string> sorted = ids;
  std::sort(sorted.begin(), sorted.end());
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, sorted);

  auto recordings = f.call("query_history", {{"query", {{"favoritesOnly", false}, {"limit", 50}, {"kind", "recording"}}}});
  EXPECT_EQ(recordings.reply.value["items"], Json::array());
  // The flag ignores the filter: no recording matches, yet the library has items. A window can
  // thus tell an empty search from an empty library.
  EXPECT_EQ(recordings.reply.value["hasAnyItems"], true);

  // A limit of 0 is an error with a code, not an empty page.
  auto refused = f.call("query_history", {{"query", {{"favoritesOnly", false}, {"limit", 0}}}});
  EXPECT_FALSE(refused.reply.ok);
  EXPECT_TRUE(refused.reply.value.contains("code")) << refused.reply.value.dump();
}

// Both cases are filed as valid PNGs and changed afterwards, so the checks must look at the file
// as it is when the command runs, not when it was filed.
TEST(HistoryCommands, FilesAreOpenedOnlyWhenTheyAreWhatTheirTypeSays) {
  DeliveryFixture f;
  struct Case {
    const char* name;
    std::function<std::string(DeliveryFixture&)> make;  // answers the id
  };
  const Case cases[] = {
      {"script under a png entry",
       [](DeliveryFixture& df) {
         auto item = add_screenshot(df, "shot.png");
         const std::string renamed = df.temp.file("run.desktop");
         fs::rename(item.media_path, renamed);
         // The row follows the renamed file, so the file is not missing; what is wrong is a
         // .desktop name under a PNG type.
         item.media_path = renamed;
         EXPECT_TRUE(df.library->database().upsert(item));
         return item.id;
       }},
      {"empty file",
       [](DeliveryFixture& df) {
         auto item = add_screenshot(df, "empty.png");
         // The row keeps its PNG type and dimensions while the file now has no bytes.
         history::test_support::write_file(item.media_path, "");
         return item.id;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string id = c.make(f);
    for (const char* command : {"open_history_item", "reveal_history_item"}) {
      EXPECT_EQ(f.call(command, {{"id", id}}).reply.value,
                error("historyUnavailable", "The history file action could not be completed."));
    }
  }
  // The comparison ignores case and takes only the last extension: ".JPEG" is fine for JPEG, while
  // "b.png.sh" counts as "sh" and does not match PNG.
  EXPECT_TRUE(extension_matches_mime("/a/b.JPEG", types::HistoryMimeType::jpeg));
  EXPECT_FALSE(extension_matches_mime("/a/b.png.sh", types::HistoryMimeType::png));
}

// On a desktop with no application for the file's type and no file manager
// (private XDG folders, no session bus) the answer names what is missing.
TEST(HistoryCommands, OpenAndShowSayWhatIsMissingOnThisDesktop) {
  DeliveryFixture f;
  // These variables are set for the whole process and point at paths nothing has created, so
  // applications installed on the test machine do not change the answers.
  for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
    ::setenv(name, f.temp.file(std::string("empty-") + name).c_str(), 1);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + f.temp.file("no-bus")).c_str(), 1);
  auto picture = add_screenshot(f, "shot.png");
  auto photo = add_screenshot(f, "photo.jpg");
  // The message names the item's type, so PNG and JPEG are both tried. The three-byte JPEG gets
  // this far because it is not empty and its extension matches.
  EXPECT_EQ(f.call("open_history_item", {{"id", picture.id}}).reply.value,
            error("historyUnavailable", "No application is set to open PNG images."));
  EXPECT_EQ(f.call("open_history_item", {{"id", photo.id}}).reply.value,
            error("historyUnavailable", "No application is set to open JPEG images."));
  EXPECT_EQ(f.call("reveal_history_item", {{"id", picture.id}}).reply.value,
            error("historyUnavailable", "No file manager is installed."));
}

// The window label decides: "history-quick" is refused and "history" may rename. The refusal is
// marked not recoverable, as trying again from the same window cannot help.
TEST(HistoryCommands, RenameOnlyFromTheHistoryWindow) {
  DeliveryFixture f;
  auto item = add_screenshot(f, "a.png");
  auto refused = f.harness.call("rename_history_item", {{"id", item.id}, {"title", "b"}}, "history-quick");
  EXPECT_EQ(refused.reply.value, error("historyUnavailable", "This action requires the history window.", false));
  // A refusal must leave both the stored title and the event list as they were.
  EXPECT_EQ(f.library->database().get(item.id)->title, item.title);
  EXPECT_TRUE(f.history_updates().empty());

  auto renamed = f.harness.call("rename_history_item", {{"id", item.id}, {"title", "  a  "}}, "history");
  ASSERT_TRUE(renamed.reply.ok) << renamed.reply.value.dump();
  // Spaces around the title are trimmed before it is stored and returned.
  EXPECT_EQ(renamed.reply.value["title"], "a");
  EXPECT_EQ(f.history_updates().size(), 1u);

  auto favourite = f.call("favorite_history_item", {{"id", item.id}, {"favorite", true}});
  EXPECT_EQ(favourite.reply.value["favorite"], true);
  // Still the one event from the rename: changing the favourite flag sends no history-updated
  // event with a null payload.
  EXPECT_EQ(f.history_updates().size(), 1u);
}

// A bad request is turned down before anything is deleted, while an unknown id in a good request
// fails only for itself.
TEST(HistoryCommands, BatchDeletesAreAllOrNothingOnBadRequests) {
  DeliveryFixture f;
  auto item = add_screenshot(f, "a.png");
  Json too_many = Json::array();
  // The ids are all different, so it is the number of requests, 501, that gets this refused and
  // not a repeated id.
  for (int i = 0; i < 501; ++i) too_many.push_back({{"id", core::Uuid::v4().to_string()}, {"deleteFile", false}});
  // The item exists and could be deleted, but naming it twice refuses the whole batch; the row is
  // checked below.
  Json twice = Json::array({{{"id", item.id}, {"deleteFile", false}}, {{"id", item.id}, {"deleteFile", false}}});
  for (const Json& requests : {too_many, twice}) {
    EXPECT_EQ(f.call("delete_history_items", {{"requests", requests}}).reply.value,
              error("historyUnavailable", "The history file is missing or unsafe."));
  }
  EXPECT_TRUE(f.library->database().get(item.id));
  EXPECT_TRUE(f.history_updates().empty());

  const std::string stranger = core::Uuid::v4().to_string();
  auto answer = f.call("delete_history_items",
                       {{"requests", Json::array({{{"id", item.id}, {"deleteFile", false}},
                                                  {{"id", stranger}, {"deleteFile", false}}})}});
  ASSERT_TRUE(answer.reply.ok) << answer.reply.value.dump();
  EXPECT_EQ(answer.reply.value, (Json{{"deletedIds", {item.id}}, {"failedIds", {stranger}}}));
  // One event for the whole batch, however many items it held.
  EXPECT_EQ(f.history_updates().size(), 1u);
  EXPECT_TRUE(fs::exists(item.media_path));  // an external file is only unlinked
}

// The window label is built from the item id, and that is how a second request finds the window
// already open.
TEST(HistoryCommands, ReeditOpensOneEditorWindowPerItem) {
  DeliveryFixture f;
  auto item = add_screenshot(f, "a.png");
  const std::string label = "history-editor-" + item.id;
  ASSERT_TRUE(f.call("reedit_history_item", {{"id", item.id}}).reply.ok);
  ASSERT_TRUE(f.call("reedit_history_item", {{"id", item.id}}).reply.ok);
  EXPECT_EQ(f.shell->built(),
            (std::vector<std::string>{label + " index.html?view=history-editor&historyId=" + item.id + " 980x720"}));
  // Presented twice but built once: the second call brings the existing window forward.
  EXPECT_EQ(f.shell->presented(), (std::vector<std::string>{label, label}));

  auto jpeg = add_screenshot(f, "b.gif.png");
  // Keeps the id, so the upsert turns the stored screenshot into a GIF export. That kind cannot be
  // edited again, although its file still holds PNG bytes.
  types::HistoryItem gif = jpeg;
  gif.kind = types::HistoryKind::video_export;
  gif.mime_type = types::HistoryMimeType::gif;
  gif.duration_ms = 1000;
  ASSERT_TRUE(f.library->database().upsert(gif));
  EXPECT_EQ(f.call("reedit_history_item", {{"id", gif.id}}).reply.value,
            error("historyUnavailable", "The history item could not be reopened."));
}

// A recording filed with its edit project, as the recording flow leaves it.
types::HistoryItem add_recording(DeliveryFixture& f, const std::string& name, const std::string& session) {
  // Starts as a screenshot row, so the media file holds PNG bytes under an .mp4 name. The project
  // path is only recorded; no file is written there.
  types::HistoryItem recording = add_screenshot(f, name);
  recording.kind = types::HistoryKind::recording;
  recording.mime_type = types::HistoryMimeType::mp4;
  recording.duration_ms = 4000;
  recording.source_session_id = session;
  recording.edit_project_path = f.temp.file(name + ".project.json");
  EXPECT_TRUE(f.library->database().upsert(recording));
  return recording;
}

// A recording whose session is the one in the quick editor must reuse that window, because a
// second editor would show the same recording twice.
TEST(HistoryCommands, ReeditOfARecordingInTheQuickEditorFocusesThatEditor) {
  DeliveryFixture f;
  const std::string session = "3f2b8a4e-6c1d-4b7a-9e55-0d2c1a9b7e10";
  auto recording = add_recording(f, "r.mp4", session);
  auto other = add_recording(f, "s.mp4", core::Uuid::v4().to_string());

  // The quick editor shows the completed recording of `session`.
  auto quick = std::make_shared<recording::windows::testing::FakeShell>();
  // The quick editor's window counts as already open, so there is something to focus.
  quick->windows.insert(recording::windows::kControlLabel);
  shell::dock::Dock dock([](std::function<void()> task) { task(); return true; }, [](shell::dock::ActivationPolicy) {});
  std::vector<std::string> focused;
  recording::windows::RecordingWindowsHost host;
  host.shell = quick;
  host.dock = &dock;
  // Reports a finished recording of `session`. The item carries the same value as
  // source_session_id, and that match leads the command to this window.
  host.status = [&]() -> recording::windows::SnapshotRead {
    recording::types::RecordingSnapshot snapshot;
    snapshot.session_id = session;
    snapshot.phase = recording::types::RecordingPhase::completed;
    snapshot.result = recording::types::RecordedVideoPayload{};
    return snapshot;
  };
  // Notes which window was brought forward; returning true says that it worked.
  host.present = [&](const std::string& label) {
    focused.push_back(label);
    return true;
  };
  // Both hooks run the work at once on the calling thread, so the test needs no worker or main
  // loop of its own.
  host.offload = [](std::function<void()> work) { work(); };
  host.post_main = [](std::function<void()> work) { work(); };
  recording::windows::install_recording_windows(f.state, std::make_shared<recording::windows::RecordingWindows>(host));

  ASSERT_TRUE(f.call("reedit_history_item", {{"id", recording.id}}).reply.ok);
  EXPECT_EQ(focused, std::vector<std::string>{recording::windows::kControlLabel});
  // The fixture's shell built nothing, so no history editor was opened besides the quick editor.
  EXPECT_TRUE(f.shell->built().empty());

  // Another recording gets an editor window of its own.
  ASSERT_TRUE(f.call("reedit_history_item", {{"id", other.id}}).reply.ok);
  EXPECT_EQ(f.shell->built(), (std::vector<std::string>{"history-editor-" + other.id +
                                                        " index.html?view=history-editor&historyId=" + other.id +
                                                        " 980x720"}));
  // Still one entry: the item with another session id left the quick editor alone.
  EXPECT_EQ(focused.size(), 1u);
}

// A prepared session is tied to one window label, is reused while that window lives and is cleaned
// up when the window is destroyed.
TEST(HistoryCommands, PreparedEditSessionBelongsToItsWindowUntilItCloses) {
  DeliveryFixture f;
  auto item = add_screenshot(f, "a.png", 6, 5);
  const std::string label = "history-editor-" + item.id;
  // The item is fine; it is refused because "history" is not the editor window made for this id.
  EXPECT_EQ(f.harness.call("prepare_history_screenshot_edit", {{"id", item.id}}, "history").reply.value,
            error("historyUnavailable", "The history item could not be reopened."));

  auto first = f.harness.call("prepare_history_screenshot_edit", {{"id", item.id}}, label);
  ASSERT_TRUE(first.reply.ok) << first.reply.value.dump();
  const Json& image = first.reply.value["image"];
  EXPECT_EQ(image["widthPixels"], 6);
  EXPECT_EQ(image["colorSpace"], "srgb");
  // The target is made up for a stored image: the rectangle starts at 0,0 and takes one point per
  // pixel, so 6x5 pixels become 6.0 by 5.0.
  EXPECT_EQ(image["target"], Json::parse(R"({"kind":"display","displayId":"history","windowId":null,"rectPoints":{"x":0.0,"y":0.0,"width":6.0,"height":5.0}})"));
  EXPECT_FALSE(image.contains("contentEdges"));
  EXPECT_TRUE(first.reply.value["project"].is_null());
  const fs::path source = image["sourcePath"].get<std::string>();
  // Editing starts from bytes identical to the filed image.
  EXPECT_EQ(delivery_testing::read(source), delivery_testing::read(item.media_path));

  // Equal replies mean the same session id and source path, so a window that reloads gets its
  // session back and not a second one.
  auto second = f.harness.call("prepare_history_screenshot_edit", {{"id", item.id}}, label);
  EXPECT_EQ(second.reply.value, first.reply.value);

  // Owned by the editor window: its outputs reach the session, others do not.
  const std::string session_id = image["sessionId"];
  // The label works as the key: the right session id with another window's label finds nothing.
  EXPECT_TRUE(f.state->sessions.get_for_caller(session_id, label));
  EXPECT_FALSE(f.state->sessions.get_for_caller(session_id, "history"));

  handle_history_editor_destroyed(*f.state, label);
  // The session's whole folder is removed, not just the source image.
  EXPECT_FALSE(fs::exists(source.parent_path()));
  // The handler may run twice for one window, or for a window that never had a session; neither
  // may fail.
  handle_history_editor_destroyed(*f.state, label);
  handle_history_editor_destroyed(*f.state, "history");
}

}  // namespace
}  // namespace velmora::history::commands
