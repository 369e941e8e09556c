/*
 * Builds the menu as a GTK popup and carries out what its entries stand for. realise makes widgets
 * and callbacks on the main thread, install moves the accelerator group from the old menu to the
 * new one on the decorated windows, and window_created adds it to later windows. One MenuState per
 * menu holds the widgets, the group and the bindings; the realised menu and the item handles share
 * it and give their references back on the main thread. A key press records its window as the
 * target before an entry acts on it.
 */
#include "lifecycle/application_menu/linux/gtk_menu_shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <vector>

#include "shell/application.h"
#include "shell/main_thread.h"

namespace velmora::lifecycle::application_menu::linux_menu {
namespace {

// Bounds how long another thread can block on the main loop; after that the caller gets an error.
constexpr auto kMainThreadWait = std::chrono::seconds(5);

// Runs `work` on the main thread and answers its result; none when the main
// loop does not get to it in time.
template <class T, class F>
std::optional<T> on_main(F work) {
  // Waiting here on the main thread would block the very loop that has to run the work.
  if (shell::main_thread::is_current()) return work();
  // Shared with the posted closure because a timeout does not cancel the work: it can still run
  // and set its value after this function has returned. For the same reason `work` must not refer
  // to the caller's locals.
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  shell::main_thread::post([promise, work = std::move(work)]() mutable { promise->set_value(work()); });
  if (future.wait_for(kMainThreadWait) != std::future_status::ready) return std::nullopt;
  return future.get();
}

// After the current event: a window must not be destroyed inside its own key
// handler.
void later(std::function<void()> task) {
  // The callback runs once, as G_SOURCE_REMOVE ends the source; GLib then calls the destroy
  // notify, which deletes the heap copy of the task.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

struct MenuState;

// User data of the activate and accelerator callbacks. GTK keeps its raw address, so each binding
// is its own heap object and does not move when the vector grows.
struct ItemBinding {
  MenuState* state = nullptr;
  MenuEntry entry;
  GtkWidget* widget = nullptr;
};

// Everything one realised menu owns; its callbacks point into it. Destroyed on
// the main thread only.
struct MenuState {
  std::shared_ptr<const MenuActions> actions;
  // Not owned; the application has to outlive the state.
  shell::Application* app = nullptr;
  AboutMetadata about;
  GtkWidget* popup = nullptr;
  GtkAccelGroup* accel = nullptr;
  std::vector<std::unique_ptr<ItemBinding>> bindings;
  // The window the standard items act on: where the menu was opened or the
  // accelerator pressed.
  std::string target;

  // Destroying the popup takes its items along, and the unref matches the g_object_ref_sink in
  // realise_now. The bindings are freed after this body, when those items are gone. The group's
  // closures point at the bindings too, so the group must be off the windows before this runs.
  ~MenuState() {
    if (popup != nullptr) {
      gtk_widget_destroy(popup);
      g_object_unref(popup);
    }
    if (accel != nullptr) g_object_unref(accel);
  }
};

// Posts even when called on the main thread, so a handle dropped inside a menu callback does not
// free the state that callback is still using.
void release_on_main(std::shared_ptr<MenuState> state) {
  if (!state) return;
  shell::main_thread::post([state = std::move(state)]() mutable { state.reset(); });
}

class GtkRealised final : public RealisedMenu {
 public:
  explicit GtkRealised(std::shared_ptr<MenuState> state) : state_(std::move(state)) {}
  ~GtkRealised() override { release_on_main(std::move(state_)); }
  const std::shared_ptr<MenuState>& state() const { return state_; }

 private:
  std::shared_ptr<MenuState> state_;
};

class GtkItemHandle final : public MenuItemHandle {
 public:
  GtkItemHandle(std::shared_ptr<MenuState> state, GtkWidget* item) : state_(std::move(state)), item_(item) {}
  ~GtkItemHandle() override { release_on_main(std::move(state_)); }
  // Returns before the change is made. The closure holds its own reference to the state, so the
  // widget is still there if this handle is destroyed first.
  void set_enabled(bool enabled) override {
    shell::main_thread::post([state = state_, item = item_, enabled] { gtk_widget_set_sensitive(item, enabled); });
  }

 private:
  std::shared_ptr<MenuState> state_;  // keeps the item's widgets alive
  GtkWidget* item_;
};

// A label can be looked up again later and found missing, where a kept window pointer could
// dangle. The result is empty when no current window matches.
std::string label_of(shell::Application& app, GObject* object) {
  for (const std::string& label : app.window_labels()) {
    shell::WebWindow* window = app.window(label);
    if (window != nullptr && G_OBJECT(window->widget()) == object) return label;
  }
  return {};
}

bool holds_group(GtkWidget* window, GtkAccelGroup* group) {
  // The list belongs to GTK and must not be freed here.
  for (GSList* it = gtk_accel_groups_from_object(G_OBJECT(window)); it != nullptr; it = it->next) {
    if (it->data == group) return true;
  }
  return false;
}

// Undecorated windows do not get the accelerator group, so neither F10 nor the shortcuts are
// caught there.
bool interactive(shell::WebWindow& window) { return gtk_window_get_decorated(GTK_WINDOW(window.widget())) != FALSE; }

void show_about(MenuState& state, shell::WebWindow* parent) {
  GtkWidget* dialog = gtk_about_dialog_new();
  GtkAboutDialog* about = GTK_ABOUT_DIALOG(dialog);
  gtk_about_dialog_set_program_name(about, state.about.name.c_str());
  gtk_about_dialog_set_version(about, state.about.version.c_str());
  if (state.about.legal_notice) gtk_about_dialog_set_copyright(about, state.about.legal_notice->c_str());
  if (state.about.publisher) {
    // GTK wants a null-terminated array and copies it, so a local one is enough.
    const gchar* authors[] = {state.about.publisher->c_str(), nullptr};
    gtk_about_dialog_set_authors(about, authors);
  }
  if (parent != nullptr) gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(parent->widget()));
  // Nothing waits for the dialog; it destroys itself on the first response, such as its close
  // button.
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

// Null marks an item that is not an editing command; perform relies on this in its default branch.
const char* editing_command(StandardItem item) {
  switch (item) {
    case StandardItem::undo: return WEBKIT_EDITING_COMMAND_UNDO;
    case StandardItem::redo: return WEBKIT_EDITING_COMMAND_REDO;
    case StandardItem::cut: return WEBKIT_EDITING_COMMAND_CUT;
    case StandardItem::copy: return WEBKIT_EDITING_COMMAND_COPY;
    case StandardItem::paste: return WEBKIT_EDITING_COMMAND_PASTE;
    case StandardItem::select_all: return WEBKIT_EDITING_COMMAND_SELECT_ALL;
    default: return nullptr;
  }
}

// Common end of a menu choice and an accelerator. An own entry only passes its id on and ignores
// the target. For standard entries the target label is looked up anew: a null window turns the
// items that act on one into no-ops, while About still opens without a parent.
void perform(ItemBinding& binding) {
  MenuState& state = *binding.state;
  const MenuEntry& entry = binding.entry;
  if (entry.kind == MenuEntry::Kind::own) {
    if (state.actions->menu_event) state.actions->menu_event(entry.id);
    return;
  }
  shell::Application& app = *state.app;
  shell::WebWindow* target = state.target.empty() ? nullptr : app.window(state.target);
  GtkWindow* window = target != nullptr ? GTK_WINDOW(target->widget()) : nullptr;
  switch (entry.standard) {
    case StandardItem::about: show_about(state, target); break;
    case StandardItem::hide:
      // Hide concerns the whole application, so it goes through the visible windows and does not
      // use the target.
      for (const std::string& label : app.window_labels()) {
        if (shell::WebWindow* each = app.window(label); each != nullptr && each->is_visible()) {
          gtk_window_iconify(GTK_WINDOW(each->widget()));
        }
      }
      break;
    case StandardItem::quit:
      // Captures the shared actions and not the state, so the request still works if this menu is
      // replaced before the idle callback runs.
      if (state.actions->exit_requested) later([actions = state.actions] { actions->exit_requested(); });
      break;
    case StandardItem::close_window:
      if (target != nullptr) {
        // Captures the label and looks the window up again, as it may have gone by the time the
        // idle callback runs.
        later([&app, label = state.target] {
          if (shell::WebWindow* closing = app.window(label)) closing->request_close();
        });
      }
      break;
    case StandardItem::full_screen:
      if (window != nullptr) {
        // The native window is null until the widget is realised, which counts as not full screen.
        // Asking it for the state, with no flag kept here, makes F11 leave full screen however it
        // was entered.
        GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
        const bool full = native != nullptr && (gdk_window_get_state(native) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
        full ? gtk_window_unfullscreen(window) : gtk_window_fullscreen(window);
      }
      break;
    case StandardItem::minimize:
      if (window != nullptr) gtk_window_iconify(window);
      break;
    case StandardItem::zoom:
      if (window != nullptr) gtk_window_is_maximized(window) ? gtk_window_unmaximize(window) : gtk_window_maximize(window);
      break;
    case StandardItem::services:
    case StandardItem::hide_others: break;
    default:
      if (const char* command = editing_command(entry.standard); command != nullptr && target != nullptr) {
        webkit_web_view_execute_editing_command(target->web_view(), command);
      }
      break;
  }
}

// Gets no window from GTK, so perform uses the target that on_popup_key recorded.
void on_activate(GtkMenuItem*, gpointer data) { perform(*static_cast<ItemBinding*>(data)); }

gboolean on_accelerator(GtkAccelGroup*, GObject* acceleratable, guint, GdkModifierType, gpointer data) {
  auto& binding = *static_cast<ItemBinding*>(data);
  // A disabled item leaves the key to the page.
  if (!gtk_widget_is_sensitive(binding.widget)) return FALSE;
  // Replaces a target left by an earlier F10: Ctrl+W closes the window it was pressed in, wherever
  // the popup was last opened.
  binding.state->target = label_of(*binding.state->app, acceleratable);
  perform(binding);
  return TRUE;
}

gboolean on_popup_key(GtkAccelGroup*, GObject* acceleratable, guint, GdkModifierType, gpointer data) {
  auto& state = *static_cast<MenuState*>(data);
  // Has to be recorded before the popup opens, because a later choice carries the item but not the
  // window.
  state.target = label_of(*state.app, acceleratable);
  gtk_menu_popup_at_pointer(GTK_MENU(state.popup), nullptr);
  return TRUE;
}

struct Key {
  guint key = 0;
  GdkModifierType modifiers = GdkModifierType(0);
};

// Own entries go by their accelerator text, and only the exact form "CmdOrCtrl+," is known;
// another text gives no key and no error. Standard entries ignore that field and take their key
// from the item.
std::optional<Key> accelerator_of(const MenuEntry& entry) {
  if (entry.kind == MenuEntry::Kind::own) {
    if (entry.accelerator == "CmdOrCtrl+,") return Key{GDK_KEY_comma, GDK_CONTROL_MASK};
    return std::nullopt;
  }
  if (entry.kind != MenuEntry::Kind::standard) return std::nullopt;
  switch (entry.standard) {
    case StandardItem::close_window: return Key{GDK_KEY_w, GDK_CONTROL_MASK};
    case StandardItem::quit: return Key{GDK_KEY_q, GDK_CONTROL_MASK};
    case StandardItem::full_screen: return Key{GDK_KEY_F11, GdkModifierType(0)};
    case StandardItem::minimize: return Key{GDK_KEY_m, GDK_CONTROL_MASK};
    default: return std::nullopt;
  }
}

// Services and Hide Others have nothing to act on under X11.
bool offered(const MenuEntry& entry) {
  return !(entry.kind == MenuEntry::Kind::standard &&
           (entry.standard == StandardItem::services || entry.standard == StandardItem::hide_others));
}

// Must run on the main thread. Separators are delayed until an offered entry follows, so skipped
// entries leave no doubled, leading or trailing lines.
BuiltMenu realise_now(shell::Application& app, const std::shared_ptr<const MenuActions>& actions, const MenuBar& bar) {
  auto state = std::make_shared<MenuState>();
  state->actions = actions;
  state->app = &app;
  state->about = bar.about;
  state->accel = gtk_accel_group_new();
  state->popup = gtk_menu_new();
  // A new widget has a floating reference; sinking it makes the state an owner.
  g_object_ref_sink(state->popup);

  BuiltMenu built;
  std::vector<std::pair<guint, GdkModifierType>> connected;
  for (const Submenu& submenu : bar.submenus) {
    GtkWidget* head = gtk_menu_item_new_with_label(submenu.title.c_str());
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(head), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(state->popup), head);
    bool any = false;
    bool separate = false;
    for (const MenuEntry& entry : submenu.entries) {
      if (entry.kind == MenuEntry::Kind::separator) {
        // Example from the first submenu: the separator after Settings sets this, Services is
        // skipped, the next separator sets it again, and Hide then gets a single line above it.
        separate = any;
        continue;
      }
      if (!offered(entry)) continue;
      if (separate) gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
      separate = false;
      any = true;
      GtkWidget* item = gtk_menu_item_new_with_label(entry.text.c_str());
      gtk_widget_set_sensitive(item, entry.enabled);
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
      // Holds a raw pointer to the state; a shared one would form a cycle, as the state owns the
      // bindings.
      auto binding = std::make_unique<ItemBinding>(ItemBinding{state.get(), entry, item});
      g_signal_connect(item, "activate", G_CALLBACK(on_activate), binding.get());
      if (auto key = accelerator_of(entry)) {
        // Only draws the key beside the text; the group connection below makes it work.
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(item))), key->key, key->modifiers);
        // Close Window is in two submenus; one key serves both.
        if (std::find(connected.begin(), connected.end(), std::pair{key->key, key->modifiers}) == connected.end()) {
          // The first entry with a key wins: Ctrl+W is bound to Close Window under File, and the
          // one under Window only shows it.
          connected.emplace_back(key->key, key->modifiers);
          gtk_accel_group_connect(state->accel, key->key, key->modifiers, GTK_ACCEL_VISIBLE,
                                  g_cclosure_new(G_CALLBACK(on_accelerator), binding.get(), nullptr));
        }
      }
      if (entry.kind == MenuEntry::Kind::own) {
        // The slot follows the id and not the position in the menu. An entry with an unlisted id
        // gets no handle, so it cannot be enabled or disabled later.
        for (std::size_t i = 0; i < kOwnItemIds.size(); ++i) {
          if (entry.id == kOwnItemIds[i]) built.items.items[i] = std::make_shared<GtkItemHandle>(state, item);
        }
      }
      state->bindings.push_back(std::move(binding));
    }
  }
  gtk_accel_group_connect(state->accel, GDK_KEY_F10, GdkModifierType(0), GTK_ACCEL_VISIBLE,
                          g_cclosure_new(G_CALLBACK(on_popup_key), state.get(), nullptr));
  // GtkMenu shows its children here but not itself, so nothing pops up yet.
  gtk_widget_show_all(state->popup);
  built.menu = std::make_unique<GtkRealised>(std::move(state));
  return built;
}

