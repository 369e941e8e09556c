#pragma once
// The overlays' keyboard grab, asked on GDK's own X connection without waiting
// for the answer on the GTK main thread: GDK's grab waits for the server's
// reply there, a round trip that a busy X server stretches to tens of ms.
// The grab is the one GDK's seat grab makes (the keyboard master device, key
// and focus events, both modes asynchronous), so GDK sees the same events;
// only GDK's own record of the grab is left out, so it is let go here too.

#include <cstdint>
#include <optional>

typedef struct _GdkWindow GdkWindow;
typedef struct _GdkDisplay GdkDisplay;
typedef struct xcb_connection_t xcb_connection_t;

namespace velmora::capture::panel::linux {

// A grab sent, its answer not read yet. The connection is the display's, which
// lives as long as the process.
struct KeyboardGrab {
  xcb_connection_t* connection = nullptr;
  unsigned int sequence = 0;
};

// XCB learns the XInput extension's request code from the server once per
// connection, a round trip the first grab would otherwise make. Main thread:
// asks for it and returns at once, with the connection to wait on.
xcb_connection_t* ask_for_keyboard_grabs(GdkDisplay* display);
// Any thread: waits until the answer is in.
void await_keyboard_grabs(xcb_connection_t* connection);

// Main thread: sends the grab of the keyboard to `window` (mapped) and
// returns at once; nothing when the display has no XInput 2 keyboard.
std::optional<KeyboardGrab> send_keyboard_grab(GdkWindow* window);

// Any thread: waits for the server's answer: 0 once the keyboard is grabbed,
// else the X grab status (already grabbed, frozen, not viewable, invalid time)
// or -1 when the request failed.
int keyboard_grab_status(const KeyboardGrab& grab);

// Main thread: lets the keyboard go, sent and not waited for.
void release_keyboard(GdkDisplay* display);

}  // namespace velmora::capture::panel::linux
