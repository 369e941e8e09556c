// The portal's global shortcuts against a fake portal on a private session bus:
// a second connection in the test process owns org.freedesktop.portal.Desktop,
// answers CreateSession, BindShortcuts and ListShortcuts through Request
// objects as the real one does, writes down each call, and emits Activated,
// Deactivated and ShortcutsChanged when a test asks. The client and the fake
// share the test's main context, which the test turns while it waits.

#include "shell/linux/portal_global_shortcuts.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <asio/thread_pool.hpp>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/desktop_portal.h"
#include "lifecycle/shortcuts/portal_shortcuts.h"
#include "lifecycle/shortcuts/shortcut_dispatch.h"

namespace velmora::shell {
namespace {

using namespace std::chrono_literals;
using settings::ShortcutAction;

// The fake's Activated, Deactivated and ShortcutsChanged signals go out under this name, so it has
// to equal the interface the client subscribes to.
constexpr const char* kInterface = "org.freedesktop.portal.GlobalShortcuts";

// The interfaces the fake offers, shared with the end-to-end tests' stand-in.
std::string introspection() {
  gchar* text = nullptr;
  const std::string path = std::string(VELMORA_SOURCE_DIR) + "/tests/fixtures/portal/global_shortcuts.xml";
  EXPECT_TRUE(g_file_get_contents(path.c_str(), &text, nullptr, nullptr)) << path;
  // A failed read leaves `text` null and only records a failure, so the function still returns,
  // with an empty string.
  std::string xml = text ? text : "";
  g_free(text);
  return xml;
}

// Releases the one reference a VariantPtr owns. Values from g_variant_get_child_value and
// g_dbus_connection_call_sync arrive with such a reference; floating ones that are handed straight
// to a builder or a call do not belong in it.
struct VariantUnref {
  void operator()(GVariant* v) const {
    if (v) g_variant_unref(v);
  }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// Turns the main context until `done` holds; the limit only guards a hang.
bool pump_until(const std::function<bool()>& done, std::chrono::seconds limit = 30s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the first turn, so one that already holds returns true without
  // dispatching anything.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // The turn does not block, so the deadline is still looked at when no event ever arrives. The
    // sleep comes only after an empty turn; pending events are handled back to back.
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Turns the main context until nothing is pending for a moment.
void drain() {
  // Fifty empty turns in a row, at least 50 ms, count as quiet, and one dispatched event starts
  // the count again. Tests call this before checking that something did not happen, since there is
  // no event to wait for then.
  for (int quiet = 0; quiet < 50;) {
    if (g_main_context_iteration(nullptr, FALSE)) quiet = 0;
    else {
      ++quiet;
      std::this_thread::sleep_for(1ms);
    }
  }
}

GDBusConnection* connect(const std::string& address) {
  GError* error = nullptr;
  // A connection of its own rather than the process's shared one: client and fake each get their
  // own unique name and talk over the bus as two programs would. The message bus flag makes GIO
  // say Hello, which is what assigns that name.
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  EXPECT_NE(bus, nullptr) << (error ? error->message : "");
  if (error) g_error_free(error);
  return bus;
}

std::string text_of(GVariant* value) {
  // FALSE leaves type annotations out, so the text holds only the values, such as <'Record
  // screen'>. The value stays the caller's.
  gchar* printed = g_variant_print(value, FALSE);
  std::string out(printed);
  g_free(printed);
  return out;
}

// The shortcuts answered as a(sa{sv}): id and trigger_description.
GVariant* shortcuts_variant(const std::vector<std::pair<std::string, std::string>>& triggers) {
  // The result is a floating reference, which the message or dictionary it is put into takes over;
  // a caller must not unref it as well.
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
  for (const auto& [id, trigger] : triggers) {
    GVariantBuilder info;
    g_variant_builder_init(&info, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&info, "{sv}", "description", g_variant_new_string(id.c_str()));
    g_variant_builder_add(&info, "{sv}", "trigger_description", g_variant_new_string(trigger.c_str()));
    // Passing `&info` for a{sv} ends that builder and takes its contents, so it needs no clearing
    // and is initialised anew for the next shortcut.
    g_variant_builder_add(&list, "(sa{sv})", id.c_str(), &info);
  }
  return g_variant_builder_end(&list);
}

// Plays the portal from the test's own thread: GIO calls `method` and `property` while the main
// context turns, so the public fields need no lock and a test can change the answers between
// turns. A test that wants a call answered has to keep pumping.
class FakePortal {
 public:
  // `nothing` connects without claiming the portal's name, `no_interface` owns the name but
  // exports no object, and `interface` does both.
  enum class Offer { nothing, no_interface, interface };
  struct Call {
    std::string method;
    // Holds its own reference, so the arguments can be examined long after the call was answered.
    VariantPtr parameters;
    std::string sender;
  };

  FakePortal(const std::string& address, Offer offer, std::uint32_t version) : version_(version) {
    bus_ = connect(address);
    // `node_` stays null and `registrations_` empty here, and the destructor copes with both.
    if (offer == Offer::nothing) return;
    GError* error = nullptr;
    node_ = g_dbus_node_info_new_for_xml(introspection().c_str(), &error);
    EXPECT_NE(node_, nullptr);
    if (offer == Offer::interface) {
      // Exported before the name is requested, so a client that sees the name appear finds the
      // object already behind it.
      registrations_.push_back(g_dbus_connection_register_object(bus_, core::desktop_portal::kPath,
                                                                 node_->interfaces[0], &kVtable, this, nullptr,
                                                                 &error));
      EXPECT_NE(registrations_.back(), 0u) << (error ? error->message : "");
    }
    VariantPtr owned(g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", "RequestName",
                                                 // Queued behind an owner still going away.
                                                 g_variant_new("(su)", core::desktop_portal::kService, 0u),
                                                 G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error));
    EXPECT_TRUE(owned) << (error ? error->message : "");
    if (error) g_error_free(error);
  }

  ~FakePortal() {
    // The exported objects carry a plain pointer to this fake, so they are withdrawn before its
    // members go. The list covers the sessions as well as the portal object.
    for (guint id : registrations_) g_dbus_connection_unregister_object(bus_, id);
    // Waited for, so the next test's portal (or its absence) is what the bus sees.
    VariantPtr released(g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                    "org.freedesktop.DBus", "ReleaseName",
                                                    g_variant_new("(s)", core::desktop_portal::kService),
                                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                                                    nullptr));
    if (node_) g_dbus_node_info_unref(node_);
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }

