// The helper on the rootless Xwayland of a headless sway session, as X11
// programs run under a Wayland desktop. That X server shows nothing of the
// screen (a grab of the root is all zeros) and none of the native windows:
// still frames come from the desktop's Screenshot portal, and every command
// that would need the X server's pixels or windows answers the session's
// failure, never a black frame or an empty listing as success.
//
// The session's xdg-desktop-portal-wlr writes every screenshot to one fixed
// file, /tmp/out.png, whichever session asks: the tests that use it hold a
// lock for their whole run, so that they take turns.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include "core/base64.h"
#include "core/json.h"
#include "core/uuid.h"
#include "core/session_kind.h"
#include "core/unique_fd.h"
#include "support/helper_process.h"
#include "support/png_file.h"
#include "support/wayland_session.h"

namespace velmora::native {
namespace {

namespace fs = std::filesystem;
using core::json::Json;

const Json kSessionFailure{
    {"code", "recordingUnsupported"}, {"message", std::string(core::kWaylandCaptureRefusal)}, {"recoverable", false}};

// The background tests/wayland/sway.config gives the output: nothing else is
// on that screen.
constexpr std::uint32_t kBackground = 0x2e7d5b;

// Held while a test may make the portal write its fixed file.
class PortalTurn {
 public:
  PortalTurn() : fd_(::open("/tmp/velmora-test-portal-wlr.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666)) {
    if (fd_) (void)::flock(fd_.get(), LOCK_EX);
  }

 private:
  core::UniqueFd fd_;
};

// How many sampled pixels of the frame are not the background.
int off_background(const testing::DecodedPng& frame) {
  int off = 0;
  for (std::int64_t y = 0; y < frame.height; y += 7)
    for (std::int64_t x = 0; x < frame.width; x += 7) off += frame.rgb(x, y) != kBackground;
  return off;
}

std::string encoded(const Json& request) { return core::base64::encode(request.dump()); }

class WaylandSessionScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (session_.unavailable()) GTEST_SKIP() << "the Wayland test bed cannot start here: " << session_.reason();
    ASSERT_TRUE(session_.running()) << "the Wayland test bed did not start: " << session_.reason();
    std::string tmpl = (fs::temp_directory_path() / "velmora-wayland-capture.XXXXXX").string();
    folder_ = ::mkdtemp(tmpl.data());
    session_.give(folder_);
  }
  void TearDown() override {
    if (!folder_.empty()) fs::remove_all(folder_);
  }

  // The variables a program started in the session finds, and a home of its
  // user's own.
  std::vector<std::pair<std::string, std::string>> session_env(bool session_variables = true) const {
    return {{"DISPLAY", session_.variable("DISPLAY")},
            {"WAYLAND_DISPLAY", session_variables ? session_.variable("WAYLAND_DISPLAY") : ""},
            {"XDG_SESSION_TYPE", session_variables ? "wayland" : ""},
            {"DBUS_SESSION_BUS_ADDRESS", session_.variable("DBUS_SESSION_BUS_ADDRESS")},
            {"VELMORA_SESSION_TYPE", ""},
            {"HOME", folder_.string()},
            {"XDG_CACHE_HOME", (folder_ / "cache").string()},
            {"XDG_CONFIG_HOME", (folder_ / "config").string()},
            {"XDG_DATA_HOME", (folder_ / "data").string()}};
  }

  // The helper as a program of the session runs it.
  testing::HelperRun helper(const std::vector<std::string>& arguments,
                            const testing::HelperOptions& options) const {
    std::vector<std::string> command{VELMORA_NATIVE_BINARY};
    command.insert(command.end(), arguments.begin(), arguments.end());
    command = session_.as_session_user(std::move(command));
    return testing::run_helper_binary(command.front(), {command.begin() + 1, command.end()}, options);
  }

  // A folder inside the test's own that the session's user may write in.
  fs::path session_folder(const std::string& name) const {
    const fs::path folder = folder_ / name;
    fs::create_directory(folder);
    session_.give(folder);
    return folder;
  }

  Json prepare_request(const fs::path& folder) const {
    return {{"schemaVersion", 1}, {"sessionId", folder.filename().string()}, {"directory", folder.string()}};
  }

  testing::WaylandSession session_;
  fs::path folder_;
};

TEST_F(WaylandSessionScreen, TheListingAndWindowCommandsAnswerTheSessionFailure) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"list", {"list"}},
      {"list for the capture overlay", {"list", "--exclude-parent-application"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = helper(c.arguments, {.env = session_env()});
    EXPECT_EQ(run.status, 1) << run.out;
    auto reply = core::json::parse_strict(run.out);
    ASSERT_TRUE(reply) << run.out;
    EXPECT_EQ((*reply)["ok"], false);
    EXPECT_EQ((*reply)["error"], kSessionFailure);
    EXPECT_FALSE(reply->contains("data"));
  }
}

