#!/usr/bin/python3
"""A changing test client: a fullscreen GTK window that shows each colour of
argv[1] (comma-separated hex, default red,blue) for argv[2] milliseconds (500)
in turn, so that a stream of its output shows the change. Prints "shown" once
its first frame is on screen."""

import sys

import gi

gi.require_version('Gtk', '3.0')
gi.require_version('Gdk', '3.0')
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

colours = (sys.argv[1] if len(sys.argv) > 1 else 'ff0000,0000ff').split(',')
period = int(sys.argv[2]) if len(sys.argv) > 2 else 500
current = [0]

window = Gtk.Window(title='velmora-colour-client')
# A style sheet paints it: GTK's cairo binding for Python is not always there.
style = Gtk.CssProvider()
Gtk.StyleContext.add_provider_for_screen(Gdk.Screen.get_default(), style,
                                         Gtk.STYLE_PROVIDER_PRIORITY_APPLICATION)


def paint():
    style.load_from_data(f'window {{ background: #{colours[current[0]]}; }}'.encode())


def step():
    current[0] = (current[0] + 1) % len(colours)
    paint()
    return True


def shown(*_):
    print('shown', flush=True)
    GLib.timeout_add(period, step)
    window.disconnect(handler)


paint()
handler = window.connect('map-event', shown)
window.connect('destroy', Gtk.main_quit)
window.fullscreen()
window.show_all()
Gtk.main()