  // What BindShortcuts answers (response code and shortcuts), and what ListShortcuts lists.
  std::uint32_t bind_response = 0;
  // The trigger text differs from the one in `listed`, which lets a test tell whether a status
  // came from the BindShortcuts answer or from ListShortcuts.
  std::vector<std::pair<std::string, std::string>> bound = {{"capture", "Bound Ctrl+Shift+A"}};
  std::vector<std::pair<std::string, std::string>> listed = {{"capture", "Ctrl+Shift+A"}, {"record", "Ctrl+Shift+R"}};

  std::vector<Call> calls;
  // Path of the session created last, empty until CreateSession arrives.
  std::string session;

  // The pointers lead into `calls` and dangle once another call is recorded and the vector grows.
  // Fetch them again after each pump instead of keeping them.
  std::vector<const Call*> calls_of(std::string_view method) const {
    std::vector<const Call*> out;
    for (const Call& call : calls)
      if (call.method == method) out.push_back(&call);
    return out;
  }

  void emit_key(const char* signal, const std::string& id, const std::string& on_session) {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    // The session is a parameter so that a test can also signal for one the client does not own.
    // The timestamp is spelled guint64 because the variadic call reads exactly 64 bits for `t`.
    // With no destination named, the signal is broadcast.
    g_dbus_connection_emit_signal(bus_, nullptr, core::desktop_portal::kPath, kInterface, signal,
                                  g_variant_new("(osta{sv})", on_session.c_str(), id.c_str(), guint64{1}, &options),
                                  nullptr);
  }
  void emit_changed(const std::vector<std::pair<std::string, std::string>>& triggers) {
    // The @ in the format takes the finished array as it is, where the plain type would expect a
    // builder. The signal carries the current `session`, so CreateSession must have been answered
    // first.
    g_dbus_connection_emit_signal(bus_, nullptr, core::desktop_portal::kPath, kInterface, "ShortcutsChanged",
                                  g_variant_new("(o@a(sa{sv}))", session.c_str(), shortcuts_variant(triggers)),
                                  nullptr);
  }