// The frozen frame and the display capture are the portal's picture of the
// output, cut to the display Xwayland reports for it.
TEST_F(WaylandSessionScreen, StillFramesComeFromTheScreenshotPortal) {
  PortalTurn turn;
  struct Case {
    const char* name;
    bool prepare;
    bool session_variables;  // without them, Xwayland is known by its outputs alone
  };
  const Case cases[] = {
      {"prepare-capture", true, true},
      {"prepare-capture with DISPLAY alone", true, false},
      {"capture of the display", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path frozen = session_folder(core::Uuid::v4().to_string());
    const fs::path shot = frozen / "display.png";
    const Json display_request{{"kind", "display"},
                               {"displayId", "XWAYLAND0"},
                               {"rectPoints", {{"x", 0}, {"y", 0}, {"width", 1920}, {"height", 1080}}},
                               {"outputPath", shot.string()}};
    const std::vector<std::string> arguments =
        c.prepare ? std::vector<std::string>{"prepare-capture", "--request-json", encoded(prepare_request(frozen))}
                  : std::vector<std::string>{"capture", "--request-json", encoded(display_request)};
    auto run = helper(arguments, {.env = session_env(c.session_variables)});
    ASSERT_EQ(run.status, 0) << run.out;
    auto reply = core::json::parse_strict(run.out);
    ASSERT_TRUE(reply) << run.out;
    EXPECT_EQ((*reply)["ok"], true);
    auto frame = testing::read_png((c.prepare ? frozen / "0.png" : shot).string());
    ASSERT_TRUE(frame) << run.out;
    EXPECT_EQ(frame->width, 1920);
    EXPECT_EQ(frame->height, 1080);
    EXPECT_EQ(off_background(*frame), 0) << "the frame is not the session's screen";
  }
  EXPECT_FALSE(fs::exists("/tmp/out.png")) << "the portal's file is left behind";
}

// The road the capture overlay takes: one warm worker, asked to list and then
// to freeze the displays.
TEST_F(WaylandSessionScreen, TheCaptureWorkerRefusesTheListingAndFreezesThroughThePortal) {
  PortalTurn turn;
  const fs::path frozen = session_folder("7c9e6679-7425-40de-944b-e07fc1f90ae7");
  const Json list{{"schemaVersion", 1},
                  {"requestId", "0f8fad5b-d9cb-469f-a165-70867728950e"},
                  {"arguments", {"list", "--exclude-parent-application"}}};
  const Json prepare{{"schemaVersion", 1},
                     {"requestId", "16fd2706-8baf-433b-82eb-8c7fada847da"},
                     {"arguments", {"prepare-capture", "--request-json", encoded(prepare_request(frozen))}}};
  auto run = helper({"capture-worker"}, {.input = list.dump() + "\n" + prepare.dump() + "\n", .env = session_env()});
  EXPECT_EQ(run.status, 0);
  std::map<std::string, Json> replies;
  std::size_t start = 0;
  for (std::size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
    auto line = core::json::parse_strict(run.out.substr(start, end - start));
    ASSERT_TRUE(line) << run.out;
    if (line->contains("requestId")) replies[(*line)["requestId"].get<std::string>()] = *line;
  }
  const std::string listed = list["requestId"].get<std::string>();
  const std::string prepared = prepare["requestId"].get<std::string>();
  ASSERT_TRUE(replies.contains(listed)) << run.out;
  ASSERT_TRUE(replies.contains(prepared)) << run.out;
  EXPECT_EQ(replies[listed]["ok"], false);
  EXPECT_EQ(replies[listed]["error"], kSessionFailure);
  EXPECT_EQ(replies[prepared]["ok"], true) << replies[prepared].dump();
  auto frame = testing::read_png((frozen / "0.png").string());
  ASSERT_TRUE(frame);
  EXPECT_EQ(off_background(*frame), 0);
}

// The fault itself, kept visible: told that this is an X11 desktop, the helper
// reads this Xwayland's root as it reads any X server's, and gets nothing.
TEST_F(WaylandSessionScreen, ForcedToX11TheSameServerGivesAnAllBlackFrame) {
  const fs::path frozen = session_folder("6ba7b810-9dad-41d1-80b4-00c04fd430c8");
  auto env = session_env();
  env.push_back({"VELMORA_SESSION_TYPE", "x11"});
  auto run = helper({"prepare-capture", "--request-json", encoded(prepare_request(frozen))}, {.env = env});
  ASSERT_EQ(run.status, 0) << run.out;
  auto frame = testing::read_png((frozen / "0.png").string());
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 1920);
  EXPECT_EQ(frame->height, 1080);
  bool blank = true;
  for (std::int64_t y = 0; y < frame->height && blank; y += 7)
    for (std::int64_t x = 0; x < frame->width && blank; x += 7) blank = frame->rgb(x, y) == 0;
  EXPECT_TRUE(blank) << "this Xwayland shows pixels: the session rule's premise no longer holds";
}

}  // namespace
}  // namespace velmora::native