// Tests each window first, since undecorated ones never got the group and GTK expects a removed
// group to be attached.
void detach(shell::Application& app, GtkAccelGroup* group) {
  for (const std::string& label : app.window_labels()) {
    shell::WebWindow* window = app.window(label);
    if (window != nullptr && holds_group(window->widget(), group)) {
      gtk_window_remove_accel_group(GTK_WINDOW(window->widget()), group);
    }
  }
}

}  // namespace

GtkApplicationMenu::GtkApplicationMenu(shell::Application& app, MenuActions actions)
    : app_(app), actions_(std::make_shared<const MenuActions>(std::move(actions))) {}

GtkApplicationMenu::~GtkApplicationMenu() {
  shell::main_thread::assert_current();
  // Without this the windows would keep a group whose closures point into a state about to be
  // released.
  if (auto* installed = dynamic_cast<GtkRealised*>(installed_.get())) detach(app_, installed->state()->accel);
}

std::expected<BuiltMenu, MenuError> GtkApplicationMenu::realise(const MenuBar& bar) {
  // `bar` is copied into the work, which can run after the wait has ended and the caller's object
  // is gone.
  auto built = on_main<std::shared_ptr<BuiltMenu>>(
      [this, bar] { return std::make_shared<BuiltMenu>(realise_now(app_, actions_, bar)); });
  if (!built || !*built) return std::unexpected(MenuError::create_failed);
  return std::move(**built);
}

