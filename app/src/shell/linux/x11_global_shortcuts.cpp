// Global shortcuts as passive key grabs on the X root window. Events come back
// through a GDK event filter, so they are handled on the main loop like any other.

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include <map>
#include <vector>

#include "core/log.h"
#include "shell/global_shortcuts.h"
#include "shell/main_thread.h"

namespace velmora::shell {
namespace {

// A grab matches the modifier state exactly, so NumLock (Mod2) and CapsLock
// (Lock) being on would otherwise silence the shortcut: grab every variant.
constexpr unsigned kLockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

unsigned x_modifiers(std::uint8_t modifiers) {
  unsigned mask = 0;
  if (modifiers & kShift) mask |= ShiftMask;
  if (modifiers & kControl) mask |= ControlMask;
  if (modifiers & kAlt) mask |= Mod1Mask;
  if (modifiers & kSuper) mask |= Mod4Mask;
  return mask;
}

struct Grab {
  KeyCode keycode = 0;
  unsigned modifiers = 0;
  std::function<void(KeyState)> handler;
};

class X11GlobalShortcuts final : public GlobalShortcuts {
 public:
  explicit X11GlobalShortcuts(GdkDisplay* display) : display_(display) {
    Display* x = GDK_DISPLAY_XDISPLAY(display_);
    root_ = DefaultRootWindow(x);
    // Held keys then repeat presses only, so each press pairs with one release.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(x, True, &supported);
    gdk_window_add_filter(nullptr, filter, this);
  }

  ~X11GlobalShortcuts() override {
    unregister_all();
    gdk_window_remove_filter(nullptr, filter, this);
  }

  std::expected<void, ShortcutError> register_shortcut(const std::string& text,
                                                       std::function<void(KeyState)> handler) override {
    main_thread::assert_current();
    auto accelerator = parse_accelerator(text);
    if (!accelerator) return std::unexpected(ShortcutError::invalid);
    Display* x = GDK_DISPLAY_XDISPLAY(display_);
    KeySym keysym = XStringToKeysym(accelerator->keysym_name.c_str());
    KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(x, keysym);
    if (keycode == 0) return std::unexpected(ShortcutError::unavailable);
    unsigned modifiers = x_modifiers(accelerator->modifiers);
    unregister_shortcut(text);

    gdk_x11_display_error_trap_push(display_);
    for (unsigned variant : kLockVariants) XGrabKey(x, keycode, modifiers | variant, root_, False, GrabModeAsync, GrabModeAsync);
    int error = gdk_x11_display_error_trap_pop(display_);
    if (error != 0) {
      // Drop whichever variants did succeed, so the combination is left as found.
      ungrab(keycode, modifiers);
      core::log::line("shortcut-unavailable", {{"accelerator", text}, {"x-error", std::to_string(error)}});
      return std::unexpected(error == BadAccess ? ShortcutError::taken : ShortcutError::unavailable);
    }
    grabs_[text] = Grab{keycode, modifiers, std::move(handler)};
    return {};
  }

  void unregister_shortcut(const std::string& text) override {
    auto found = grabs_.find(text);
    if (found == grabs_.end()) return;
    ungrab(found->second.keycode, found->second.modifiers);
    grabs_.erase(found);
  }

  void unregister_all() override {
    for (const auto& [text, grab] : grabs_) ungrab(grab.keycode, grab.modifiers);
    grabs_.clear();
  }

 private:
  void ungrab(KeyCode keycode, unsigned modifiers) {
    Display* x = GDK_DISPLAY_XDISPLAY(display_);
    gdk_x11_display_error_trap_push(display_);
    for (unsigned variant : kLockVariants) XUngrabKey(x, keycode, modifiers | variant, root_);
    gdk_x11_display_error_trap_pop_ignored(display_);
  }

  static GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer data) {
    auto* self = static_cast<X11GlobalShortcuts*>(data);
    auto* event = static_cast<XEvent*>(native);
    if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
    if (event->xkey.window != self->root_) return GDK_FILTER_CONTINUE;
    KeyCode keycode = static_cast<KeyCode>(event->xkey.keycode);
    std::string matched;
    if (event->type == KeyPress) {
      unsigned state = event->xkey.state & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
      for (const auto& [text, grab] : self->grabs_) {
        if (grab.keycode == keycode && grab.modifiers == state) matched = text;
      }
      if (matched.empty()) return GDK_FILTER_CONTINUE;
      self->pressed_[keycode] = matched;
    } else {
      // The modifiers may already be up when the key is released: match the
      // release to the press of the same key.
      auto found = self->pressed_.find(keycode);
      if (found == self->pressed_.end()) return GDK_FILTER_CONTINUE;
      matched = found->second;
      self->pressed_.erase(found);
    }
    auto grab = self->grabs_.find(matched);
    if (grab == self->grabs_.end()) return GDK_FILTER_REMOVE;
    // Copied: the handler may unregister itself.
    auto handler = grab->second.handler;
    handler(event->type == KeyPress ? KeyState::pressed : KeyState::released);
    return GDK_FILTER_REMOVE;
  }

  GdkDisplay* display_;
  Window root_ = 0;
  std::map<std::string, Grab> grabs_;       // main thread only
  std::map<KeyCode, std::string> pressed_;  // main thread only: keys down, by accelerator
};

// Answers every registration with "unavailable": a session without X11.
class UnavailableShortcuts final : public GlobalShortcuts {
 public:
  std::expected<void, ShortcutError> register_shortcut(const std::string& text,
                                                       std::function<void(KeyState)>) override {
    if (!parse_accelerator(text)) return std::unexpected(ShortcutError::invalid);
    return std::unexpected(ShortcutError::unavailable);
  }
  void unregister_shortcut(const std::string&) override {}
  void unregister_all() override {}
};

}  // namespace

const char* message(ShortcutError error) {
  switch (error) {
    case ShortcutError::invalid: return "The shortcut is not valid.";
    case ShortcutError::taken: return "The shortcut is already taken by another application.";
    case ShortcutError::unavailable: return "Global shortcuts are not available on this display.";
  }
  return "Global shortcuts are not available on this display.";
}

std::unique_ptr<GlobalShortcuts> make_global_shortcuts() {
  main_thread::assert_current();
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return std::make_unique<UnavailableShortcuts>();
  return std::make_unique<X11GlobalShortcuts>(display);
}

}  // namespace velmora::shell
