/*
 * Registers global shortcuts with the desktop portal over D-Bus and reports key presses and status
 * changes through the caller's hooks. The client goes from bus to version check to session to
 * binding, each step started by the answer to the one before, with bind_wanted choosing what is
 * due. Calls answered by a Response signal share one path: request subscribes and sends, on_reply
 * and on_response feed finish, and finish runs the step's callback once. The busy_ flag keeps
 * session and binding requests from overlapping, so a set that arrives meanwhile waits in wanted_.
 */
#include "shell/linux/portal_global_shortcuts.h"

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <random>
#include <utility>

#include "core/desktop_portal.h"
#include "core/log.h"

namespace velmora::shell {
namespace {

namespace portal = core::desktop_portal;

constexpr const char* kInterface = "org.freedesktop.portal.GlobalShortcuts";
// Response codes of org.freedesktop.portal.Request, and the one this client
// gives a call the portal never answered.
constexpr std::uint32_t kSuccess = 0;
constexpr std::uint32_t kCancelled = 1;
// The portal's own codes stop at 2, so this one cannot be mistaken for an answer it sent.
constexpr std::uint32_t kNoAnswer = 3;

struct VariantUnref {
  void operator()(GVariant* v) const {
    if (v) g_variant_unref(v);
  }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;
struct ErrorFree {
  void operator()(GError* e) const {
    if (e) g_error_free(e);
  }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
struct ObjectUnref {
  void operator()(gpointer o) const {
    if (o) g_object_unref(o);
  }
};
using BusPtr = std::unique_ptr<GDBusConnection, ObjectUnref>;
using CancellablePtr = std::unique_ptr<GCancellable, ObjectUnref>;

// The token becomes the last element of a D-Bus object path, so it holds only letters and digits,
// and each call takes a new one to keep its Response apart from others.
std::string fresh_token() {
  std::random_device device;
  return "velmora" + std::to_string(device());
}

// (id, trigger_description) of each entry of an a(sa{sv}) that has one.
std::vector<std::pair<std::string, std::string>> triggers_in(GVariant* shortcuts) {
  std::vector<std::pair<std::string, std::string>> out;
  // A missing or wrongly typed list counts as no triggers, which also spares the callers a type
  // check.
  if (!shortcuts || !g_variant_is_of_type(shortcuts, G_VARIANT_TYPE("a(sa{sv})"))) return out;
  GVariantIter iter;
  g_variant_iter_init(&iter, shortcuts);
  const gchar* id = nullptr;
  GVariant* raw_info = nullptr;
  // The id is borrowed from the list, but the dictionary comes as a new reference, which info
  // releases on each pass.
  while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &raw_info)) {
    VariantPtr info(raw_info);
    const gchar* trigger = nullptr;
    // The trigger text points into info, so it is copied into the result before info goes. An
    // empty description counts as none.
    if (g_variant_lookup(info.get(), "trigger_description", "&s", &trigger) && trigger && *trigger)
      out.emplace_back(id, trigger);
  }
  return out;
}

// Asks for no particular type, so the caller has to check the type before reading the value. Null
// results, as finish passes for an unanswered call, give null.
VariantPtr lookup(GVariant* results, const char* key) {
  if (!results) return nullptr;
  return VariantPtr(g_variant_lookup_value(results, key, nullptr));
}

class Client;

// One method answered through a Request object's Response signal. Subscribed
// before the call, since a quick portal answers before the call returns.
struct Exchange {
  // Weak, so a call still waiting does not keep a dropped client alive.
  std::weak_ptr<Client> owner;
  std::string method;
  std::function<void(Client&, std::uint32_t code, GVariant* results)> done;
  GDBusConnection* bus = nullptr;  // the owner's, alive while subscribed
  guint subscription = 0;
  std::string path;
  // Set when a Response or a failed reply settles the call; whatever comes after that is ignored.
  bool finished = false;
};
using ExchangePtr = std::shared_ptr<Exchange>;

class Client final : public PortalGlobalShortcuts, public std::enable_shared_from_this<Client> {
 public:
  explicit Client(PortalShortcutHooks hooks) : hooks_(std::move(hooks)), cancellable_(g_cancellable_new()) {}