 private:
  static std::string token_in(GVariant* options) {
    const gchar* token = nullptr;
    // `&s` lends a pointer into `options`; the returned string copies it before the caller lets
    // the options go. A missing token yields an empty string.
    return g_variant_lookup(options, "handle_token", "&s", &token) ? token : "";
  }

  // The Request's path named in the reply, then its Response, as the portal does.
  void answer(GDBusMethodInvocation* invocation, const std::string& sender, GVariant* options, std::uint32_t code,
              GVariant* results) {
    // The path is computed from the caller's bus name and the token it chose, so a client can work
    // out the same path and subscribe before it makes the call.
    const std::string handle = core::desktop_portal::request_path(sender, token_in(options));
    // Replying gives up the invocation, so it must not be touched afterwards. `sender` is a copy
    // by now and can still address the signal, which goes to that one connection only.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", handle.c_str()));
    g_dbus_connection_emit_signal(bus_, sender.c_str(), handle.c_str(), core::desktop_portal::kRequestInterface,
                                  "Response", g_variant_new("(u@a{sv})", code, results), nullptr);
  }

  static GVariant* vardict(std::initializer_list<std::pair<const char*, GVariant*>> entries) {
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE_VARDICT);
    // Each floating value is taken over by the dictionary, so callers can create the values inline
    // and forget them.
    for (const auto& [key, value] : entries) g_variant_builder_add(&out, "{sv}", key, value);
    return g_variant_builder_end(&out);
  }

  static void method(GDBusConnection*, const gchar* sender, const gchar* path, const gchar*, const gchar* name,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    // One handler serves the portal object and every session object, and the method name picks the
    // branch. Whatever is not matched above falls through to the ListShortcuts answer at the end.
    auto* self = static_cast<FakePortal*>(data);
    // Recorded before the answer goes out, so a client that has its answer is sure to have its
    // call in the list. The reverse does not hold: a recorded call may still have its answer under
    // way.
    self->calls.push_back({name, VariantPtr(g_variant_ref(parameters)), sender});
    const std::string_view method = name;
    if (method == "Close") {
      // Close belongs to the session and has a plain empty reply, without a Request or a Response
      // signal.
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return;
    }
    if (method == "CreateSession") {
      VariantPtr options(g_variant_get_child_value(parameters, 0));
      const gchar* session_token = nullptr;
      g_variant_lookup(options.get(), "session_handle_token", "&s", &session_token);
      // Drops the leading colon and turns dots into underscores: ":1.42" becomes "1_42", so with
      // the token "abc" the session ends in "/session/1_42/abc".
      std::string unique(sender + 1);
      std::replace(unique.begin(), unique.end(), '.', '_');
      self->session = std::string(path) + "/session/" + unique + "/" + (session_token ? session_token : "");
      GError* error = nullptr;
      // The session object has to exist before the answer names it, or a Close sent to it would
      // find nothing. Interface 1 of the XML is the session's and interface 0 the portal's, so
      // their order in the fixture matters.
      self->registrations_.push_back(g_dbus_connection_register_object(
          self->bus_, self->session.c_str(), self->node_->interfaces[1], &kVtable, self, nullptr, &error));
      self->answer(invocation, sender, options.get(), 0,
                   vardict({{"session_handle", g_variant_new_string(self->session.c_str())}}));
      return;
    }
    if (method == "BindShortcuts") {
      VariantPtr options(g_variant_get_child_value(parameters, 3));
      // Only response code 0 carries shortcuts; any other code goes out with an empty dictionary.
      GVariant* results = self->bind_response == 0
                              ? vardict({{"shortcuts", shortcuts_variant(self->bound)}})
                              : vardict({});
      self->answer(invocation, sender, options.get(), self->bind_response, results);
      return;
    }
    // The options sit at index 1 here, after the session. CreateSession has them at 0 and
    // BindShortcuts at 3.
    VariantPtr options(g_variant_get_child_value(parameters, 1));
    self->answer(invocation, sender, options.get(), 0, vardict({{"shortcuts", shortcuts_variant(self->listed)}}));
  }

