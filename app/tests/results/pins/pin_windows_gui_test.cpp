// Pin windows as real X windows on Xvfb with openbox: kept above and on every
// workspace, sized from the image, half opaque through the window property,
// zoomed within the work area, and click-through as an empty input shape.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>

#include "../../shell_gui_support.h"
#include "core/uuid.h"
#include "results/pins/linux/gtk_pin_windows.h"
#include "results/pins/pin_controls.h"
#include "shell/dock/dock_state.h"
#include "shell/main_thread.h"
#include "shell/window_presentation/linux/gtk_presentation_shell.h"
#include "shell/window_presentation/window_presentation.h"

namespace velmora::results::pins {
namespace {

// Runs the command through the shell and collects its standard output. If the pipe can't be opened
// the result is an empty string, and the exit status is dropped, so callers judge success by the
// text they find.
std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// A window manager that follows EWMH sets this property on the root window, and xprop prints
// "window id" only when it is set. A started openbox process is not enough, as it may not manage
// windows yet.
bool window_manager_running() {
  return output_of("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") != std::string::npos;
}

// Returns {0, 0} when xwininfo prints no size. That equals none of the sizes the test waits for,
// so a failed read just means another poll.
std::pair<int, int> inner_size(unsigned long xid) {
  // The matches below point into this string, so it has to be a named local that outlives them.
  std::string info = output_of("xwininfo -id " + std::to_string(xid));
  std::smatch width, height;
  std::regex_search(info, width, std::regex("Width: (\\d+)"));
  std::regex_search(info, height, std::regex("Height: (\\d+)"));
  if (width.empty() || height.empty()) return {0, 0};
  return {std::stoi(width[1]), std::stoi(height[1])};
}

std::string property(unsigned long xid, const char* name) {
  return output_of("xprop -id " + std::to_string(xid) + " " + name + " 2>/dev/null");
}

TEST(PinWindowsGui, PinsFloatOnEveryWorkspaceAndZoomInPlace) {
  ASSERT_TRUE(shell::testing::shared_display().ok());
  // Checked before the harness is built, so a machine without these tools skips the test instead
  // of waiting in vain.
  if (::access("/usr/bin/openbox", X_OK) != 0 || ::access("/usr/bin/xprop", X_OK) != 0 ||
      ::access("/usr/bin/xwininfo", X_OK) != 0)
    GTEST_SKIP() << "openbox, xprop or xwininfo is not available";
  shell::testing::ShellHarness harness(
      std::map<std::string, std::string>{{"/pin.html", "<!doctype html><html><body>pin</body></html>"}});
  // The loop wakes now and then, so waits on other programs (the window
  // manager, xprop) see their changes.
  guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  shell::testing::Openbox openbox;
  harness.run_until([&] { return openbox.started() && window_manager_running(); }, "openbox");

  shell::window_presentation::linux_platform::GtkPresentationShell presentation_shell(harness.app());
  // The dock's tasks go to the main thread queue and its activation policy is ignored, since only
  // the pin window matters here.
  shell::dock::Dock dock(
      [](std::function<void()> task) {
        shell::main_thread::post(std::move(task));
        return true;
      },
      [](shell::dock::ActivationPolicy) {});
  shell::window_presentation::WindowPresentation presentation(presentation_shell, dock, [] {
    return std::optional<settings::AppSettings>{};
  });
  // Locals are destroyed in reverse order, so the pin windows go before the presentation, the dock
  // and the shell they were set up with. Keep the declarations in this order.
  linux_platform::GtkPinWindows windows(harness.app(), presentation);

  const std::string id = core::Uuid::v4().to_string();
  const std::string label = "pin-" + id;
  // For a 1600 x 1000 image the base size is 720 x 450, a scale of 0.45 that keeps the 8:5 shape.
  // The later size checks build on these numbers.
  Size base = base_size(image_size(1600, 1000));
  ASSERT_TRUE(windows.build({label, "pin.html", "Velmora Pin", base, minimum_size(base), {1600, 1000}}));
  ASSERT_TRUE(windows.keep_aspect(label, {1600, 1000}));
  harness.app().window(label)->show();
  GtkWidget* widget = harness.app().window(label)->widget();
  // A GTK widget has no GDK window until it is realized, so the X id can be read only after this
  // wait.
  harness.run_until([&] { return gtk_widget_get_mapped(widget); }, "the pin to map");
  const unsigned long xid = GDK_WINDOW_XID(gtk_widget_get_window(widget));

  harness.run_until(
      [&] {
        // Above and sticky are requests that the window manager answers in its own time, hence the
        // polling. 4294967295 is 0xFFFFFFFF, which EWMH uses as the desktop number for "all
        // desktops".
        std::string state = property(xid, "_NET_WM_STATE");
        // openbox shows a sticky window as one on every desktop.
        bool sticky = state.find("_NET_WM_STATE_STICKY") != std::string::npos ||
                      property(xid, "_NET_WM_DESKTOP").find("4294967295") != std::string::npos;
        return state.find("_NET_WM_STATE_ABOVE") != std::string::npos && sticky;
      },
      "keep-above and sticky");
  harness.run_until([&] { return inner_size(xid) == std::pair(720, 450); }, "the base size");
  EXPECT_NE(property(xid, "WM_NAME").find("Velmora Pin"), std::string::npos);
  // The aspect hints keep the pin's own minimum.
  const std::string hints = output_of("xprop -id " + std::to_string(xid) + " WM_NORMAL_HINTS");
  // X subtracts a base size from the window size before it checks the aspect ratio, and falls back
  // on the minimum size if no base is given. An explicit base of 0 by 0 makes the ratio hold for
  // the whole window.
  EXPECT_NE(hints.find("minimum size: 160 by 120"), std::string::npos) << hints;
  EXPECT_NE(hints.find("base size: 0 by 0"), std::string::npos) << hints;

  ASSERT_TRUE(windows.set_opacity(label, 0.5));
  // xprop prints an equals sign only once the property has a value; before that it reports that it
  // was not found.
  harness.run_until([&] { return property(xid, "_NET_WM_WINDOW_OPACITY").find("=") != std::string::npos; },
                    "the opacity property");
  std::smatch value;
  // The value is a 32-bit share of 0xffffffff, so half is 2147483647.5. Step 128 of 255 gives
  // 2155905152, which is about 8.4 million off and within the tolerance of one step, 16843009.
  std::string opacity = property(xid, "_NET_WM_WINDOW_OPACITY");
  ASSERT_TRUE(std::regex_search(opacity, value, std::regex("= (\\d+)")));
  // GDK keeps a window's opacity in steps of 1/255.
  EXPECT_NEAR(std::stod(value[1]), 0xffffffffu / 2.0, 0xffffffffu / 255.0);

  // Answers with the same image size for whatever it is asked, so the zoom depends only on the
  // window's current frame.
  auto lookup = [](const std::string&) -> std::expected<Size, bridge::CommandError> { return Size{1600, 1000}; };
  // One step out multiplies by 0.8: 720 x 450 becomes 576 x 360. The step in below divides by 0.8
  // and lands on the base size again.
  ASSERT_TRUE(control_action(windows, label, "out", lookup));
  // Applied means both the X window and GTK's record of it, which the next zoom
  // starts from.
  auto zoomed_to = [&](int width, int height) {
    // The frame can be missing, so it is tested before its sizes are read.
    auto frame = windows.frame(label);
    return inner_size(xid) == std::pair(width, height) && frame &&
           std::pair(frame->inner_width, frame->inner_height) == std::pair(width, height);
  };
  harness.run_until([&] { return zoomed_to(576, 360); }, "the zoomed-out size");
  ASSERT_TRUE(control_action(windows, label, "in", lookup));
  harness.run_until([&] { return zoomed_to(720, 450); }, "the zoomed-in size");

  // The getter must agree at once, while the shape on the X server is polled for because it
  // arrives later.
  ASSERT_TRUE(windows.set_click_through(label, true));
  EXPECT_EQ(windows.click_through(label), true);
  harness.run_until([&] { return output_of("xwininfo -shape -id " + std::to_string(xid)).find("Input") != std::string::npos; },
                    "the input shape");
  ASSERT_TRUE(windows.set_click_through(label, false));
  EXPECT_EQ(windows.click_through(label), false);
  windows.destroy(label);
  // The callback keeps its source alive by returning G_SOURCE_CONTINUE, so it has to be removed by
  // id, after the last wait that relies on it.
  g_source_remove(tick);
}

}  // namespace
}  // namespace velmora::results::pins
