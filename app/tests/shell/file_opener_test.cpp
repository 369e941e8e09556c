// The default application and the file manager are started, never waited
// for: a viewer that stays in the foreground must not hold up the command.

#include "shell/file_opener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../history_test_support.h"

namespace velmora::shell::file_opener {
namespace {

namespace fs = std::filesystem;
using history::test_support::read_file;
using history::test_support::TempFolder;
using history::test_support::write_file;

// A private desktop: its own application folders and defaults, and a session
// bus that cannot be reached, so no file manager answers there.
struct Desktop {
  TempFolder temp;
  fs::path applications = temp.path() / "data/applications";
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;

  Desktop() {
    fs::create_directories(applications);
    fs::create_directories(temp.path() / "config");
    set("XDG_DATA_HOME", (temp.path() / "data").string());
    set("XDG_DATA_DIRS", (temp.path() / "none").string());
    set("XDG_CONFIG_HOME", (temp.path() / "config").string());
    set("XDG_CONFIG_DIRS", (temp.path() / "none").string());
    set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + temp.file("no-bus"));
  }
  ~Desktop() {
    for (const auto& [name, value] : saved) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }
  void set(const std::string& name, const std::string& value) {
    const char* before = std::getenv(name.c_str());
    saved.emplace_back(name, before != nullptr ? std::optional<std::string>(before) : std::nullopt);
    ::setenv(name.c_str(), value.c_str(), 1);
  }

  // A viewer that notes its process id and what it was given, then stays open
  // for 30 s; set as the default for `types`. The note is renamed into place,
  // so a reader never finds it created and still empty.
  fs::path viewer(const std::string& name, const std::string& types) {
    const fs::path script = temp.path() / (name + ".sh");
    const std::string started = temp.file(name + ".started");
    write_file(script.string(), "#!/bin/sh\necho $$ > '" + temp.file(name + ".pid") + "'\nprintf '%s' \"$1\" > '" +
                                    started + ".part' && mv '" + started + ".part' '" + started + "'\nexec sleep 30\n");
    fs::permissions(script, fs::perms::owner_all);
    write_file((applications / (name + ".desktop")).string(),
               "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + script.string() + " %f\nMimeType=" +
                   types + ";\n");
    std::string defaults = "[Default Applications]\n";
    for (const auto& file : fs::directory_iterator(applications)) {
      const std::string entry = read_file(file.path().string());
      auto at = entry.find("MimeType=");
      defaults += entry.substr(at + 9, entry.find(';', at) - at - 9) + "=" + file.path().filename().string() + "\n";
    }
    write_file(temp.file("config/mimeapps.list"), defaults);
    return script;
  }

  // What the viewer was started with, once it has started (a hang guard).
  std::string started(const std::string& name) {
    for (int i = 0; i < 300 && !fs::exists(temp.file(name + ".started")); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return fs::exists(temp.file(name + ".started")) ? read_file(temp.file(name + ".started")) : std::string();
  }
  int pid(const std::string& name) { return std::atoi(read_file(temp.file(name + ".pid")).c_str()); }
  // Still running (a zombie of ours counts as ended).
  bool running(const std::string& name) {
    const int id = pid(name);
    if (id <= 0 || ::kill(id, 0) != 0) return false;
    const std::string stat = read_file("/proc/" + std::to_string(id) + "/stat");
    const auto end = stat.rfind(')');
    return end != std::string::npos && stat.size() > end + 2 && stat[end + 2] != 'Z';
  }
  void stop(const std::string& name) {
    if (const int id = pid(name); id > 0) ::kill(id, SIGTERM);
  }
};

TEST(FileOpener, StartsTheDefaultApplicationAndReturnsWhileItRuns) {
  Desktop desktop;
  const std::string picture = write_file(desktop.temp.file("shot.png"), "png");
  desktop.viewer("viewer", "image/png");
  ASSERT_TRUE(open_with_default_application(picture, "image/png").has_value());
  EXPECT_EQ(desktop.started("viewer"), picture);
  // Returned with the viewer still open: nothing waited for its 30 s.
  EXPECT_TRUE(desktop.running("viewer"));
  desktop.stop("viewer");

  EXPECT_EQ(open_with_default_application(picture, "video/mp4").error(), OpenError::no_handler);
}

// GIO reads the application folders once per process; ctest runs each of these
// cases in a process of its own (OWN_PROCESS in app/CMakeLists.txt), so each
// desktop is set up before its first lookup.
TEST(FileOpener, WithoutAFileManagerOnTheBusTheFolderOpensInTheDefaultForFolders) {
  Desktop desktop;
  const std::string picture = write_file(desktop.temp.file("shot.png"), "png");
  desktop.viewer("folders", "inode/directory");
  ASSERT_TRUE(show_in_file_manager(picture).has_value());
  EXPECT_EQ(desktop.started("folders"), desktop.temp.path().string());
  EXPECT_TRUE(desktop.running("folders"));
  desktop.stop("folders");
}

TEST(FileOpener, SaysSoWhenNothingCanShowTheFolder) {
  Desktop desktop;
  const std::string picture = write_file(desktop.temp.file("shot.png"), "png");
  EXPECT_EQ(show_in_file_manager(picture).error(), OpenError::no_file_manager);
}

}  // namespace
}  // namespace velmora::shell::file_opener