  static GVariant* property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
                            gpointer data) {
    // Every property read gets the version, whichever property was asked for. Reads do not pass
    // through `method`, so they leave no entry in `calls`.
    return g_variant_new_uint32(static_cast<FakePortal*>(data)->version_);
  }

  static constexpr GDBusInterfaceVTable kVtable{method, property, nullptr, {}};

  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  std::vector<guint> registrations_;
  std::uint32_t version_;
};

// What the client told its hooks.
struct Heard {
  std::vector<PortalShortcutsStatus> statuses;
  std::vector<std::pair<std::string, KeyState>> keys;
  PortalShortcutHooks hooks() {
    // Both hooks capture this object's address, so it must outlive the client and stay where it
    // is. Assigning {} to it between rounds keeps the address valid.
    return {[this](const std::string& id, KeyState state) { keys.emplace_back(id, state); },
            [this](const PortalShortcutsStatus& status) { statuses.push_back(status); }};
  }
  std::optional<PortalShortcutsPhase> phase() const {
    // No status yet is kept apart from every real phase, so a wait can tell silence from an
    // answer.
    if (statuses.empty()) return std::nullopt;
    return statuses.back().phase;
  }
};

// Gives each test a fresh connection for its client, while the fake opens another. A fake is a
// local of the test body and is gone before TearDown runs, so a client still alive then outlasts
// its portal.
class PortalGlobalShortcutsTest : public ::testing::Test {
 protected:
  // One private bus for the suite; the environment is put back after it.
  static void SetUpTestSuite() {
    // Read before the bus comes up, because g_test_dbus_up replaces the variable and
    // g_test_dbus_down removes it. For the same reason it is restored last.
    if (const char* before = std::getenv("DBUS_SESSION_BUS_ADDRESS")) saved_address_ = before;
    bus_daemon_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_daemon_);
    address_ = g_test_dbus_get_bus_address(bus_daemon_);
  }
  static void TearDownTestSuite() {
    g_test_dbus_down(bus_daemon_);
    g_object_unref(bus_daemon_);
    if (saved_address_) ::setenv("DBUS_SESSION_BUS_ADDRESS", saved_address_->c_str(), 1);
    else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }

  void SetUp() override {
    ASSERT_FALSE(address_.empty());
    bus_ = connect(address_);
    ASSERT_NE(bus_, nullptr);
  }
  void TearDown() override {
    // The client goes first, while its connection is still open, and the drain lets its last
    // messages and callbacks finish before the connection is closed under them.
    client_.reset();
    drain();
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
    drain();
  }

  std::unique_ptr<FakePortal> portal(FakePortal::Offer offer = FakePortal::Offer::interface, std::uint32_t version = 1) {
    return std::make_unique<FakePortal>(address_, offer, version);
  }
  void start() { client_ = start_portal_global_shortcuts(heard_.hooks(), bus_); }

  static std::vector<PortalShortcut> english(settings::ShortcutSettings shortcuts = settings::ShortcutSettings::defaults()) {
    // English is fixed, so the descriptions compared as text do not depend on the machine's
    // language.
    return lifecycle::shortcuts::portal_shortcuts_for(shortcuts, NativeLanguage::en).value();
  }

  static inline GTestDBus* bus_daemon_ = nullptr;
  static inline std::string address_;
  static inline std::optional<std::string> saved_address_;
  GDBusConnection* bus_ = nullptr;
  Heard heard_;
  std::shared_ptr<PortalGlobalShortcuts> client_;
};

