/*
 * Shows open and save dialogs by running this same program again as a chooser process. On the main
 * thread open and save build a request, and show finds the parent and starts run_chooser on the
 * executor, which writes the request to the child's stdin and reads the answer from its output.
 * The outcome returns to the main thread, where the caller's callback gets a path, a list, null
 * when nothing was chosen, or an error. close_all ends the choosers still running.
 */
#include "shell/dialogs.h"

#include <glib.h>

#include <array>
#include <memory>
#include <mutex>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "core/child_process.h"
#include "core/log.h"
#include "core/try.h"
#include "shell/file_chooser.h"
#include "shell/main_thread.h"

namespace velmora::shell::dialogs {
namespace {

using core::json::Fields;
using core::json::Json;
using core::json::Result;

// An absent or null list means no filters, but one malformed entry fails the whole read. A filter
// may lack a name, which becomes empty; its extensions are required.
Result<std::vector<FileFilter>> read_filters(const Fields& fields) {
  std::vector<FileFilter> out;
  const Json* filters = fields.find("filters");
  if (filters == nullptr || filters->is_null()) return out;
  if (!filters->is_array()) return core::json::fail(core::json::JsonErrorCode::not_an_array, fields.member_path("filters"));
  for (std::size_t i = 0; i < filters->size(); ++i) {
    // The index is part of the path, so an error points at the entry that caused it.
    std::string path = core::json::path_join(fields.member_path("filters"), i);
    auto filter = VELMORA_TRY(Fields::object((*filters)[i], path));
    out.push_back({VELMORA_TRY(filter.with_default<std::string>("name", "")),
                   VELMORA_TRY(filter.required<std::vector<std::string>>("extensions"))});
  }
  return out;
}

// Fields keeps a reference to the object it reads, so an absent options
// object is read from a named empty one that outlives the reader, never from
// a temporary.
const Json& options_object(const Json& value) {
  static const Json empty = Json::object();
  return value.is_null() ? empty : value;
}

// The folder of the last file saved of each kind during this run; main thread.
std::array<std::optional<std::string>, 3> last_save_folders;

// A file list, dozens of long paths at most; anything near this is not ours.
constexpr std::size_t kAnswerLimit = 16 * 1024 * 1024;

using Delivered = std::expected<file_chooser::Answer, DialogError>;

// The choosers open now, so that quitting ends them instead of waiting for the
// user to answer them.
struct Running {
  std::mutex mutex;
  std::vector<std::weak_ptr<core::child_process::Process>> processes;  // guarded by mutex

