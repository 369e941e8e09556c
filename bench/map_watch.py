#!/usr/bin/python3
# Prints one JSON line for every top-level window mapped on $DISPLAY:
# {"ms": <CLOCK_REALTIME milliseconds when the MapNotify arrived>, "id": ..., "name": ...,
#  "width": ..., "height": ...}; with --unmaps also {"unmapped": <ms>, "id": ...}
# for every top-level window unmapped.
# The first line, {"ready": true}, comes once the root's substructure is
# watched. Override-redirect windows (the recording border) are mapped straight
# on the root, so their MapNotify arrives here without a window manager's frame
# in between. Plain ctypes over libX11: no Python X binding is needed.
import ctypes
import json
import sys
import time

UNMAP_NOTIFY = 18
MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19


class XMapEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("event", ctypes.c_ulong),
        ("window", ctypes.c_ulong),
        ("override_redirect", ctypes.c_int),
    ]


class XUnmapEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("event", ctypes.c_ulong),
        ("window", ctypes.c_ulong),
        ("from_configure", ctypes.c_int),
    ]


class XWindowAttributes(ctypes.Structure):
    # Only the leading fields are read; the rest is room for the whole record.
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("pad", ctypes.c_long * 32)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xmap", XMapEvent), ("xunmap", XUnmapEvent), ("pad", ctypes.c_long * 24)]


x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XSetErrorHandler.restype = ctypes.c_void_p
x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
unmaps = "--unmaps" in sys.argv

# A window gone before its name is read must not end the watch.
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda display, error: 0)
x11.XSetErrorHandler(ERROR_HANDLER)

display = x11.XOpenDisplay(None)
if not display:
    sys.exit(2)
root = x11.XDefaultRootWindow(display)
x11.XSelectInput(display, root, SUBSTRUCTURE_NOTIFY_MASK)
x11.XSync(display, 0)
print(json.dumps({"ready": True}), flush=True)

event = XEvent()
while True:
    x11.XNextEvent(display, ctypes.byref(event))
    if event.type == UNMAP_NOTIFY and unmaps:
        print(json.dumps({"unmapped": time.time() * 1000, "id": event.xunmap.window}), flush=True)
    if event.type != MAP_NOTIFY:
        continue
    arrived = time.time() * 1000
    window = event.xmap.window
    name = ctypes.c_char_p()
    title = ""
    if x11.XFetchName(display, window, ctypes.byref(name)) and name.value is not None:
        title = name.value.decode("utf-8", "replace")
        x11.XFree(name)
    size = XWindowAttributes()
    if not x11.XGetWindowAttributes(display, window, ctypes.byref(size)):
        size.width = size.height = 0
    print(json.dumps({"ms": arrived, "id": window, "name": title, "width": size.width, "height": size.height}), flush=True)
