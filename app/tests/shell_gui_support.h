#pragma once
// Test support for the shell's GUI tests: a private Xvfb per test process (ctest
// runs a suite's cases in one process), a private HOME, and an Application with
// in-memory pages whose scripts report back through a `test_report` command.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/json.h"
#include "shell/application.h"

namespace velmora::shell::testing {

class VirtualDisplay {
 public:
  // Starts Xvfb and points DISPLAY at it; fails the test when it cannot start.
  VirtualDisplay();
  ~VirtualDisplay();
  bool ok() const { return pid_ > 0; }
  const std::string& name() const { return name_; }

 private:
  int pid_ = -1;
  std::string name_;
};

// One display per process (GTK opens its display once), shared by the cases of
// a suite; the shell's own GUI cases each have a process and so a display.
VirtualDisplay& shared_display();

struct Report {
  std::string window;
  std::string name;
  core::json::Json value;
};

class ShellHarness {
 public:
  // `pages` maps URL paths to HTML; `handler` gets every command but `test_report`.
  explicit ShellHarness(std::map<std::string, std::string> pages, bridge::CommandHandler handler = {},
                        AccessList access = {}, std::string content_security_policy = {});
  ~ShellHarness();

  Application& app() { return *app_; }
  const std::filesystem::path& home() const { return home_; }
  WebWindow* open(const std::string& label, const std::string& path, std::string bootstrap_script = {});

  // Runs the main loop until `count` reports named `name` arrived (or the guard
  // against a hung page fires, which fails the test).
  std::vector<Report> wait_for(const std::string& name, std::size_t count = 1);
  std::vector<Report> reports(const std::string& name) const;
  // Runs the main loop until `done` holds (same guard as wait_for).
  void run_until(const std::function<bool()>& done, const std::string& what);

 private:
  std::filesystem::path home_;
  std::map<std::string, std::string> pages_;
  std::unique_ptr<Application> app_;
  std::vector<Report> reports_;
};

// openbox on $DISPLAY for the length of one test; whether it manages windows
// yet is for the test to ask (it answers the EWMH check once it does).
class Openbox {
 public:
  Openbox() {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execlp("openbox", "openbox", static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~Openbox() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Openbox(const Openbox&) = delete;
  Openbox& operator=(const Openbox&) = delete;
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

}  // namespace velmora::shell::testing
