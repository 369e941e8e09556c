/*
 * Sets up everything an editor export touches, so that a test can run one through the bridge with
 * call() or directly with context(). Both ways reach the fake helper through a wrapper script, and
 * the helper's log is how tests learn what was run and when it hangs. The remaining methods build
 * projects and list what the export left in the session, the destination folder and the history
 * events. Choose the helper's scenario with use_helper before starting the export.
 */
#pragma once
// The editor export tests' world: a completed recording with its edit service
// in a bridged application state, a recording shell and history, and the fake
// export helper (app/tests/fakes/velmora-native-editor-export) behind a
// wrapper script that gives it its scenario.

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "../delivery/delivery_test_support.h"
#include "core/uuid.h"
#include "editor/commands/export_context.h"
#include "editor/commands/project_defaults.h"
#include "editor/commands/video_editor_service.h"
#include "editor_completed_session.h"
#include "editor_test_support.h"

namespace velmora::editor::testing {

namespace fs = std::filesystem;
using core::json::Json;

// The two literals are joined by the compiler, so VELMORA_FIXTURE_DIR must be defined as a string
// literal.
inline const char* kFakeExporter = VELMORA_FIXTURE_DIR "/../../app/tests/fakes/velmora-native-editor-export";
inline const std::string kExportFailed = "The edited video could not be exported safely.";
inline const std::string kExportCancelled = "The export was cancelled. No file was written.";

struct ExportWorld {
  ExportWorld() {
    // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
    // used in a constructor.
    EXPECT_TRUE(session.persist());
    editor = std::make_shared<commands::VideoEditorService>(session.recordings(),
                                                            std::vector<fs::path>{session.recordings().parent_path()});
    world.state->video_editor.editor.set(editor);
    fs::create_directories(out);
    use_helper("");
  }

  // `settings` are shell assignments such as "VELMORA_FAKE_EXPORT_SCENARIO=hang".
  void use_helper(const std::string& settings) {
    // The count is shared by all worlds in the process, so each call writes a new script and does
    // not overwrite one that may still be running.
    static int count = 0;
    // The settings are left unquoted so that they can hold several assignments, which the shell
    // passes on in the environment of the command. exec makes the fake take over the wrapper's
    // process, so a signal sent to the helper reaches the fake itself.
    auto path = delivery_testing::script(world.temp.path() / ("exporter-" + std::to_string(++count)),
                                         "VELMORA_FAKE_EXPORT_LOG='" + log.string() + "' " + settings + " exec '" +
                                             kFakeExporter + "' \"$@\"");
    world.state->helper.set_for_testing(path);
  }

  types::VideoEditProject project(std::uint64_t revision = 1) const {
    auto p = minimal_project(session.folder());
    p.revision = revision;
    return p;
  }
  // `count` output versions named `names`, the first active.
  types::VideoEditProject project_with_versions(const std::vector<std::string>& names) const {
    auto p = project();
    std::vector<types::VideoOutputVersion> versions;
    for (std::size_t i = 0; i < names.size(); ++i) {
      auto v = commands::default_output_version(p.source, p.crop, names[i]);
      // Ids count from 1: two names give version-1 and version-2. At least one name is needed, or
      // the active id set below would refer to no version.
      v.id = "version-" + std::to_string(i + 1);
      versions.push_back(std::move(v));
    }
    p.output_versions = std::move(versions);
    p.active_output_id = "version-1";
    return p;
  }
  // The project the editor would have loaded and stored before a versions export.
  void store(const types::VideoEditProject& p) const {
    // Saves through the service's own edit store, so the stored project is the one the service
    // will find.
    auto saved = commands::blocking::save_video_project_with(session.store(), editor->edit_store(), session.id(), p);
    EXPECT_TRUE(saved.has_value()) << saved.error().message;
  }
  // Goes through the project writer and back, so tests send the same form that the product writes.
  static Json project_json(const types::VideoEditProject& p) { return parse(*types::write_project(p)); }

  Json export_args(const types::VideoEditProject& p, const fs::path& destination,
                   std::optional<std::string> operation = std::nullopt) const {
    Json args = {{"sessionId", session.id()}, {"project", project_json(p)}, {"destination", destination.string()}};
    // The key is left out when no id is given, which is not the same as sending null.
    if (operation) args["operationId"] = *operation;
    return args;
  }

  velmora::commands::testing::Answer call(const std::string& name, Json args) {
    return world.call(name, std::move(args), "recording-control");
  }

  // The context the bridge glue builds for an export.
  commands::ExportContext context() const {
    // One exporter serves both videos and GIFs. The helper path is read here, so call use_helper
    // first.
    auto exporter = std::make_shared<helper::HelperVideoExporter>(world.state->helper.path());
    commands::ExportContext c;
    c.editor = editor;
    c.exporter = exporter;
    c.gif_exporter = exporter;
    // These are plain pointers into world, so the context must not outlive this object.
    c.running_jobs = &world.state->video_editor.running_jobs;
    c.metrics = &world.state->metrics;
    c.history = world.state->history.get();
    c.shell = world.state->desktop();
    return c;
  }

  // Lines the fake helper logged, one per call (and "waiting" when it hangs).
  std::vector<std::string> helper_calls() const {
    std::vector<std::string> lines;
    // If the helper has not run yet there is no log; the stream then fails to open and the list is
    // empty.
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::size_t calls_of(const std::string& command) const {
    std::size_t n = 0;
    // The space after the command stops a longer command with the same beginning from being
    // counted too.
    for (const auto& line : helper_calls()) n += line.starts_with(command + " ");
    return n;
  }
  // Waits until the helper logged "waiting" (it hangs until killed).
  bool helper_waits() const {
    // 3000 rounds of 10 ms give the helper about 30 seconds; after that the test gets false and
    // can fail instead of hanging.
    for (int i = 0; i < 3000; ++i) {
      for (const auto& line : helper_calls())
        if (line == "waiting") return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::vector<std::string> exports_entries() const {
    std::vector<std::string> names;
    std::error_code ec;
    // The error code turns a missing exports folder into an empty list, as no export may have
    // created it yet. The destination folder below is made by the constructor and needs no such
    // care.
    for (const auto& e : fs::directory_iterator(session.folder() / "exports", ec)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> out_entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> history_events() const {
    std::vector<std::string> events;
    for (const auto& e : world.shell->events())
      if (e.starts_with("history-")) events.push_back(e);
    return events;
  }

  // Must stay ahead of log and out, which are built from its temporary folder.
  delivery_testing::DeliveryFixture world;
  CompletedSession session;
  std::shared_ptr<commands::VideoEditorService> editor;
  fs::path log = world.temp.path() / "helper.log";
  fs::path out = world.temp.path() / "out";
};

inline std::string error_message(const velmora::commands::testing::Answer& answer) {
  // An error object without a message gives an empty string; a reply that is not an object is
  // returned as its JSON text, so a failed comparison shows what came back.
  return answer.reply.value.is_object() ? answer.reply.value.value("message", std::string()) : answer.reply.value.dump();
}

}  // namespace velmora::editor::testing
