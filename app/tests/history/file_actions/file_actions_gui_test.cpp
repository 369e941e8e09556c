// The file copy and the preview window on a real X display: the clipboard is
// served from the main loop while xclip reads it, and the preview is found by
// its title with xdotool.

#include <glib.h>
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>
#include <cstdio>
#include <future>
#include <map>
#include <optional>

#include "../../delivery/delivery_test_support.h"
#include "../../shell_gui_support.h"
#include "commands/app_state.h"
#include "shell/shares/shares.h"
#include "startup/desktop_shell_adapter.h"

namespace velmora::shell::shares {
namespace {

// Runs the command through the shell and returns all it prints on standard output. The exit status
// is dropped, so a command that fails and one that prints nothing both give an empty string.
std::string output_of(const std::string& command) {
  std::string text;
  if (FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[256];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
    ::pclose(pipe);
  }
  return text;
}

struct GuiFixture : ::testing::Test {
  // Built once the shared display is up.
  std::optional<shell::testing::ShellHarness> harness;
  std::shared_ptr<shell::DesktopShell> desktop;
  asio::thread_pool pool{1};
  // The id of the timeout source; 0 means none was added, which TearDown meets when SetUp stops at
  // its first assertion.
  guint tick = 0;

  void SetUp() override {
    ASSERT_TRUE(shell::testing::shared_display().ok());
    harness.emplace(std::map<std::string, std::string>{});
    desktop = startup::make_desktop_shell(harness->app());
    // Wakes the main loop so that it sees answers from other threads.
    tick = g_timeout_add(10, [](gpointer) { return gboolean(G_SOURCE_CONTINUE); }, nullptr);
  }
  void TearDown() override {
    if (tick != 0) g_source_remove(tick);
  }
  // Polls the future with a zero timeout from inside the main loop. Calling get() straight away
  // would block this thread, and with it the loop that has to make the awaited thing happen.
  template <class T>
  T wait(std::future<T> future, const char* what) {
    harness->run_until([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, what);
    return future.get();
  }
  // The command runs on another thread because xclip gets its answer from this process: waiting
  // for it here would stop the loop that serves the clipboard.
  std::string run(const std::string& command) {
    return wait(std::async(std::launch::async, output_of, command), command.c_str());
  }
};

TEST_F(GuiFixture, ACopiedGifIsOnTheClipboardAsItsFileUri) {
  history::test_support::TempFolder temp;
  const std::string gif = history::test_support::write_file(temp.file("clip one.gif"), "GIF89a\x01\x01\x01\x01");
  const std::string png = history::test_support::write_file(temp.file("a.png"), "\x89PNG\r\n\x1a\n");
  auto refused = wait(asio::co_spawn(pool, copy_file_path(desktop, png), asio::use_future), "the png copy");
  EXPECT_EQ(refused, std::unexpected(ShareProviderError::invalid_file));
  auto copied = wait(asio::co_spawn(pool, copy_file_path(desktop, gif), asio::use_future), "the gif copy");
  ASSERT_TRUE(copied.has_value());
  const std::string uri = "file://" + temp.path().string() + "/clip%20one.gif";
  // Each line of a text/uri-list ends in CR LF, while the GNOME format puts the word copy on a
  // line of its own and ends without a line break.
  EXPECT_EQ(run("xclip -selection clipboard -o -t text/uri-list"), uri + "\r\n");
  EXPECT_EQ(run("xclip -selection clipboard -o -t x-special/gnome-copied-files"), "copy\n" + uri);
}

TEST_F(GuiFixture, OnePreviewWindowAtATimeTitledInTheInterfacesLanguageAndEscapeClosesIt) {
  history::test_support::TempFolder temp;
  const std::string png = history::test_support::write_file(temp.file("a.png"), delivery_testing::png(8, 8));
  const shell::PreviewTexts french{"Coup d’œil", "Lire", "Pause"};
  for (int i = 0; i < 2; ++i) {
    // A promise can be set only once, so each round has its own.
    std::promise<bool> shown;
    ASSERT_TRUE(
        shell::file_actions_of(desktop)->show_quick_look(png, french, [&](bool ok) { shown.set_value(ok); }));
    ASSERT_TRUE(wait(shown.get_future(), "the preview"));
  }
  std::string windows;
  // The window may become visible only after the callback, so the search is repeated. xdotool
  // prints one window id per line, which makes the count of line feeds the count of windows. The
  // pattern stops before the curly apostrophe of the title.
  for (int attempt = 0; attempt < 50; ++attempt) {
    windows = run("xdotool search --onlyvisible --name '^Coup d'");
    if (!windows.empty()) break;
  }
  ASSERT_EQ(std::count(windows.begin(), windows.end(), '\n'), 1) << windows;
  run("xdotool windowfocus --sync " + windows.substr(0, windows.find('\n')) + " key Escape");
  for (int attempt = 0; attempt < 50; ++attempt) {
    windows = run("xdotool search --onlyvisible --name '^Coup d'");
    if (windows.empty()) break;
  }
  EXPECT_EQ(windows, "");
}

}  // namespace
}  // namespace velmora::shell::shares