  void add(const std::shared_ptr<core::child_process::Process>& process) {
    std::lock_guard lock(mutex);
    // Entries whose process object is gone are dropped at each addition, so the list does not grow
    // through a long run.
    std::erase_if(processes, [](const auto& weak) { return weak.expired(); });
    processes.push_back(process);
  }
};

Running& running() {
  static Running instance;
  return instance;
}

// Runs on `executor`: the chooser's life is the user's to decide, so nothing
// may hold a thread for it. Its stderr is dropped: GTK's warnings there are
// about its own widgets.
asio::awaitable<Delivered> run_chooser(asio::any_io_executor executor, std::string request) {
  // /proc/self/exe, not the install root's velmora: after an update the running
  // image is the old one, and the chooser must read the requests it writes.
  core::child_process::Command command{"/proc/self/exe", {std::string(file_chooser::kFlag)}};
  auto child = core::child_process::spawn_streaming(executor, command, {.stderr_mode = core::child_process::Stream::discard});
  if (!child) {
    core::log::line("file-chooser-failed", {{"stage", "spawn"}, {"error", std::string(core::child_process::message(child.error()))}});
    co_return std::unexpected(DialogError::not_started);
  }
  // A few hundred bytes: the pipe takes them at once.
  if (auto written = core::child_process::write_all(child->stdin_fd.get(), request); !written) {
    core::log::line("file-chooser-failed", {{"stage", "request"}});
    co_return std::unexpected(DialogError::not_started);
  }
  // Closing our end tells the child that the request is complete.
  child->stdin_fd.reset();
  // From here on close_all can reach the chooser; the list holds only a weak pointer and does not
  // keep it alive.
  running().add(child->process);
  auto collected = co_await core::child_process::collect(child->events, kAnswerLimit);
  if (!collected) {
    core::log::line("file-chooser-failed", {{"stage", "run"}});
    co_return std::unexpected(DialogError::failed);
  }
  // The output is read only after a successful exit, so a chooser killed by close_all ends as an
  // error and not as a cancelled dialog.
  if (!collected->exit.success()) {
    const core::child_process::Exit& exit = collected->exit;
    core::log::line("file-chooser-failed", {{"stage", "exit"},
                                            {"status", exit.code ? std::to_string(*exit.code) : "none"},
                                            {"signal", std::to_string(exit.signal)}});
    co_return std::unexpected(DialogError::failed);
  }
  auto answer = file_chooser::read_answer(collected->output);
  if (!answer) {
    core::log::line("file-chooser-failed", {{"stage", "answer"}, {"error", answer.error().message()}});
    co_return std::unexpected(DialogError::failed);
  }
  co_return std::move(*answer);
}

void show(GtkWindow* parent, file_chooser::Request request, const asio::any_io_executor& executor,
          std::function<void(Delivered)> done) {
  main_thread::assert_current();
  file_chooser::find_parent(parent, [request = std::move(request), executor, done = std::move(done)](
                                        file_chooser::Parent found, std::function<void()> release) mutable {
    request.parent = std::move(found);
    std::string text = core::json::write(request.to_json()).value_or("");
    asio::co_spawn(executor, run_chooser(executor, std::move(text)),
                   [done = std::move(done), release = std::move(release)](std::exception_ptr failure,
                                                                         Delivered delivered) mutable {
                     // With an exception asio passes a default-constructed Delivered, which holds
                     // a value and could be taken for an answer, so the error must replace it.
                     if (failure) delivered = std::unexpected(DialogError::failed);
                     // The completion handler runs on the executor, but `done` and
                     // last_save_folders belong to the main thread. Each outcome of run_chooser
                     // passes here, so `release` is called even when the chooser never started.
                     main_thread::post([done = std::move(done), release = std::move(release),
                                        delivered = std::move(delivered)]() mutable {
                       release();
                       done(std::move(delivered));
                     });
                   });
  });
}

}  // namespace

Result<OpenOptions> OpenOptions::from_json(const Json& value, std::string_view path) {
  // Null options are read as an empty object, so each field takes its default.
  auto fields = VELMORA_TRY(Fields::object(options_object(value), path));
  OpenOptions options;
  options.title = VELMORA_TRY(fields.with_default<std::string>("title", ""));
  options.directory = VELMORA_TRY(fields.with_default<bool>("directory", false));
  options.multiple = VELMORA_TRY(fields.with_default<bool>("multiple", false));
  options.default_path = VELMORA_TRY(fields.optional<std::string>("defaultPath"));
  options.filters = VELMORA_TRY(read_filters(fields));
  return options;
}

Result<SaveOptions> SaveOptions::from_json(const Json& value, std::string_view path) {
  auto fields = VELMORA_TRY(Fields::object(options_object(value), path));
  SaveOptions options;
  options.title = VELMORA_TRY(fields.with_default<std::string>("title", ""));
  options.default_path = VELMORA_TRY(fields.optional<std::string>("defaultPath"));
  options.filters = VELMORA_TRY(read_filters(fields));
  return options;
}

Json FileFilter::to_json() const { return Json{{"name", name}, {"extensions", extensions}}; }

namespace {

Json filters_json(const std::vector<FileFilter>& filters) {
  Json out = Json::array();
  for (const FileFilter& filter : filters) out.push_back(filter.to_json());
  return out;
}

Json optional_json(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

}  // namespace

// The keys are the ones from_json reads and must change together with them. A missing default path
// is written as null.
Json OpenOptions::to_json() const {
  return Json{{"title", title}, {"directory", directory}, {"multiple", multiple},
              {"defaultPath", optional_json(default_path)}, {"filters", filters_json(filters)}};
}

Json SaveOptions::to_json() const {
  return Json{{"title", title}, {"defaultPath", optional_json(default_path)}, {"filters", filters_json(filters)}};
}

// Pools the extensions of all filters: {png} and {jpg, jpeg} give kind_of the list png, jpg, jpeg,
// so a save has one kind however many filters it offers.
save_folder::FileKind save_kind(const SaveOptions& options) {
  std::vector<std::string> extensions;
  for (const FileFilter& filter : options.filters) extensions.insert(extensions.end(), filter.extensions.begin(), filter.extensions.end());
  return save_folder::kind_of(extensions);
}

std::string_view message(DialogError error) {
  switch (error) {
    case DialogError::not_started: return "the file dialog could not be started; try again";
    case DialogError::failed: return "the file dialog closed without an answer; try again";
  }
  // Reached only by a value outside the enumerators; with no default label the compiler can warn
  // when one lacks a case.
  return "the file dialog failed";
}

void close_all() {
  Running& all = running();
  std::lock_guard lock(all.mutex);
  for (const auto& weak : all.processes) {
    // A process that is already gone fails to lock and is passed over; a locked one cannot be
    // destroyed during kill().
    if (auto process = weak.lock()) process->kill();
  }
  all.processes.clear();
}

void open(GtkWindow* parent, const OpenOptions& options, const asio::any_io_executor& executor,
          std::function<void(Answer)> done) {
  const bool multiple = options.multiple;
  show(parent, {options, std::nullopt, {}}, executor, [multiple, done = std::move(done)](Delivered delivered) {
    if (!delivered) return done(std::unexpected(delivered.error()));
    if (!*delivered) return done(Json(nullptr));
    // `multiple` decides the shape, not the number of paths: one chosen file gives a list of one,
    // and an empty list stays a list. Without it, {a, b} gives a, and an empty list gives null.
    if (multiple) return done(Json(**delivered));
    done((*delivered)->empty() ? Json(nullptr) : Json((*delivered)->front()));
  });
}

void save(GtkWindow* parent, const SaveOptions& options, const asio::any_io_executor& executor,
          std::function<void(Answer)> done) {
  main_thread::assert_current();
  // The kind picks the slot in last_save_folders, so its numeric value must stay below the array's
  // size of 3.
  const save_folder::FileKind kind = save_kind(options);
  show(parent, {options, last_save_folders[static_cast<std::size_t>(kind)], {}}, executor,
       [kind, done = std::move(done)](Delivered delivered) {
         if (!delivered) return done(std::unexpected(delivered.error()));
         // A cancelled save returns before the folder is stored, so the remembered one stays.
         if (!*delivered || (*delivered)->empty()) return done(Json(nullptr));
         const std::string& path = (*delivered)->front();
         // GLib allocates the folder name, so g_free must release it. For /tmp/shots/a.png it is
         // /tmp/shots, which goes into the next save request of this kind.
         std::unique_ptr<char, decltype(&g_free)> folder(g_path_get_dirname(path.c_str()), g_free);
         last_save_folders[static_cast<std::size_t>(kind)] = std::string(folder.get());
         done(Json(path));
       });
}

}  // namespace velmora::shell::dialogs
