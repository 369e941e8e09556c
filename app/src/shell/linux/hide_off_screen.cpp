#include "shell/linux/hide_off_screen.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <chrono>

#include "shell/application.h"
#include "shell/linux/x11_frame_watch.h"
#include "shell/main_thread.h"

namespace velmora::shell::linux_platform {
namespace {

// A manager that has not unmapped the frame by then is not going to.
constexpr auto kFrameWait = std::chrono::seconds(1);

}  // namespace

void hide_off_screen(Application& app, const std::string& label, std::function<void()> done) {
  main_thread::assert_current();
  WebWindow* window = app.window(label);
  if (window == nullptr) return done();
  GtkWidget* widget = window->widget();
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk) || !gtk_widget_get_mapped(widget)) {
    window->hide();
    return done();
  }
  const auto client = static_cast<std::uint32_t>(gdk_x11_window_get_xid(gdk));
  // The frame is found before the hide is asked for.
  app.pools().spawn_blocking([&app, label, client, done = std::move(done)] {
    auto frame = FrameWatch::of(client);
    main_thread::post([&app, label] {
      if (WebWindow* hidden = app.window(label)) hidden->hide();
    });
    if (frame) (void)frame->wait_off_screen(kFrameWait);
    done();
  });
}

}  // namespace velmora::shell::linux_platform
