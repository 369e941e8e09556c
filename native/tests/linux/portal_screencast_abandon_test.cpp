// A Wayland recording stream stopped while the desktop's share dialog is up,
// against a fake ScreenCast portal on a private session bus: the fake answers
// CreateSession and SelectSources at once and leaves Start pending, as a
// portal waiting on the person does, and writes down every call, the Request
// and Session objects' Close included. The fake runs its own thread and
// context; the stream's portal exchange runs on the stream's thread.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/desktop_portal.h"
#include "linux/portal_screen_stream.h"

namespace velmora::native::linux_platform {
namespace {

using namespace std::chrono_literals;

constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.portal.ScreenCast">
    <method name="CreateSession"><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <method name="SelectSources"><arg type="o" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="o" direction="out"/></method>
    <method name="Start"><arg type="o" direction="in"/><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="o" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.portal.Request"><method name="Close"/></interface>
  <interface name="org.freedesktop.portal.Session"><method name="Close"/></interface>
</node>)";

// What the fake was asked: the method and the object it was asked of.
struct Call {
  std::string method;
  std::string path;
  bool operator==(const Call&) const = default;
};

class FakeScreenCastPortal {
 public:
  explicit FakeScreenCastPortal(std::string address) : address_(std::move(address)) {
    std::promise<void> ready;
    thread_ = std::thread([this, &ready] { run(ready); });
    ready.get_future().wait();
  }
  ~FakeScreenCastPortal() {
    g_main_context_invoke(context_, [](gpointer loop) {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return G_SOURCE_REMOVE;
    }, loop_);
    thread_.join();
  }

  // Waits, up to `limit`, until `count` calls of `method` are written down.
  bool wait_for(const std::string& method, std::size_t count = 1, std::chrono::milliseconds limit = 30s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
      std::size_t seen = 0;
      for (const Call& call : calls_)
        if (call.method == method) ++seen;
      return seen >= count;
    });
  }
  std::vector<Call> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::string session() {
    std::lock_guard lock(mutex_);
    return session_;
  }
  std::string start_request() {
    std::lock_guard lock(mutex_);
    return start_request_;
  }

 private:
  void run(std::promise<void>& ready) {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    GError* error = nullptr;
    bus_ = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    EXPECT_NE(bus_, nullptr) << (error ? error->message : "");
    g_clear_error(&error);
    node_ = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    add_object(core::desktop_portal::kPath, 0);
    GVariant* owned = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", core::desktop_portal::kService, 0u),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    EXPECT_NE(owned, nullptr) << (error ? error->message : "");
    g_clear_error(&error);
    if (owned) g_variant_unref(owned);
    ready.set_value();
    g_main_loop_run(loop_);
    for (guint id : registrations_) g_dbus_connection_unregister_object(bus_, id);
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
    g_dbus_node_info_unref(node_);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  void add_object(const std::string& path, int interface) {
    registrations_.push_back(
        g_dbus_connection_register_object(bus_, path.c_str(), node_->interfaces[interface], &kVtable, this, nullptr,
                                          nullptr));
  }

  // The Request's path, named after the caller and its token, as the portal names it.
  std::string request_for(const gchar* sender, GVariant* options) {
    const gchar* token = "";
    g_variant_lookup(options, "handle_token", "&s", &token);
    const std::string path = core::desktop_portal::request_path(sender, token);
    add_object(path, 1);
    return path;
  }

  void respond(const gchar* sender, const std::string& path, GVariant* results) {
    g_dbus_connection_emit_signal(bus_, sender, path.c_str(), core::desktop_portal::kRequestInterface, "Response",
                                  g_variant_new("(u@a{sv})", 0u, results), nullptr);
  }

  static GVariant* vardict(const char* key, GVariant* value) {
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE_VARDICT);
    if (key) g_variant_builder_add(&out, "{sv}", key, value);
    return g_variant_builder_end(&out);
  }

  static void method(GDBusConnection*, const gchar* sender, const gchar* path, const gchar*, const gchar* name,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeScreenCastPortal*>(data);
    const std::string_view called = name;
    std::string request;
    GVariant* answer = nullptr;
    if (called == "CreateSession") {
      GVariant* options = g_variant_get_child_value(parameters, 0);
      request = self->request_for(sender, options);
      std::string unique(sender + 1);
      for (char& c : unique)
        if (c == '.') c = '_';
      const std::string session = std::string(core::desktop_portal::kPath) + "/session/" + unique + "/fake";
      self->add_object(session, 2);
      {
        std::lock_guard lock(self->mutex_);
        self->session_ = session;
      }
      answer = vardict("session_handle", g_variant_new_string(session.c_str()));
      g_variant_unref(options);
    } else if (called == "SelectSources" || called == "Start") {
      GVariant* options = g_variant_get_child_value(parameters, called == "Start" ? 2 : 1);
      request = self->request_for(sender, options);
      if (called == "SelectSources") answer = vardict(nullptr, nullptr);
      g_variant_unref(options);
      std::lock_guard lock(self->mutex_);
      if (called == "Start") self->start_request_ = request;
    }
    {
      std::lock_guard lock(self->mutex_);
      self->calls_.push_back({std::string(name), path});
    }
    self->changed_.notify_all();
    if (request.empty()) return g_dbus_method_invocation_return_value(invocation, nullptr);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
    // Start stays pending: the person has not chosen yet.
    if (answer) self->respond(sender, request, answer);
  }

  static constexpr GDBusInterfaceVTable kVtable{method, nullptr, nullptr, {}};

  const std::string address_;
  std::thread thread_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  std::vector<guint> registrations_;  // only the fake's thread touches them

  std::mutex mutex_;  // guards calls_, session_, start_request_
  std::condition_variable changed_;
  std::vector<Call> calls_;
  std::string session_;
  std::string start_request_;
};

class PortalScreenCastAbandonTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (const char* before = std::getenv("DBUS_SESSION_BUS_ADDRESS")) saved_address_ = before;
    bus_daemon_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_daemon_);
  }
  static void TearDownTestSuite() {
    g_test_dbus_down(bus_daemon_);
    g_object_unref(bus_daemon_);
    if (saved_address_) ::setenv("DBUS_SESSION_BUS_ADDRESS", saved_address_->c_str(), 1);
    else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  static inline GTestDBus* bus_daemon_ = nullptr;
  static inline std::optional<std::string> saved_address_;
};

// A stop while Start waits on the person ends the start soon, failed, with
// the pending Request closed and then the portal's session: no 120 s wait for
// an answer that will not come, and no thread left behind.
TEST_F(PortalScreenCastAbandonTest, AStopWhileStartIsPendingClosesTheRequestAndTheSession) {
  FakeScreenCastPortal portal(g_test_dbus_get_bus_address(bus_daemon_));
  recording::StreamConfiguration configuration;
  configuration.source_rect = {0, 0, 320, 200};
  configuration.scale_factor = 1;
  auto stream = std::make_unique<PortalScreenStream>(recording::DisplayContentFilter{"DP-1", {}}, configuration,
                                                     nullptr, nullptr, nullptr, MonitorLayout{});
  std::promise<protocol::NativeResult<void>> started;
  stream->start([&](protocol::NativeResult<void> outcome) { started.set_value(std::move(outcome)); });
  ASSERT_TRUE(portal.wait_for("Start"));

  std::promise<protocol::NativeResult<void>> stopped;
  stream->stop([&](protocol::NativeResult<void> outcome) { stopped.set_value(std::move(outcome)); });
  // Far below the portal's own limit of two minutes; only a hang misses it.
  auto start_outcome = started.get_future();
  ASSERT_EQ(start_outcome.wait_for(20s), std::future_status::ready) << "the start still waits on the portal";
  EXPECT_FALSE(start_outcome.get().has_value());
  auto stop_outcome = stopped.get_future();
  ASSERT_EQ(stop_outcome.wait_for(20s), std::future_status::ready);
  EXPECT_TRUE(stop_outcome.get().has_value());
  stream.reset();

  // Neither Close is waited for: a portal whose dialog blocks it answers late.
  ASSERT_TRUE(portal.wait_for("Close", 2));
  std::vector<Call> closes;
  for (const Call& call : portal.calls())
    if (call.method == "Close") closes.push_back(call);
  EXPECT_EQ(closes, (std::vector<Call>{{"Close", portal.start_request()}, {"Close", portal.session()}}))
      << "the pending Start's request first, then the session, each once";
}

}  // namespace
}  // namespace velmora::native::linux_platform
