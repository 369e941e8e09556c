/*
 * Runs an X server as a child process and drives an Application on it from a test. The display has
 * to come up before the first harness, because it sets the environment that GTK and WebKit read
 * when they start. The harness then makes a temporary HOME, serves the pages from memory and
 * collects what their scripts send as test_report. Waiting means turning the default GLib main
 * context until the collected reports, or another condition, satisfy the caller.
 */
#include "shell_gui_support.h"

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "shell/content_type.h"
#include "shell/ipc_message.h"

namespace velmora::shell::testing {
namespace fs = std::filesystem;

VirtualDisplay::VirtualDisplay() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  pid_t pid = ::fork();
  if (pid == 0) {
    // The display dies with the test process, also when the test crashes.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::dup2(fds[1], 3);
    int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-noreset", "-nolisten", "tcp", "-screen", "0", "1280x800x24",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  // Xvfb writes its display number and a newline to the pipe, so "99\n" becomes ":99". The parent
  // has closed its own write end, so a child that exits early ends the read instead of blocking
  // it.
  std::string number;
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
  ::close(fds[0]);
  if (pid < 0 || number.empty()) {
    ADD_FAILURE() << "Xvfb did not start (is the xvfb package installed?)";
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    return;
  }
  // Set only on success: after any earlier return pid_ stays -1 and ok() is false.
  pid_ = pid;
  name_ = ":" + number;
  ::setenv("DISPLAY", name_.c_str(), 1);
  ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
  ::setenv("NO_AT_BRIDGE", "1", 1);
  ::setenv("GDK_BACKEND", "x11", 1);
}

VirtualDisplay::~VirtualDisplay() {
  // The check matters beyond tidiness: kill with -1 would signal every process the user may
  // signal.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

VirtualDisplay& shared_display() {
  static VirtualDisplay shared;
  return shared;
}

ShellHarness::ShellHarness(std::map<std::string, std::string> pages, bridge::CommandHandler handler, AccessList access,
                           std::string content_security_policy)
    : pages_(std::move(pages)) {
  std::string pattern = (fs::temp_directory_path() / "velmora-gui-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  home_ = fs::canonical(pattern);
  ::setenv("HOME", home_.c_str(), 1);
  AppFolders folders{(home_ / ".config/app").string(), (home_ / ".local/share/app").string(),
                     (home_ / ".cache/app").string()};
  ShellOptions options;
  options.app_assets = [pages = pages_, policy = std::move(content_security_policy)](
                           std::string_view path) -> std::optional<ServedAsset> {
    // The app's root has no file name, so both an empty path and "/" mean /index.html.
    auto found = pages.find(std::string(path.empty() || path == "/" ? "/index.html" : path));
    if (found == pages.end()) return std::nullopt;
    std::string type(content_type_for(found->first));
    // Only HTML pages carry the policy; scripts and other types get an empty one.
    return ServedAsset{found->second, type, type.starts_with("text/html") ? policy : std::string()};
  };
  options.access_list = std::move(access);
  auto app = Application::create(std::move(options), folders);
  if (!app) throw std::runtime_error(message(app.error()));
  app_ = std::move(*app);
  app_->set_command_handler([this, handler = std::move(handler)](bridge::CommandRequest request) {
    if (request.name == "test_report") {
      const auto& args = request.args;
      // A missing name is stored as an empty string and a missing value as null.
      reports_.push_back({request.window_label, args.value("name", std::string()), args.value("value", core::json::Json())});
      request.respond({true, nullptr});
      return;
    }
    if (handler) {
      handler(std::move(request));
    } else {
      request.respond({false, ipc::not_found_text(request.name)});
    }
  });
}

ShellHarness::~ShellHarness() {
  // The application goes first because its command handler writes to reports_, which is declared
  // after app_ and would otherwise be destroyed before it. The home folder is also removed only
  // once nothing uses it.
  app_.reset();
  // The error code form does not throw on a file system error, which in a destructor would end the
  // process.
  std::error_code ignored;
  fs::remove_all(home_, ignored);
}

WebWindow* ShellHarness::open(const std::string& label, const std::string& path, std::string bootstrap_script) {
  WindowOptions options;
  options.label = label;
  options.bootstrap_script = std::move(bootstrap_script);
  options.url = "velmora://localhost" + path;
  auto window = app_->create_window(options);
  if (!window) {
    ADD_FAILURE() << message(window.error());
    return nullptr;
  }
  (*window)->show();
  return *window;
}

std::vector<Report> ShellHarness::reports(const std::string& name) const {
  std::vector<Report> out;
  for (const Report& report : reports_) {
    if (report.name == name) out.push_back(report);
  }
  return out;
}

void ShellHarness::run_until(const std::function<bool()>& done, const std::string& what) {
  // Not a timing assertion: only a guard so a page that never reports ends the test.
  bool hung = false;
  // The timeout also wakes the blocking iteration below, which could otherwise sleep forever on a
  // silent page.
  guint guard = g_timeout_add_seconds(
      60, [](gpointer flag) { *static_cast<bool*>(flag) = true; return G_SOURCE_REMOVE; }, &hung);
  while (!done() && !hung) g_main_context_iteration(nullptr, TRUE);
  // A guard that fired has already removed itself. One that has not must go now, since it points
  // at a local variable.
  if (!hung) g_source_remove(guard);
  EXPECT_FALSE(hung) << "never happened: " << what;
}

// Counts all reports of that name since the harness was made, not since this call. It may return
// more than `count`, or fewer when the guard fired.
std::vector<Report> ShellHarness::wait_for(const std::string& name, std::size_t count) {
  run_until([&] { return reports(name).size() >= count; }, "the page reports " + name);
  return reports(name);
}

}  // namespace velmora::shell::testing