std::expected<void, MenuError> GtkApplicationMenu::install(std::unique_ptr<RealisedMenu> menu) {
  auto* realised = dynamic_cast<GtkRealised*>(menu.get());
  if (realised == nullptr) return std::unexpected(MenuError::install_failed);
  // Shared so that the posted work still has the menu if the wait below gives up first.
  auto shared = std::shared_ptr<RealisedMenu>(std::move(menu));
  auto done = on_main<bool>([this, shared]() mutable {
    // The old group comes off before the new one goes on, so no window answers a key from two
    // menus, and before installed_ is replaced, which releases this reference to the old state.
    if (auto* previous = dynamic_cast<GtkRealised*>(installed_.get())) detach(app_, previous->state()->accel);
    GtkAccelGroup* group = static_cast<GtkRealised*>(shared.get())->state()->accel;
    for (const std::string& label : app_.window_labels()) {
      shell::WebWindow* window = app_.window(label);
      if (window != nullptr && interactive(*window) && !holds_group(window->widget(), group)) {
        gtk_window_add_accel_group(GTK_WINDOW(window->widget()), group);
      }
    }
    // The menu keeps its state alive through the new owner.
    installed_ = std::make_unique<GtkRealised>(static_cast<GtkRealised*>(shared.get())->state());
    return true;
  });
  if (!done || !*done) return std::unexpected(MenuError::install_failed);
  return {};
}

// Call it once for each new window, as the group is added without a holds_group test. Before the
// first install it does nothing; install then covers the windows that exist.
void GtkApplicationMenu::window_created(shell::WebWindow& window) {
  shell::main_thread::assert_current();
  auto* installed = dynamic_cast<GtkRealised*>(installed_.get());
  if (installed == nullptr || !interactive(window)) return;
  gtk_window_add_accel_group(GTK_WINDOW(window.widget()), installed->state()->accel);
}

}  // namespace velmora::lifecycle::application_menu::linux_menu