  ~Client() override {
    // The cancelled calls still run their callbacks later, which free their user data and then
    // find the client gone.
    g_cancellable_cancel(cancellable_.get());
    if (!bus_) return;
    for (guint id : signals_) g_dbus_connection_signal_unsubscribe(bus_.get(), id);
    // A subscription holds its exchange, so an unanswered one would stay alive with it. This has
    // to come before bus_ is released, as the exchange's bus pointer is not a reference.
    for (const auto& weak : exchanges_) {
      if (auto exchange = weak.lock()) unsubscribe(*exchange);
    }
    // Answered or not, the session ends with the client.
    if (!session_.empty())
      g_dbus_connection_call(bus_.get(), portal::kService, session_.c_str(), portal::kSessionInterface, "Close",
                             nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  }

  void start(GDBusConnection* bus) {
    if (bus) {
      // The caller keeps its own reference to the connection; the client takes another.
      on_bus(BusPtr(G_DBUS_CONNECTION(g_object_ref(bus))));
      return;
    }
    g_bus_get(G_BUS_TYPE_SESSION, cancellable_.get(), got_bus, new std::weak_ptr<Client>(weak_from_this()));
  }

  // Only the latest set counts. If A is being bound when B and then C arrive, C is asked for next
  // and B never is.
  void bind(std::vector<PortalShortcut> shortcuts) override {
    wanted_ = std::move(shortcuts);
    bind_wanted();
  }

 private:
  static void got_bus(GObject*, GAsyncResult* result, gpointer data) {
    // Takes back the pointer allocated for this call, so that every return below frees it.
    std::unique_ptr<std::weak_ptr<Client>> owner(static_cast<std::weak_ptr<Client>*>(data));
    GError* raw = nullptr;
    BusPtr bus(g_bus_get_finish(result, &raw));
    ErrorPtr error(raw);
    auto self = owner->lock();
    if (!self) return;
    if (!bus) {
      self->absent(error ? error->message : "no session bus");
      return;
    }
    self->on_bus(std::move(bus));
  }

  void on_bus(BusPtr bus) {
    bus_ = std::move(bus);
    // Reading the version property shows whether the portal offers the interface at all, before a
    // session is asked for.
    g_dbus_connection_call(bus_.get(), portal::kService, portal::kPath, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", kInterface, "version"), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(), got_version,
                           new std::weak_ptr<Client>(weak_from_this()));
  }

  static void got_version(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::weak_ptr<Client>> owner(static_cast<std::weak_ptr<Client>*>(data));
    GError* raw = nullptr;
    VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
    ErrorPtr error(raw);
    auto self = owner->lock();
    if (!self) return;
    if (!reply) {
      self->absent(error ? error->message : "no version");
      return;
    }
    GVariant* raw_value = nullptr;
    g_variant_get(reply.get(), "(v)", &raw_value);
    VariantPtr value(raw_value);
    // The property comes boxed in a variant. A value that is not a uint32 counts as version 0 and
    // so as absent.
    const std::uint32_t version =
        value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32) ? g_variant_get_uint32(value.get()) : 0;
    if (version < 1) {
      self->absent("version " + std::to_string(version));
      return;
    }
    core::log::line("portal-shortcuts-available", {{"version", std::to_string(version)}});
    // Set first, since bind_wanted does nothing without it.
    self->available_ = true;
    self->subscribe_signals();
    // The status hook may call bind here, which already starts the session; the bind_wanted below
    // then finds the client busy and returns.
    self->set_status(PortalShortcutsPhase::binding, self->status_.triggers);
    self->bind_wanted();
  }

  void absent(const std::string& detail) {
    core::log::line("portal-shortcuts-absent", {{"detail", detail}});
    set_status(PortalShortcutsPhase::absent, {});
  }

  void subscribe_signals() {
    for (const char* name : {"Activated", "Deactivated", "ShortcutsChanged"}) {
      // Each subscription owns its own weak pointer, freed by the last argument when the
      // subscription ends.
      signals_.push_back(g_dbus_connection_signal_subscribe(
          bus_.get(), portal::kService, kInterface, name, portal::kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
          on_signal, new std::weak_ptr<Client>(weak_from_this()),
          [](gpointer data) { delete static_cast<std::weak_ptr<Client>*>(data); }));
    }
  }

