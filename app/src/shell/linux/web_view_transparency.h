#pragma once

// Whether a web view with a clear background can be shown in a transparent
// window. WebKit composites its views (in the web process, on the GPU or with
// Mesa's software GL) unless it cannot or is told not to
// (WEBKIT_DISABLE_DMABUF_RENDERER, WEBKIT_DISABLE_COMPOSITING_MODE, GTK
// without GL); then it keeps a copy of the page in the UI process and lays
// each update over that copy instead of in its place. Opaque pages do not
// show it; on a clear background nothing is ever taken away: an element that
// moves stays drawn wherever it has been.

#include <optional>

namespace velmora::shell {

// Main thread. WebKit's answer, read once from the settings a new view would
// get (it turns its hardware acceleration off where it composites nothing).
// The first call brings up WebKit's display and GTK's GL, as a first view does.
bool web_views_draw_transparency();

// Any thread: the answer once the main thread has read it.
std::optional<bool> known_web_views_draw_transparency();

}  // namespace velmora::shell
