// The desktop halves of the capture tools for real: recognised text joined on
// the X clipboard (read back by another client), and a QR link handed to the
// default browser that a private application registry names.

#include <glib.h>
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>
#include <cstdio>
#include <fstream>
#include <future>

#include "../../history_test_support.h"
#include "../../shell_gui_support.h"
#include "capture/qr/uri_launcher.h"
#include "capture/text/commands.h"
#include "commands/app_state.h"
#include "shell/main_thread.h"
#include "startup/desktop_shell_adapter.h"

namespace velmora::capture::text {
namespace {

namespace fs = std::filesystem;

// Owns the session and is stored with the text; the copy is asked for under this same label.
const std::string kLabel = "capture-0b0e2c47-3b7c-4f5c-9d1e-2a9f0c1d2e3f-DP-1";

// Runs xclip as a separate X client. It blocks until the clipboard's owner answers, and that owner
// is this very process, so it must not be called on the thread that runs the main loop.
std::string read_clipboard() {
  std::string text;
  if (FILE* pipe = ::popen("xclip -selection clipboard -o 2>/dev/null", "r")) {
    char buffer[256];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
    ::pclose(pipe);
  }
  return text;
}

TEST(RecognizeDesktopGui, JoinedTextIsWhatAnotherClientReadsFromTheClipboard) {
  ASSERT_TRUE(shell::testing::shared_display().ok());
  history::test_support::TempFolder temp;
  ::setenv("XDG_CACHE_HOME", temp.file("cache").c_str(), 1);
  shell::testing::ShellHarness harness({});
  auto state = std::make_shared<commands::AppState>();
  // Connects the commands to the real desktop through the harness's application, so a copy ends at
  // the X clipboard and not at a recorder.
  state->shell.set(startup::make_desktop_shell(harness.app()));
  auto session = state->sessions.create_owned(kLabel);
  ASSERT_TRUE(session.has_value());
  const std::string text = "one\r\ntwo\rthree\u2028four\n\nfive\n";
  // Puts the text straight into the store, so the copy can be tested without running a recognition
  // helper.
  state->ocr.stored_text().value = StoredText{session->id, kLabel, {"r1", text}, std::nullopt};
  // The copy runs on this one worker, which leaves the test's thread free to run the main loop.
  asio::thread_pool pool(1);
  // Wakes the main loop now and then, so that it sees answers that arrive from
  // other threads without a main-loop event of their own.
  guint tick = g_timeout_add(10, [](gpointer) { return gboolean(G_SOURCE_CONTINUE); }, nullptr);

  struct Case {
    std::optional<commands::TextLineBreaks> breaks;
    std::string read_back;
  };
  // Joining turns CR LF into one space and the empty line into two. With no choice given, the text
  // arrives with its original breaks.
  const Case cases[] = {{commands::TextLineBreaks{commands::TextLineBreaks::join}, "one two three four  five "},
                        {std::nullopt, text}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.read_back);
    auto done = asio::co_spawn(pool, copy_capture_text({kLabel}, state, session->id, "r1", c.breaks), asio::use_future);
    // Polls with a zero wait while the loop runs. Blocking on the future here would stop the loop
    // that has to serve the copy.
    harness.run_until([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, "the copy");
    EXPECT_TRUE(done.get().has_value());
    // Reading needs the loop as well: xclip waits for this process to hand over the text, so the
    // read goes to a thread of its own.
    auto read = std::async(std::launch::async, read_clipboard);
    harness.run_until([&] { return read.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, "xclip");
    EXPECT_EQ(read.get(), c.read_back);
  }
  // The timer repeats until it is removed, and would keep firing in later tests of this process.
  g_source_remove(tick);
  // The adapter rests on the harness's application, so the state lets go of it before the harness
  // ends.
  state->shell.set(nullptr);
}

TEST(RecognizeDesktopGui, ALinkReachesTheDefaultBrowserAsOneArgument) {
  history::test_support::TempFolder temp;
  fs::path data = temp.path() / "data";
  fs::path config = temp.path() / "config";
  fs::create_directories(data / "applications");
  fs::create_directories(config);
  fs::path log = temp.path() / "argv.log";
  fs::path browser = temp.path() / "stub-browser";
  // The stub writes its argument count and then each argument on its own line. It writes to a
  // temporary name and renames it, so the log, once it exists, is complete.
  std::ofstream(browser.string()) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << log.string() << ".tmp'\nmv '"
                                  << log.string() << ".tmp' '" << log.string() << "'\n";
  // Without execute permission the desktop entry could not start the script.
  fs::permissions(browser, fs::perms::owner_all);
  // "%u" stands for a single URI, and the MimeType line offers the stub as a handler for both web
  // schemes; the file below makes it the default.
  std::ofstream(data / "applications" / "stub-browser.desktop")
      << "[Desktop Entry]\nType=Application\nName=Stub\nExec=" << browser.string()
      << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
  std::ofstream(config / "mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/https=stub-browser.desktop\n"
         "x-scheme-handler/http=stub-browser.desktop\n";
  // Before GIO reads any of them: only the private registry is seen.
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  ::setenv("XDG_DATA_DIRS", (temp.path() / "none").c_str(), 1);
  ::setenv("XDG_CONFIG_DIRS", (temp.path() / "none").c_str(), 1);
  // No harness runs in this test, so its own thread is declared the main one before the launch.
  shell::main_thread::adopt_current_thread();

  // Already in normal form, yet full of shell characters: a shell on the way would split it at ";"
  // or "|" and expand "$c" and "$(true)".
  const std::string link = "https://example.com/a;b$c%60d|e?x=$(true)";
  ASSERT_TRUE(capture::qr::uri_launcher::launch(link));
  // A successful launch does not mean that the stub has finished, so this waits for its log, for
  // at most 2000 times 10 ms, or 20 seconds.
  for (int i = 0; i < 2000 && !fs::exists(log); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The leading 1 is the argument count: the link arrived whole, not split into several arguments.
  EXPECT_EQ(history::test_support::read_file(log.string()), "1\n" + link + "\n");
}

}  // namespace
}  // namespace velmora::capture::text