  static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                        GVariant* parameters, gpointer data) {
    auto self = static_cast<std::weak_ptr<Client>*>(data)->lock();
    // The strong reference keeps the client alive through the hooks below. Before a session exists
    // no signal can concern it.
    if (!self || self->session_.empty()) return;
    const std::string_view signal = name;
    if (signal == "ShortcutsChanged") {
      if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oa(sa{sv}))"))) return;
      const gchar* session = nullptr;
      GVariant* raw = nullptr;
      g_variant_get(parameters, "(&o@a(sa{sv}))", &session, &raw);
      VariantPtr shortcuts(raw);
      // The signal also tells of other sessions. For this one, the list it carries replaces the
      // triggers known so far.
      if (self->session_ != session) return;
      self->set_status(PortalShortcutsPhase::bound, triggers_in(shortcuts.get()));
      return;
    }
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
    const gchar* session = nullptr;
    const gchar* id = nullptr;
    // Both strings are borrowed from parameters; the timestamp and the options are skipped.
    g_variant_get(parameters, "(&o&sta{sv})", &session, &id, nullptr, nullptr);
    if (self->session_ != session || !self->hooks_.key) return;
    // Copied: the handler may drop the client.
    auto key = self->hooks_.key;
    // ShortcutsChanged has returned above and only three names are subscribed, so what is not
    // Activated is Deactivated.
    key(id, signal == "Activated" ? KeyState::pressed : KeyState::released);
  }