// Follows one client from its first binding through a repeated set, a changed set and a change
// made by the desktop, to the closing of its session.
TEST_F(PortalGlobalShortcutsTest, BindsEveryActionWithItsDescriptionAndPreferredTrigger) {
  auto fake = portal();
  start();
  // Starts without the defaults, so only the two actions set below have a trigger. The others must
  // still be bound, with a description and no preferred_trigger.
  settings::ShortcutSettings shortcuts;
  shortcuts[ShortcutAction::capture] = "Control+Shift+A";
  shortcuts[ShortcutAction::stopRecording] = "Alt+F5";
  client_->bind(english(shortcuts));
  // Both conditions are needed: the ListShortcuts call is recorded before its answer reaches the
  // client, and the third status comes from that answer.
  ASSERT_TRUE(pump_until([&] { return fake->calls_of("ListShortcuts").size() == 1 && heard_.statuses.size() >= 3; }));

  ASSERT_EQ(fake->calls_of("CreateSession").size(), 1u);
  GVariant* create = fake->calls_of("CreateSession")[0]->parameters.get();
  VariantPtr create_options(g_variant_get_child_value(create, 0));
  // With no place to store the value, the lookup only checks that the key is there and holds a
  // string.
  EXPECT_TRUE(g_variant_lookup(create_options.get(), "handle_token", "&s", nullptr));
  EXPECT_TRUE(g_variant_lookup(create_options.get(), "session_handle_token", "&s", nullptr));

  ASSERT_EQ(fake->calls_of("BindShortcuts").size(), 1u);
  GVariant* bind = fake->calls_of("BindShortcuts")[0]->parameters.get();
  ASSERT_TRUE(g_variant_is_of_type(bind, G_VARIANT_TYPE("(oa(sa{sv})sa{sv})")));
  const gchar* session = nullptr;
  const gchar* parent = nullptr;
  g_variant_get_child(bind, 0, "&o", &session);
  g_variant_get_child(bind, 2, "&s", &parent);
  EXPECT_EQ(session, fake->session);
  EXPECT_STREQ(parent, "");
  VariantPtr list(g_variant_get_child_value(bind, 1));
  // Modifiers become upper case and a letter key lower case, so "Control+Shift+A" turns into
  // "CTRL+SHIFT+a", while "Alt+F5" keeps its function key as "ALT+F5".
  EXPECT_EQ(text_of(list.get()),
            "[('capture', {'description': <'Capture screenshot'>, 'preferred_trigger': <'CTRL+SHIFT+a'>}), "
            "('captureText', {'description': <'Capture text'>}), "
            "('record', {'description': <'Record screen'>}), "
            "('pauseResumeRecording', {'description': <'Pause or resume recording'>}), "
            "('stopRecording', {'description': <'Stop recording'>, 'preferred_trigger': <'ALT+F5'>}), "
            "('copyLastCapture', {'description': <'Copy last capture'>}), "
            "('openHistory', {'description': <'Quick history'>}), "
            "('repeatLastRegion', {'description': <'Repeat last region'>})]");
  VariantPtr bind_options(g_variant_get_child_value(bind, 3));
  EXPECT_TRUE(g_variant_lookup(bind_options.get(), "handle_token", "&s", nullptr));

  // Binding, then the binding's own answer, then what the desktop lists.
  ASSERT_EQ(heard_.statuses.size(), 3u);
  EXPECT_EQ(heard_.statuses[0], (PortalShortcutsStatus{PortalShortcutsPhase::binding, {}}));
  EXPECT_EQ(heard_.statuses[1], (PortalShortcutsStatus{PortalShortcutsPhase::bound, fake->bound}));
  EXPECT_EQ(heard_.statuses[2], (PortalShortcutsStatus{PortalShortcutsPhase::bound, fake->listed}));

  // The same set again asks nothing; another one binds again in the same session.
  client_->bind(english(shortcuts));
  shortcuts[ShortcutAction::capture] = "Control+Shift+B";
  client_->bind(english(shortcuts));
  ASSERT_TRUE(pump_until([&] { return fake->calls_of("ListShortcuts").size() == 2; }));
  // Gives a surplus request time to show up. Three bind calls were made in all, and exactly two
  // may have reached the portal.
  drain();
  ASSERT_EQ(fake->calls_of("BindShortcuts").size(), 2u);
  EXPECT_EQ(fake->calls_of("CreateSession").size(), 1u);
  VariantPtr again(g_variant_get_child_value(fake->calls_of("BindShortcuts")[1]->parameters.get(), 1));
  EXPECT_NE(text_of(again.get()).find("'preferred_trigger': <'CTRL+SHIFT+b'>"), std::string::npos);

  // The desktop's settings change a trigger.
  fake->emit_changed({{"capture", "Super+C"}});
  // The signal's list replaces the earlier one: the "record" trigger from `listed` is no longer in
  // the status.
  const PortalShortcutsStatus changed{PortalShortcutsPhase::bound, {{"capture", "Super+C"}}};
  EXPECT_TRUE(pump_until([&] { return heard_.statuses.back() == changed; }));

  // Dropping the client closes its session.
  client_.reset();
  // Close arrives as a message of its own, so the context has to turn, with the fake alive, before
  // it is recorded.
  ASSERT_TRUE(pump_until([&] { return fake->calls_of("Close").size() == 1; }));
}

