#pragma once
// The recording windows on X11 over the desktop shell's GTK windows.
//
// The control bar is a managed top-level window, because it later becomes the
// decorated quick editor: while it is the bar it has no decorations, never takes
// the focus, is kept above and sticky, and stays out of the taskbar and pager;
// without a compositing manager its bounding shape is the page's rounded panel.
// The border is override-redirect (never focused, on every workspace), its input
// shape is empty so clicks reach the windows below, and its bounding shape is
// just the ring, so the helper's screen stream repaints only the ring. Both
// carry _VELMORA_CAPTURE_SHARING, which the helper reads to keep them out of
// the recorded frames.
//
// The same GTK windows serve a Wayland session, where no client places its
// windows and the compositor's stream shows them. Where the compositor offers
// wlr-layer-shell the bar is a layer surface placed at the point asked for
// (the start keeps it clear of the recorded area); a layer surface stays one,
// so the quick editor is an ordinary window built anew on the same page, and
// the bar of a later recording a new layer surface. Elsewhere the compositor
// places the one window in both forms.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "recording/windows/recording_window_shell.h"

typedef struct _GtkWidget GtkWidget;

namespace velmora::shell {
class Application;
}

namespace velmora::recording::windows::linux_platform {

class X11RecordingWindowShell final : public RecordingWindowShell {
 public:
  explicit X11RecordingWindowShell(shell::Application& app) : app_(app) {}

  bool has_window(const std::string& label) override;
  bool build_control_bar(const std::string& title, LogicalSize size) override;
  bool takes_form(const std::string& label, ControlForm form) override;
  bool build_editor_window(const std::string& title, LogicalSize size) override;
  void destroy(const std::string& label) override;
  bool build_border(const std::string& title, LogicalRect rect) override;
  bool realize(const std::string& label) override;
  bool ignore_cursor_events(const std::string& label) override;
  bool set_sharing(const std::string& label, SharingType sharing) override;
  bool leave_full_screen(const std::string& label) override;
  bool unmaximize(const std::string& label) override;
  bool set_min_size(const std::string& label, std::optional<LogicalSize> size) override;
  bool set_resizable(const std::string& label, bool resizable) override;
  bool set_shadow(const std::string& label, bool shadow) override;
  bool set_maximizable(const std::string& label, bool maximizable) override;
  bool set_minimizable(const std::string& label, bool minimizable) override;
  bool set_decorations(const std::string& label, bool decorated) override;
  bool set_always_on_top(const std::string& label, bool on_top) override;
  bool set_all_workspaces(const std::string& label, bool all) override;
  bool set_in_taskbar(const std::string& label, bool shown) override;
  bool set_title(const std::string& label, const std::string& title) override;
  bool set_inner_size(const std::string& label, LogicalSize size) override;
  bool move_outer(const std::string& label, PhysicalPoint position) override;
  bool show(const std::string& label) override;
  bool hide(const std::string& label) override;
  std::optional<bool> is_visible(const std::string& label) override;
  bool focus_web_view(const std::string& label) override;
  void close(const std::string& label) override;
  std::optional<MonitorInfo> monitor_under_pointer() override;
  std::optional<MonitorInfo> monitor_of(const std::string& label) override;
  std::optional<MonitorInfo> primary_monitor() override;
  bool emit(const std::string& event, const core::json::Json& payload) override;
  bool emit_to(const std::string& label, const std::string& event, const core::json::Json& payload) override;

 private:
  struct Functions {
    bool maximizable = true;
    bool minimizable = true;
  };
  // GTK sizes a window that may not be resized to at least its content's
  // natural size, and a web view's natural size is its page's (200 x 200 before
  // it has one). So both windows stay resizable to GTK, and a window the user
  // may not resize is pinned by equal minimum and maximum hints instead: it
  // keeps exactly the size asked for, and the window manager offers no resize.
  struct Sizing {
    bool fixed = false;
    std::optional<LogicalSize> min;
    int width = 0;  // what a fixed window is pinned to, in GDK pixels
    int height = 0;
  };
  // What a window built here still needs once it is realized, until `realize`.
  struct Unrealized {
    bool border = false;
    LogicalRect rect;  // the border's place
    bool transparent = false;
  };
  using Shape = std::vector<shell::window_presentation::PhysicalRect>;
  // The bar's window in its first state; a layer surface where `layered`.
  bool build_control_window(const std::string& title, LogicalSize size, bool layered);
  bool apply_functions(const std::string& label);
  bool apply_size_hints(const std::string& label);
  // GDK applies a bounding shape only once the window is viewable, so a window
  // shaped before its first map would be mapped whole for a moment (the ring's
  // window over all of the recorded area). The shape also goes to the server
  // itself, ahead of the map on the same connection.
  void set_bounding_shape(GtkWidget* widget, const std::optional<Shape>& rects);

  shell::Application& app_;
  std::map<std::string, Functions> functions_;  // main thread only
  std::map<std::string, Sizing> sizing_;        // main thread only
  std::map<std::string, Unrealized> unrealized_;  // main thread only
};

std::shared_ptr<RecordingWindowShell> make_x11_recording_window_shell(shell::Application& app);

}  // namespace velmora::recording::windows::linux_platform