  void create_session() {
    // Holds back bind_wanted until the response arrives; a set passed to bind meanwhile is only
    // stored.
    busy_ = true;
    request("CreateSession",
            [](const std::string& token) {
              GVariantBuilder options;
              g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
              g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
              g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(token.c_str()));
              // Consumes the builder and returns a floating reference, which the D-Bus call takes
              // over.
              return g_variant_new("(a{sv})", &options);
            },
            [](Client& self, std::uint32_t code, GVariant* results) {
              self.busy_ = false;
              VariantPtr handle = lookup(results, "session_handle");
              // The handle is accepted as a string or as an object path, since
              // g_variant_get_string reads both.
              const bool named = handle && (g_variant_is_of_type(handle.get(), G_VARIANT_TYPE_STRING) ||
                                            g_variant_is_of_type(handle.get(), G_VARIANT_TYPE_OBJECT_PATH));
              if (code != kSuccess || !named) {
                // Both are set before failed runs the status hook: a bind called from there then
                // counts as a new wish and tries the session again. Without such a call nothing is
                // retried.
                self.session_failed_ = true;
                self.wanted_.reset();
                self.failed("CreateSession", code);
                return;
              }
              self.session_failed_ = false;
              self.session_ = g_variant_get_string(handle.get(), nullptr);
              self.bind_wanted();
            });
  }

  // The one step due next: the session (again, after it failed, once a set is
  // wanted), then the binding of a set not yet bound.
  void bind_wanted() {
    if (!available_ || busy_) return;
    if (session_.empty()) {
      // The first session is created even when no set is wanted yet.
      if (!session_failed_ || wanted_) create_session();
      return;
    }
    if (!wanted_ || wanted_ == bound_) return;
    busy_ = true;
    // Recorded at sending, so a later set shows as a difference: with A asked for and B arriving,
    // wanted_ is B and bound_ is A, and the bind_wanted that ends the response handler sends B.
    bound_ = wanted_;
    set_status(PortalShortcutsPhase::binding, status_.triggers);
    request("BindShortcuts",
            [session = session_, shortcuts = *wanted_](const std::string& token) {
              GVariantBuilder list;
              g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
              for (const PortalShortcut& shortcut : shortcuts) {
                GVariantBuilder info;
                g_variant_builder_init(&info, G_VARIANT_TYPE_VARDICT);
                g_variant_builder_add(&info, "{sv}", "description", g_variant_new_string(shortcut.description.c_str()));
                // An empty preference is left out, not sent as an empty string.
                if (!shortcut.preferred_trigger.empty())
                  g_variant_builder_add(&info, "{sv}", "preferred_trigger",
                                        g_variant_new_string(shortcut.preferred_trigger.c_str()));
                // Adding info consumes its builder, so each shortcut starts a new one.
                g_variant_builder_add(&list, "(sa{sv})", shortcut.id.c_str(), &info);
              }
              GVariantBuilder options;
              g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
              g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
              // No parent window: Velmora's windows are Xwayland's, which the portal cannot name.
              return g_variant_new("(oa(sa{sv})sa{sv})", session.c_str(), &list, "", &options);
            },
            [](Client& self, std::uint32_t code, GVariant* results) {
              // Cleared before any hook runs, so a bind called from one can send its request
              // directly.
              self.busy_ = false;
              if (code != kSuccess) {
                // Asked again by the next set, even an equal one; not at once,
                // unless a newer set came meanwhile.
                if (self.wanted_ == self.bound_) self.wanted_.reset();
                // With A refused and nothing newer, both sets are now empty and the bind_wanted
                // below stops. With B waiting, it asks for B at once.
                self.bound_.reset();
                self.failed("BindShortcuts", code);
              } else {
                VariantPtr shortcuts = lookup(results, "shortcuts");
                self.set_status(PortalShortcutsPhase::bound, triggers_in(shortcuts.get()));
                // Leaves busy_ unset, so a newer set need not wait for the listing.
                self.list_shortcuts();
              }
              self.bind_wanted();
            });
  }

  // What the desktop holds now, which may differ from what the binding answered.
  void list_shortcuts() {
    request("ListShortcuts",
            [session = session_](const std::string& token) {
              GVariantBuilder options;
              g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
              g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
              return g_variant_new("(oa{sv})", session.c_str(), &options);
            },
            [](Client& self, std::uint32_t code, GVariant* results) {
              VariantPtr shortcuts = lookup(results, "shortcuts");
              // While another session or binding request is pending, this listing is out of date
              // and is dropped. A failed listing leaves the triggers from the binding's answer in
              // place.
              if (code != kSuccess || !shortcuts || self.busy_) return;
              self.set_status(PortalShortcutsPhase::bound, triggers_in(shortcuts.get()));
            });
  }

  void failed(const char* method, std::uint32_t code) {
    core::log::line("portal-shortcuts-refused", {{"method", method}, {"response", std::to_string(code)}});
    // Only the portal's cancel code is reported as cancelled; any other, kNoAnswer included, is
    // reported as refused. Either way the triggers are cleared.
    set_status(code == kCancelled ? PortalShortcutsPhase::cancelled : PortalShortcutsPhase::refused, {});
  }

  void set_status(PortalShortcutsPhase phase, std::vector<std::pair<std::string, std::string>> triggers) {
    PortalShortcutsStatus next{phase, std::move(triggers)};
    // Repeats are not reported, but reported_ lets the first status through even if it equals the
    // default one.
    if (reported_ && next == status_) return;
    status_ = std::move(next);
    reported_ = true;
    if (hooks_.status) hooks_.status(status_);
  }

  using Build = std::function<GVariant*(const std::string& token)>;
  using Done = std::function<void(Client&, std::uint32_t, GVariant*)>;

  // The order matters: the token gives the path, the path gives the subscription, and only then is
  // the call sent. The callback runs later through finish, not from here.
  void request(const char* method, const Build& build, Done done) {
    auto exchange = std::make_shared<Exchange>();
    exchange->owner = weak_from_this();
    exchange->method = method;
    exchange->done = std::move(done);
    exchange->bus = bus_.get();
    const std::string token = fresh_token();
    exchange->path = portal::request_path(g_dbus_connection_get_unique_name(bus_.get()), token);
    // The subscription and the pending call each own a pointer to the exchange; exchanges_ only
    // watches it, for the destructor's sake.
    exchange->subscription = g_dbus_connection_signal_subscribe(
        bus_.get(), portal::kService, portal::kRequestInterface, "Response", exchange->path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_response, new ExchangePtr(exchange),
        [](gpointer data) { delete static_cast<ExchangePtr*>(data); });
    // Settled exchanges are swept out here, so the list does not grow with each binding.
    std::erase_if(exchanges_, [](const std::weak_ptr<Exchange>& weak) { return weak.expired(); });
    exchanges_.push_back(exchange);
    g_dbus_connection_call(bus_.get(), portal::kService, portal::kPath, kInterface, method, build(token),
                           G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(), on_reply,
                           new ExchangePtr(exchange));
  }

  static void unsubscribe(Exchange& exchange) {
    if (exchange.subscription == 0) return;
    // The id is zeroed as it is read, so a second call does nothing.
    g_dbus_connection_signal_unsubscribe(exchange.bus, std::exchange(exchange.subscription, 0));
  }

  static void finish(const ExchangePtr& exchange, std::uint32_t code, GVariant* results) {
    if (exchange->finished) return;
    exchange->finished = true;
    // Done even when the client is gone. It may free the subscription's pointer, so callers must
    // hold the exchange through one of their own.
    unsubscribe(*exchange);
    auto self = exchange->owner.lock();
    if (!self) return;
    auto done = std::move(exchange->done);
    done(*self, code, results);
  }

  static void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<ExchangePtr> exchange(static_cast<ExchangePtr*>(data));
    GError* raw = nullptr;
    VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
    ErrorPtr error(raw);
    if (!reply) {
      // Cancelling is the destructor's doing, so it is not logged as a failure.
      const bool dropped = error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED);
      if (!(*exchange)->finished && !dropped)
        core::log::line("portal-shortcuts-call-failed",
                        {{"method", (*exchange)->method}, {"detail", error ? error->message : "no reply"}});
      finish(*exchange, kNoAnswer, nullptr);
      return;
    }
    // A good reply only names the Request object. The exchange stays open for its Response, unless
    // the name differs from the path subscribed to.
    const gchar* handle = nullptr;
    g_variant_get(reply.get(), "(&o)", &handle);
    // An older portal names its request otherwise: its answer would go unheard.
    if (handle && (*exchange)->path != handle) {
      core::log::line("portal-shortcuts-call-failed", {{"method", (*exchange)->method}, {"detail", handle}});
      finish(*exchange, kNoAnswer, nullptr);
    }
  }

  static void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer data) {
    // Copied, because finish ends the subscription that owns data.
    ExchangePtr exchange = *static_cast<ExchangePtr*>(data);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
      // A malformed answer must still finish the call, or busy_ would stay set and no later set
      // would be bound.
      finish(exchange, kNoAnswer, nullptr);
      return;
    }
    guint32 code = kNoAnswer;
    GVariant* raw = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &code, &raw);
    VariantPtr results(raw);
    // The callback only borrows the results; lookup takes its own reference to what it reads.
    finish(exchange, code, results.get());
  }

  PortalShortcutHooks hooks_;
  // Shared by the bus lookup and the calls whose answers matter, so one cancel in the destructor
  // reaches them all.
  CancellablePtr cancellable_;
  BusPtr bus_;
  std::vector<guint> signals_;
  std::vector<std::weak_ptr<Exchange>> exchanges_;
  std::string session_;  // empty until the portal has created it
  // The latest set passed to bind, emptied after a refusal so that it is not asked for again by
  // itself.
  std::optional<std::vector<PortalShortcut>> wanted_;
  std::optional<std::vector<PortalShortcut>> bound_;  // the set last asked for, while it holds
  bool available_ = false;                            // the portal has GlobalShortcuts 1 or later
  bool busy_ = false;                                 // a session or binding waits for its response
  bool session_failed_ = false;                       // the last CreateSession was refused
  PortalShortcutsStatus status_;
  bool reported_ = false;
};

}  // namespace

std::shared_ptr<PortalGlobalShortcuts> start_portal_global_shortcuts(PortalShortcutHooks hooks, GDBusConnection* bus) {
  auto client = std::make_shared<Client>(std::move(hooks));
  // Comes after make_shared because weak_from_this is empty until a shared_ptr owns the client.
  // Its answers arrive through the main loop, so no hook runs before this returns.
  client->start(bus);
  return client;
}

}  // namespace velmora::shell