// Activated and Deactivated of the session reach the dispatcher as a press and
// a release, and the action runs as an X11 grab's would; other sessions' go unheard.
TEST_F(PortalGlobalShortcutsTest, ActivatedRunsTheShortcutsAction) {
  struct Released final : lifecycle::shortcuts::ModifierProbe {
    // Reports that no modifier is held, whatever the real keyboard is doing.
    std::optional<bool> any_held() override { return false; }
  };
  asio::thread_pool pool(1);
  std::mutex mutex;
  std::vector<ShortcutAction> ran;
  auto dispatcher = std::make_shared<lifecycle::shortcuts::ShortcutDispatcher>(
      pool.get_executor(), std::make_shared<Released>(),
      [](std::function<void()> task) {
        // Runs the task at once on the calling thread and reports it as accepted.
        task();
        return true;
      },
      [&](ShortcutAction action) {
        // The dispatcher works with the pool's executor, so the list is locked here and wherever
        // it is read.
        std::lock_guard lock(mutex);
        ran.push_back(action);
      });
  auto ran_count = [&] {
    std::lock_guard lock(mutex);
    return ran.size();
  };

  auto fake = portal();
  PortalShortcutHooks hooks = heard_.hooks();
  // Only the key hook is replaced; statuses still go to `heard_`, which the wait below relies on.
  // An id that names no action, such as "notVelmoras", ends here without reaching the dispatcher.
  hooks.key = [dispatcher](const std::string& id, KeyState state) {
    if (auto action = lifecycle::shortcuts::action_of_portal_id(id)) dispatcher->on_key(*action, state);
  };
  client_ = start_portal_global_shortcuts(std::move(hooks), bus_);
  client_->bind(english());
  // Signals need the session's path, which exists only once the binding went through.
  ASSERT_TRUE(pump_until([&] { return heard_.phase() == PortalShortcutsPhase::bound; }));

  fake->emit_key("Activated", "capture", "/org/freedesktop/portal/desktop/session/1_1/someone_else");
  fake->emit_key("Activated", "capture", fake->session);
  drain();
  EXPECT_EQ(ran_count(), 0u) << "a capture starts on the release";
  fake->emit_key("Deactivated", "capture", fake->session);
  ASSERT_TRUE(pump_until([&] { return ran_count() == 1; }));

  fake->emit_key("Activated", "stopRecording", fake->session);
  // Reached before any Deactivated is sent: stopRecording runs on the press, whereas capture
  // waited for the release.
  ASSERT_TRUE(pump_until([&] { return ran_count() == 2; }));
  fake->emit_key("Deactivated", "stopRecording", fake->session);
  fake->emit_key("Activated", "notVelmoras", fake->session);
  drain();
  // Waits for work still queued on the pool, so a surplus run would be in the list before the
  // exact comparison.
  pool.join();
  std::lock_guard lock(mutex);
  EXPECT_EQ(ran, (std::vector<ShortcutAction>{ShortcutAction::capture, ShortcutAction::stopRecording}));
}

