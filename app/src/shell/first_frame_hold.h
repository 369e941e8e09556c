#pragma once
// Holds back the drawing of a window that is about to be shown until its web
// view has painted a frame. Main thread only.
//
// Without a GPU (no DMA-BUF renderer) WebKit draws a view from a copy of the
// web process's last frame. A view that has none, because it was never shown
// or its copy was let go while it was not in use, makes GTK's draw wait inside
// WebKit for the web process to paint one, up to half a second, and the main
// loop waits with it. Held, the window is mapped but not drawn, as it stays
// while WebKit waits; the web process paints on being shown, and the first
// draw copies that frame.

#include <chrono>

typedef struct _GdkWindow GdkWindow;
typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace velmora::shell {

class FirstFrameHold {
 public:
  // Twice WebKit's own wait: a page that paints at all has by then.
  static constexpr std::chrono::milliseconds kLimit{1000};

  FirstFrameHold(GtkWidget* window, WebKitWebView* view) : window_(window), view_(view) {}
  // Never touches the window: it is gone or about to go.
  ~FirstFrameHold() { forget(); }
  FirstFrameHold(const FirstFrameHold&) = delete;
  FirstFrameHold& operator=(const FirstFrameHold&) = delete;

  // Called just before the window is shown; nothing more while already held.
  void hold();
  // The window was destroyed while held: nothing is left to draw.
  void forget();
  bool holding() const { return ticket_ != nullptr; }

 private:
  struct Ticket;
  // The view painted, or the limit passed: the window draws again.
  void release();

  GtkWidget* window_;
  WebKitWebView* view_;
  GdkWindow* frozen_ = nullptr;  // a reference while held
  Ticket* ticket_ = nullptr;     // the page's answer, owned by its callback
  unsigned limit_source_ = 0;
};

}  // namespace velmora::shell
