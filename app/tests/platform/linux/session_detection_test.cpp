/*
 * Calls detect_session() under chosen environment variables and checks the session kind and two
 * capabilities it reports. A scoped guard sets the variables for one table row and puts the
 * earlier values back before the next row starts, so one row cannot influence another. DISPLAY
 * names a display where no server is expected to answer, which leaves the other variables to
 * decide the kind.
 */
#include "platform/linux/session_detection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::platform::linux {
namespace {

// The variables detection reads, set for one case and put back after it.
class Variables {
 public:
  // A null value removes the variable. List a name once per guard: a second entry would save the
  // value just set, and the destructor, restoring in list order, would leave that one behind.
  Variables(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const auto& [name, value] : values) {
      const char* before = std::getenv(name);
      saved_.push_back({name, before ? std::optional<std::string>(before) : std::nullopt});
      if (value) ::setenv(name, value, 1);
      else ::unsetenv(name);
    }
  }
  ~Variables() {
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name, value->c_str(), 1);
      else ::unsetenv(name);
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// No X server answers on this display in any test run.
constexpr const char* kNoServer = ":4093";

TEST(SessionDetection, TheVariablesDecideWhereNoXServerAnswers) {
  struct Case {
    const char* name;
    const char* forced;
    const char* session_type;
    const char* wayland_display;
    core::SessionKind kind;
  };
  using enum core::SessionKind;
  const Case cases[] = {
      {"a Wayland session without Xwayland", nullptr, nullptr, "wayland-0", wayland},
      {"its session type alone", nullptr, "wayland", nullptr, wayland},
      {"an X11 session whose server is gone", nullptr, "x11", nullptr, x11},
      {"no variable at all", nullptr, nullptr, nullptr, x11},
      {"forced X11 in a Wayland session", "x11", "wayland", "wayland-0", x11},
      {"forced Wayland", "wayland", nullptr, nullptr, wayland},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Variables variables{{"DISPLAY", kNoServer},
                        {"VELMORA_SESSION_TYPE", c.forced},
                        {"XDG_SESSION_TYPE", c.session_type},
                        {"WAYLAND_DISPLAY", c.wayland_display}};
    const SessionCapabilities detected = detect_session();
    EXPECT_EQ(detected.kind, c.kind);
    // Screen capture is expected for X11 alone, while recording is expected for both kinds.
    EXPECT_EQ(detected.screen_capture, c.kind == x11);
    EXPECT_TRUE(detected.recording);
  }
}

}  // namespace
}  // namespace velmora::platform::linux