// Where the session's portal cannot bind, the keyboard settings' commands stay.
TEST_F(PortalGlobalShortcutsTest, AbsentWithoutTheInterfaceOrItsVersion) {
  struct Case {
    const char* name;
    FakePortal::Offer offer;
    std::uint32_t version;
  };
  for (const Case& c : {Case{"no portal", FakePortal::Offer::nothing, 1},
                        Case{"no GlobalShortcuts", FakePortal::Offer::no_interface, 1},
                        Case{"version 0", FakePortal::Offer::interface, 0}}) {
    SCOPED_TRACE(c.name);
    // Without this, the status left from the previous round would end the wait below at once.
    heard_ = {};
    auto fake = portal(c.offer, c.version);
    start();
    client_->bind(english());
    ASSERT_TRUE(pump_until([&] { return heard_.phase().has_value(); }));
    drain();
    // Compared after the drain as a whole list, so a second status, or a `binding` ahead of
    // `absent`, would fail.
    EXPECT_EQ(heard_.statuses, (std::vector<PortalShortcutsStatus>{{PortalShortcutsPhase::absent, {}}}));
    // Not even a session may be asked for. The version can still have been read, since property
    // reads are not recorded.
    EXPECT_TRUE(fake->calls.empty());
    client_.reset();
    drain();
  }
}

// A dismissed or refused binding is what the settings page explains; the next
// set, even the same one, is asked for again.
TEST_F(PortalGlobalShortcutsTest, RefusedBindingSaysHowAndIsAskedAgain) {
  // Response code 1 must be reported as cancelled and 2 as refused.
  for (auto [code, phase] : {std::pair{1u, PortalShortcutsPhase::cancelled}, std::pair{2u, PortalShortcutsPhase::refused}}) {
    SCOPED_TRACE(code);
    heard_ = {};
    auto fake = portal();
    fake->bind_response = code;
    start();
    client_->bind(english());
    ASSERT_TRUE(pump_until([&] { return heard_.phase() == phase; }));
    EXPECT_TRUE(heard_.statuses.back().triggers.empty());
    EXPECT_TRUE(fake->calls_of("ListShortcuts").empty());

    fake->bind_response = 0;
    // The set equals the one just turned down. After a successful binding such a repeat sends
    // nothing; after a failed one it must, which the count of two BindShortcuts calls below
    // confirms.
    client_->bind(english());
    ASSERT_TRUE(pump_until([&] { return heard_.phase() == PortalShortcutsPhase::bound; }));
    EXPECT_EQ(fake->calls_of("BindShortcuts").size(), 2u);
    client_.reset();
    drain();
  }
}

}  // namespace
}  // namespace velmora::shell
