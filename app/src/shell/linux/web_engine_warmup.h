#pragma once

// The first web view of a process opens WebKit and has it bring up its EGL
// display, which loads the graphics driver (the software rasteriser under
// Xvfb: 25 MB of code and its relocations), 50 to 180 ms inside the one main-
// loop dispatch that creates the view. Done beforehand on another thread, the
// view's creation finds both loaded and only binds to them.

namespace velmora::shell {

// Any thread; the work is done once, and later calls return at once. Failures
// only leave the work to the first view: it reports them itself.
void warm_web_engine();

}  // namespace velmora::shell
