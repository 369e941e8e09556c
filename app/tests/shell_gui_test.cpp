// The shell with real windows under Xvfb: commands, channels, events, the
// local-file scheme and the access list, seen from inside a page.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/first_frame_hold.h"
#include "shell/main_loop_watchdog.h"
#include "shell/main_thread.h"
#include "shell/percent_encoding.h"
#include "shell_gui_support.h"

namespace velmora::shell {
namespace {

using core::json::Json;
using testing::ShellHarness;
using testing::VirtualDisplay;

VirtualDisplay& display() { return testing::shared_display(); }

std::string page(const std::string& script) {
  return "<!doctype html><html><body><button id=b>b</button><script>\n"
         "const ipc = window.__VELMORA_IPC__;\n"
         "const report = (name, value) => ipc.invoke('test_report', { name, value });\n"
         "const outcome = (p) => p.then((value) => ({ ok: true, value }),\n"
         "  (error) => ({ ok: false, type: typeof error, isError: error instanceof Error, error }));\n" +
         script + "\n</script></body></html>";
}

TEST(ShellGui, CommandsAnswerOnceWithTheRawValueOrError) {
  ASSERT_TRUE(display().ok());
  std::vector<std::string> labels_seen;
  ShellHarness shell(
      {{"/commands.html", page(R"JS(
        (async () => {
          const results = {};
          for (const name of ['no_such_cmd', 'Begin_capture', 'begin-capture', 'begin_capture ']) {
            results[name] = await outcome(ipc.invoke(name, {}));
          }
          results.failing = await outcome(ipc.invoke('failing', {}));
          results.echo = await outcome(ipc.invoke('echo', { windowLabel: 'settings', n: [1, 2] }));
          results.dropped = await outcome(ipc.invoke('dropped', {}));
          results.twice = await outcome(ipc.invoke('twice', {}));
          const messages = [];
          const id = ipc.registerChannel((m) => messages.push(m));
          const answer = await outcome(ipc.invoke('progress', { onProgress: { __velmoraChannel: id } }));
          results.channel = { messages, answer, seenBeforeAnswer: messages.length };
          report('done', results);
        })();
      )JS")}},
      [&](bridge::CommandRequest request) {
        labels_seen.push_back(request.window_label);
        if (request.name == "failing") {
          request.respond({false, Json{{"code", "outputFailed"}, {"message", "It failed."}, {"recoverable", false}}});
        } else if (request.name == "dropped") {
          // Released without an answer: the page must still hear back.
        } else if (request.name == "twice") {
          request.respond({true, 1});
          request.respond({true, 2});
        } else if (request.name == "echo") {
          request.respond({true, Json{{"label", request.window_label}, {"args", request.args}}});
        } else if (request.name == "progress") {
          bridge::ChannelSender send = request.channel(request.args["onProgress"]);
          ASSERT_TRUE(send);
          // Sent from pool threads, answered from another: order must still hold.
          std::thread([send, respond = request.respond] {
            for (int i = 0; i < 4; ++i) send(Json{{"step", i}});
            respond({true, "finished"});
          }).detach();
        } else {
          request.respond({false, "Command " + request.name + " not found"});
        }
      });
  shell.open("history", "/commands.html");
  auto done = shell.wait_for("done");
  ASSERT_EQ(done.size(), 1u);
  const Json& r = done[0].value;
  for (const char* name : {"no_such_cmd", "Begin_capture", "begin-capture", "begin_capture "}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(r[name], (Json{{"ok", false}, {"type", "string"}, {"isError", false},
                             {"error", std::string("Command ") + name + " not found"}}));
  }
  EXPECT_EQ(r["failing"]["error"], (Json{{"code", "outputFailed"}, {"message", "It failed."}, {"recoverable", false}}));
  EXPECT_EQ(r["failing"]["isError"], false);
  EXPECT_EQ(r["dropped"]["error"], "Command dropped was dropped without an answer");
  EXPECT_EQ(r["twice"], (Json{{"ok", true}, {"value", 1}}));
  // The label comes from the web view that sent the message, not from its body.
  EXPECT_EQ(r["echo"]["value"]["label"], "history");
  EXPECT_EQ(r["echo"]["value"]["args"], (Json{{"windowLabel", "settings"}, {"n", {1, 2}}}));
  EXPECT_EQ(r["channel"]["messages"], Json::parse(R"([{"step":0},{"step":1},{"step":2},{"step":3}])"));
  EXPECT_EQ(r["channel"]["seenBeforeAnswer"], 4);
  EXPECT_EQ(r["channel"]["answer"], (Json{{"ok", true}, {"value", "finished"}}));
  for (const std::string& label : labels_seen) EXPECT_EQ(label, "history");
}

// WebKit gives up the JavaScript context it reads script messages with once
// pages fall quiet for a while: an answer given after such a quiet must still
// reach the page whole, and an answer to a page that has since been replaced
// must not resolve the new page's call of the same number.
TEST(ShellGui, AnswersArriveAfterALongQuietAndOnlyForTheirOwnCall) {
  ASSERT_TRUE(display().ok());
  std::thread late;
  std::vector<bridge::Responder> held;
  ShellHarness shell(
      {{"/quiet.html", page(R"JS(
          (async () => {
            const slow = await outcome(ipc.invoke('quiet', {}));
            const echoes = [];
            for (let i = 0; i < 40; i += 1) echoes.push((await ipc.invoke('echo', { i, text: 'x'.repeat(i * 50) })).i);
            report('quiet', { slow, echoes: echoes.length });
          })();
        )JS")},
       {"/reload.html", page(R"JS(
          (async () => {
            if (location.search !== '?again') {
              ipc.invoke('held', {});
              await ipc.invoke('echo', {});
              location.replace('/reload.html?again');
              return;
            }
            report('reloaded', await outcome(ipc.invoke('held', {})));
          })();
        )JS")}},
      [&](bridge::CommandRequest request) {
        if (request.name == "quiet") {
          // Longer than WebKit keeps a quiet context; no other message meanwhile.
          late = std::thread([respond = request.respond] {
            std::this_thread::sleep_for(std::chrono::seconds(15));
            respond({true, Json{{"text", std::string(20000, 'q')}}});
          });
        } else if (request.name == "held") {
          held.push_back(request.respond);
          // The first page's call is answered only once the second page has asked.
          if (held.size() == 2) {
            held[0]({true, "old"});
            held[1]({true, "new"});
          }
        } else if (request.name == "echo") {
          request.respond({true, request.args});
        }
      });
  shell.open("quiet", "/quiet.html");
  shell.open("reload", "/reload.html");
  auto reloaded = shell.wait_for("reloaded");
  EXPECT_EQ(reloaded[0].value, (Json{{"ok", true}, {"value", "new"}}));
  auto quiet = shell.wait_for("quiet");
  late.join();
  EXPECT_EQ(quiet[0].value["slow"], (Json{{"ok", true}, {"value", Json{{"text", std::string(20000, 'q')}}}}));
  EXPECT_EQ(quiet[0].value["echoes"], 40);
}

TEST(ShellGui, EventsReachListeningWindowsUntilTheyUnlisten) {
  ASSERT_TRUE(display().ok());
  AccessList access({{"plugin:event|listen", {"one", "two", "border"}},
                     {"plugin:event|unlisten", {"one", "two", "border"}}});
  const std::string listener = page(R"JS(
    (async () => {
      const got = [];
      const id = await ipc.listen('test-event', (e) => {
        got.push(e.payload);
        if (e.payload.n === 1) ipc.unlisten('test-event', id).then(() => report('unlistened', null));
      });
      await ipc.listen('test-finished', () => report('got', got));
      report('listening', null);
    })();
  )JS");
  ShellHarness shell({{"/listener.html", listener},
                      {"/refused.html", page(R"JS(
                         outcome(ipc.listen('test-event', () => report('leak', null)))
                           .then((r) => report('refused', r));
                       )JS")}},
                     {}, access);
  shell.open("one", "/listener.html");
  shell.open("two", "/listener.html");
  shell.open("recording-border", "/refused.html");
  shell.wait_for("listening", 2);
  auto refused = shell.wait_for("refused");
  EXPECT_EQ(refused[0].value["error"], "Command plugin:event|listen not allowed by ACL");

  std::thread([&app = shell.app()] { app.emit("test-event", Json{{"n", 1}}); }).join();
  shell.wait_for("unlistened", 2);
  shell.app().emit("test-event", Json{{"n", 2}});
  shell.app().emit("test-finished", nullptr);
  auto got = shell.wait_for("got", 2);
  for (const auto& report : got) {
    SCOPED_TRACE(report.window);
    EXPECT_EQ(report.value, Json::parse(R"([{"n":1}])"));
  }
  EXPECT_TRUE(shell.reports("leak").empty());
}

TEST(ShellGui, AssetSchemeServesOnlyFilesUnderItsFolders) {
  ASSERT_TRUE(display().ok());
  ShellHarness shell({{"/assets.html", page(R"JS(
    (async () => {
      const read = async (path, headers) => {
        try {
          const response = await fetch('asset://localhost/' + encodeURIComponent(path), { headers });
          const body = await response.arrayBuffer();
          return { status: response.status, length: body.byteLength,
                   range: response.headers.get('Content-Range'),
                   type: response.headers.get('Content-Type'),
                   text: new TextDecoder().decode(body.slice(0, 16)) };
        } catch (e) {
          return { failed: String(e) };
        }
      };
      const paths = await ipc.invoke('paths', {});
      const results = {};
      for (const [name, path] of Object.entries(paths)) results[name] = await read(path);
      results.range = await read(paths.served, { Range: 'bytes=0-99' });
      results.tail = await read(paths.served, { Range: 'bytes=990-' });
      const image = new Image();
      image.crossOrigin = 'anonymous';
      image.src = 'asset://localhost/' + encodeURIComponent(paths.image);
      await image.decode().catch(() => {});
      const canvas = document.createElement('canvas');
      canvas.width = 1; canvas.height = 1;
      const ctx = canvas.getContext('2d');
      ctx.drawImage(image, 0, 0);
      try { results.pixel = Array.from(ctx.getImageData(0, 0, 1, 1).data); }
      catch (e) { results.pixel = String(e); }
      report('done', results);
    })();
  )JS")}},
                     [&](bridge::CommandRequest request) {
                       const auto& folders = shell.app().folders();
                       std::string cache = folders.cache;
                       request.respond({true, Json{{"served", cache + "/media/clip.mp4"},
                                                   {"dotdot", cache + "/media/../media/clip.mp4"},
                                                   {"link", cache + "/link.mp4"},
                                                   {"home", shell.home().string() + "/private.txt"},
                                                   {"missing", folders.data + "/missing.png"},
                                                   {"image", folders.data + "/red.png"}}});
                     });
  const auto& folders = shell.app().folders();
  std::filesystem::create_directories(folders.cache + "/media");
  {
    std::ofstream clip(folders.cache + "/media/clip.mp4", std::ios::binary);
    for (int i = 0; i < 1000; ++i) clip.put(static_cast<char>('a' + i % 26));
  }
  std::ofstream(shell.home() / "private.txt") << "private";
  std::filesystem::create_symlink(folders.cache + "/media/clip.mp4", folders.cache + "/link.mp4");
  {
    // A 1x1 opaque red PNG.
    static const unsigned char png[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
        0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xde, 0x00,
        0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x08, 0xd7, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x00, 0x03, 0x01,
        0x01, 0x00, 0x18, 0xdd, 0x8d, 0xb0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60,
        0x82};
    std::ofstream(folders.data + "/red.png", std::ios::binary).write(reinterpret_cast<const char*>(png), sizeof png);
  }
  shell.open("history", "/assets.html");
  auto done = shell.wait_for("done");
  ASSERT_EQ(done.size(), 1u);
  const Json& r = done[0].value;
  EXPECT_EQ(r["served"]["status"], 200) << r.dump();
  EXPECT_EQ(r["served"]["length"], 1000);
  EXPECT_EQ(r["served"]["type"], "video/mp4");
  EXPECT_EQ(r["range"]["status"], 206) << r.dump();
  EXPECT_EQ(r["range"]["length"], 100);
  EXPECT_EQ(r["range"]["range"], "bytes 0-99/1000");
  EXPECT_EQ(r["tail"]["range"], "bytes 990-999/1000");
  EXPECT_EQ(r["tail"]["text"], "cdefghijkl");
  for (const char* refused : {"dotdot", "link", "home"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(r[refused]["status"], 403) << r.dump();
  }
  EXPECT_EQ(r["missing"]["status"], 404);
  EXPECT_EQ(r["pixel"], Json::parse("[255,0,0,255]")) << r.dump();
}

TEST(ShellGui, ShellOperationsFollowTheAccessList) {
  ASSERT_TRUE(display().ok());
  AccessList access({{"plugin:window|hide", {"coordinator"}}, {"plugin:window|is_visible", {"coordinator", "pin-*"}},
                     {"plugin:window|close", {"pin-*"}}});
  ShellHarness shell({{"/ops.html", page(R"JS(
    (async () => {
      const results = {};
      for (const op of ['window|hide', 'window|close', 'window|is_visible', 'dialog|open', 'nothing|here']) {
        results[op] = await outcome(ipc.invoke('plugin:' + op, {}));
      }
      results.navigated = await new Promise((resolve) => {
        location.href = 'https://example.invalid/';
        setTimeout(() => resolve(location.href), 500);
      });
      report('done', results);
    })();
  )JS")}},
                     {}, access);
  bool closed = false;
  shell.app().add_destroy_hook([&](const std::string& label) { closed = closed || label == "pin-1"; });
  shell.open("coordinator", "/ops.html");
  auto done = shell.wait_for("done");
  const Json& r = done[0].value;
  EXPECT_EQ(r["window|hide"], (Json{{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(r["window|is_visible"], (Json{{"ok", true}, {"value", false}}));
  EXPECT_EQ(r["window|close"]["error"], "Command plugin:window|close not allowed by ACL");
  EXPECT_EQ(r["dialog|open"]["error"], "Command plugin:dialog|open not allowed by ACL");
  EXPECT_EQ(r["nothing|here"]["error"], "Command plugin:nothing|here not allowed by ACL");
  EXPECT_EQ(r["navigated"], "velmora://localhost/ops.html");
  ASSERT_NE(shell.app().window("coordinator"), nullptr);
  EXPECT_FALSE(shell.app().window("coordinator")->is_visible());

}

TEST(ShellGui, ClosesThatTheApplicationRefusesKeepTheWindow) {
  ASSERT_TRUE(display().ok());
  AccessList access(std::vector<AccessGrant>{{"plugin:window|close", {"pin-*"}}});
  ShellHarness shell({{"/close.html", page(R"JS(
    report('closing', null).then(() => ipc.invoke('plugin:window|close', {}))
      .then(() => report('answered', null));
  )JS")}},
                     {}, access);
  std::vector<std::string> destroyed;
  std::vector<std::string> asked;
  shell.app().set_close_filter([&](const std::string& label) {
    asked.push_back(label);
    return label != "pin-kept";
  });
  shell.app().add_destroy_hook([&](const std::string& label) { destroyed.push_back(label); });
  shell.open("pin-kept", "/close.html");
  shell.open("pin-gone", "/close.html");
  shell.wait_for("answered", 1);
  shell.run_until([&] { return asked.size() == 2 && !destroyed.empty(); }, "both closes were decided");
  EXPECT_EQ(destroyed, std::vector<std::string>{"pin-gone"});
  EXPECT_EQ(shell.app().window("pin-gone"), nullptr);
  ASSERT_NE(shell.app().window("pin-kept"), nullptr);
  EXPECT_EQ(shell.app().window_labels(), std::vector<std::string>{"pin-kept"});
}

}  // namespace
}  // namespace velmora::shell

namespace velmora::shell {
namespace {

TEST(ShellGui, AppSchemeSendsThePolicyAndTheBootstrapRunsFirst) {
  ASSERT_TRUE(testing::shared_display().ok());
  // The page's own script is external: the policy refuses inline scripts.
  const std::string html =
      "<!doctype html><html><head><script>window.__VELMORA_IPC__.invoke('test_report', {name: 'inline'});"
      "</script><script src='/page.js'></script></head><body></body></html>";
  const std::string script = R"JS(
    window.__VELMORA_IPC__.invoke('test_report', { name: 'page', value: {
      bootstrap: window.__VELMORA_WINDOW_BOOTSTRAP__ ?? null,
      label: window.__VELMORA_IPC__.label,
    } }).then(() => fetch('/missing.js')).then((r) => window.__VELMORA_IPC__.invoke('test_report', {
      name: 'missing', value: r.status }));
  )JS";
  ShellHarness shell({{"/index.html", html}, {"/page.js", script}}, {}, {}, "default-src 'self'");
  shell.open("settings", "/index.html",
             R"(window.__VELMORA_WINDOW_BOOTSTRAP__ = {"language":"system","schemaVersion":1,"theme":"dark","token":"t"};)");
  auto page = shell.wait_for("page");
  EXPECT_EQ(page[0].value["bootstrap"],
            Json::parse(R"({"language":"system","schemaVersion":1,"theme":"dark","token":"t"})"));
  EXPECT_EQ(page[0].value["label"], "settings");
  EXPECT_EQ(shell.wait_for("missing")[0].value, 404);
  EXPECT_TRUE(shell.reports("inline").empty());
}

}  // namespace
}  // namespace velmora::shell

namespace velmora::shell {
namespace {

TEST(ShellGui, WindowGeometryAndTheMonitorUnderThePointer) {
  ASSERT_TRUE(testing::shared_display().ok());
  ShellHarness shell(std::map<std::string, std::string>{{"/index.html", "<!doctype html><p>geometry</p>"}});
  WebWindow* window = shell.open("settings", "/index.html");
  ASSERT_NE(window, nullptr);
  window->set_title("Settings");
  window->set_min_size({300, 200});
  window->set_size({640, 480});
  window->move_to({100, 120});
  window->set_always_on_top(true);
  shell.run_until([&] { return window->size().width == 640 && window->position().x == 100; }, "the window is placed");
  EXPECT_EQ(window->title(), "Settings");
  EXPECT_EQ(window->size().height, 480);
  EXPECT_EQ(window->position().y, 120);
  auto monitor = monitor_under_pointer();
  ASSERT_TRUE(monitor);
  EXPECT_EQ(monitor->width, 1280);
  EXPECT_EQ(monitor->height, 800);
  EXPECT_GT(monitor->work_width, 0);
  EXPECT_LE(monitor->work_width, monitor->width);
  window->hide();
  EXPECT_FALSE(window->is_visible());
}

}  // namespace
}  // namespace velmora::shell

namespace velmora::shell {
namespace {

TEST(ShellGui, OnlyWindowsTheApplicationAllowsGetTheMicrophone) {
  ASSERT_TRUE(display().ok());
  ShellHarness shell(std::map<std::string, std::string>{
      {"/index.html",
       page("window.tryMedia = () => outcome(navigator.mediaDevices.getUserMedia({ audio: true })\n"
            "  .then((stream) => { stream.getTracks().forEach((t) => t.stop()); return 'stream'; }))\n"
            "  .then((r) => report('media', r.ok ? 'stream' : String(r.error && r.error.name)));\n"
            "report('ready', null);")}});
  shell.app().set_media_filter([](const std::string& label) { return label == "capture-live"; });
  WebWindow* allowed = shell.open("capture-live", "/index.html");
  WebWindow* other = shell.open("settings", "/index.html");
  ASSERT_NE(allowed, nullptr);
  ASSERT_NE(other, nullptr);
  allowed->use_mock_capture_devices();
  other->use_mock_capture_devices();
  shell.wait_for("ready", 2);
  allowed->run_script("tryMedia()");
  other->run_script("tryMedia()");
  std::map<std::string, std::string> answers;
  for (const auto& report : shell.wait_for("media", 2)) answers[report.window] = report.value.get<std::string>();
  EXPECT_EQ(answers["capture-live"], "stream");
  EXPECT_EQ(answers["settings"], "NotAllowedError");
}

}  // namespace
}  // namespace velmora::shell

namespace velmora::shell {
namespace {

// A window shown after its page loaded is first drawn once the page has
// painted on being shown, so the draw never waits inside WebKit for a frame;
// a page that does not paint within the limit is drawn all the same.
TEST(ShellGui, ASlowPaintIsNamedByItsWindow) {
  ASSERT_TRUE(testing::shared_display().ok());
  ShellHarness shell(std::map<std::string, std::string>{{"/plain.html", page("report('loaded', 1);")}});
  std::vector<main_loop_watchdog::Stall> stalls;
  main_loop_watchdog::install(std::chrono::milliseconds(50),
                              [&](const main_loop_watchdog::Stall& stall) { stalls.push_back(stall); });
  WindowOptions options;
  options.label = "slow-painter";
  options.url = "velmora://localhost/plain.html";
  auto window = shell.app().create_window(options);
  ASSERT_TRUE(window);
  shell.wait_for("loaded", 1);
  // Its first draw takes 120 ms; a frame is painted by the frame clock, not
  // in answer to one GDK event.
  bool drawn = false;
  g_signal_connect((*window)->web_view(), "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer flag) -> gboolean {
                     if (!*static_cast<bool*>(flag)) std::this_thread::sleep_for(std::chrono::milliseconds(120));
                     *static_cast<bool*>(flag) = true;
                     return FALSE;
                   }),
                   &drawn);
  (*window)->show();
  auto named = [&] {
    return std::ranges::any_of(stalls, [](const auto& stall) { return stall.what.starts_with("paint:slow-painter="); });
  };
  shell.run_until([&] { return drawn && named(); }, "the slow paint is reported by its window");
  main_loop_watchdog::uninstall();
}

// A view is drawn with the last frame its web process sent, however long
// ago. WebKit's other renderer (forced with WEBKIT_DISABLE_DMABUF_RENDERER)
// lets that copy go 10 s after a draw outside the active window, and the next
// draw asks the web process for a frame and waits for it on the main thread,
// up to 500 ms, which a busy page never answers in time.
TEST(ShellGui, ADrawNeverWaitsForTheWebProcess) {
  ASSERT_TRUE(testing::shared_display().ok());
  // WebKit's default renderer, as users run it (the display forces the other).
  ::unsetenv("WEBKIT_DISABLE_DMABUF_RENDERER");
  ShellHarness shell(std::map<std::string, std::string>{
      {"/busy.html",
       page("window.busy = (ms) => { const end = performance.now() + ms; while (performance.now() < end) {} };\n"
            "report('loaded', 1);")}});
  std::vector<main_loop_watchdog::Stall> stalls;
  main_loop_watchdog::install(std::chrono::milliseconds(50),
                              [&](const main_loop_watchdog::Stall& stall) { stalls.push_back(stall); });
  WindowOptions options;
  options.label = "busy-page";
  options.url = "velmora://localhost/busy.html";
  auto window = shell.app().create_window(options);
  ASSERT_TRUE(window);
  shell.wait_for("loaded", 1);
  int draws = 0;
  g_signal_connect_after((*window)->web_view(), "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer count) -> gboolean {
                           ++*static_cast<int*>(count);
                           return FALSE;
                         }),
                         &draws);
  auto run_for = [&](int ms, const char* what) {
    bool passed = false;
    g_timeout_add(static_cast<guint>(ms), [](gpointer flag) {
      *static_cast<bool*>(flag) = true;
      return G_SOURCE_REMOVE;
    }, &passed);
    shell.run_until([&] { return passed; }, what);
  };
  (*window)->show();
  shell.run_until([&] { return draws > 0; }, "the window is drawn");
  // Another window has the focus, as a click-through border or a bar has.
  WindowOptions other_options;
  other_options.label = "focused";
  other_options.url = "velmora://localhost/busy.html";
  auto other = shell.app().create_window(other_options);
  ASSERT_TRUE(other);
  shell.wait_for("loaded", 2);
  (*other)->focus();
  shell.run_until([&] { return (*other)->is_focused() && !(*window)->is_focused(); }, "the other window has the focus");
  run_for(11000, "WebKit's time to let an unused copy go");
  const int before = draws;
  (*window)->run_script("busy(1500);");
  run_for(100, "the page gets busy");
  gdk_window_invalidate_rect(gtk_widget_get_window((*window)->widget()), nullptr, TRUE);
  shell.run_until([&] { return draws > before; }, "the window is drawn again");
  run_for(200, "the draw's dispatch is over");
  main_loop_watchdog::uninstall();
  for (const auto& stall : stalls) {
    if (stall.what.find("paint:busy-page=") == std::string::npos) continue;
    EXPECT_LT(stall.waited, std::chrono::milliseconds(400)) << stall.what;
  }
}

// A page lays itself out, and says it is ready to be shown, while its window
// is hidden: it must see the window's size by then, not learn it after the
// window is mapped (the DMA-BUF renderer shows the frames of the old layout,
// and a click lands where the page no longer is). Run with that renderer, as
// users run it: WebKit's other one keeps a hidden view's later sizes back
// until its first draw, which waits for them.
TEST(ShellGui, AHiddenWindowsPageIsLaidOutAtItsWindowsSize) {
  ASSERT_TRUE(testing::shared_display().ok());
  ::unsetenv("WEBKIT_DISABLE_DMABUF_RENDERER");
  ShellHarness shell(std::map<std::string, std::string>{
      {"/size.html", page("const size = () => report('size', innerWidth + 'x' + innerHeight);\n"
                          "addEventListener('resize', size);\n"
                          "size();")}});
  WindowOptions options;
  options.label = "hidden";
  options.url = "velmora://localhost/size.html";
  options.width = 520;
  options.height = 340;
  auto window = shell.app().create_window(options);
  ASSERT_TRUE(window);
  const auto last_size = [&] {
    const auto sizes = shell.reports("size");
    return sizes.empty() ? std::string() : sizes.back().value.get<std::string>();
  };
  shell.run_until([&] { return last_size() == "520x340"; }, "the page has its window's first size");
  // Fitted before it is shown, as an editor is.
  (*window)->set_size({980, 720});
  shell.run_until([&] { return last_size() == "980x720"; }, "the page has its window's new size");
  EXPECT_FALSE((*window)->is_visible());
}

TEST(ShellGui, AShownWindowIsFirstDrawnAfterItsPageHasPainted) {
  ASSERT_TRUE(testing::shared_display().ok());
  // Reports from a callback of the first frame it paints while shown, asked
  // for while hidden (a hidden page may still run them, seldom); `busy` keeps
  // its web process from painting at all for a while.
  ShellHarness shell(std::map<std::string, std::string>{
      {"/paint.html", page("window.busy = (ms) => { const end = performance.now() + ms; while (performance.now() < end) {} };\n"
                           "const frame = () => requestAnimationFrame(() => {\n"
                           "  if (document.visibilityState === 'visible') report('frame', location.hash); else frame();\n"
                           "});\n"
                           "frame();\n"
                           "report('loaded', location.hash);")}});
  struct Case {
    const char* label;
    int busy_ms;  // before it is shown
    bool drawn_after_frame;
    void (WebWindow::*reveal)();  // shows the hidden window
  };
  const Case cases[] = {{"painting", 0, true, &WebWindow::show},
                        {"stuck", 3000, false, &WebWindow::show},
                        {"focused", 0, true, &WebWindow::focus}};
  std::size_t loaded = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WindowOptions options;
    options.label = c.label;
    options.url = "velmora://localhost/paint.html";
    auto window = shell.app().create_window(options);
    ASSERT_TRUE(window);
    shell.wait_for("loaded", ++loaded);
    struct Seen {
      ShellHarness* shell;
      bool drawn = false;
      std::size_t frames = 0;  // frame reports in when first drawn
    } seen{&shell};
    const std::size_t frames_before = shell.reports("frame").size();
    gulong handler = g_signal_connect(
        (*window)->web_view(), "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer data) -> gboolean {
          auto* seen = static_cast<Seen*>(data);
          if (!seen->drawn) seen->frames = seen->shell->reports("frame").size();
          seen->drawn = true;
          return FALSE;
        }),
        &seen);
    if (c.busy_ms > 0) (*window)->run_script("busy(" + std::to_string(c.busy_ms) + ");");
    ((**window).*c.reveal)();
    shell.run_until([&] { return seen.drawn; }, "the window is drawn");
    g_signal_handler_disconnect((*window)->web_view(), handler);
    EXPECT_EQ(seen.frames > frames_before, c.drawn_after_frame);
  }
  // Destroyed while held: nothing is left to release.
  WindowOptions options;
  options.label = "gone";
  options.url = "velmora://localhost/paint.html";
  auto window = shell.app().create_window(options);
  ASSERT_TRUE(window);
  shell.wait_for("loaded", ++loaded);
  (*window)->show();
  (*window)->destroy();
  bool passed = false;
  g_timeout_add(static_cast<guint>(FirstFrameHold::kLimit.count()) + 200, [](gpointer flag) {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
  }, &passed);
  shell.run_until([&] { return passed; }, "the hold's limit passes");
}

}  // namespace
}  // namespace velmora::shell

namespace velmora::shell {
namespace {

// Work still queued when the main loop ends finishes in close(), while the
// caller's frame and what it lent the work (run() lends its Dock and its window
// presentation) still live; a task that asks the main thread first gets its
// answer there. Under ASan a task that ran after the frame is a
// stack-use-after-scope.
TEST(ShellGui, CloseFinishesTheQueuedWorkWhileTheCallersFrameLives) {
  ASSERT_TRUE(display().ok());
  ShellHarness shell(std::map<std::string, std::string>{{"/index.html", "<!doctype html><html><body></body></html>"}});
  Application& app = shell.app();
  {
    struct Lent {
      std::mutex mutex;
      int uses = 0;
    } lent;
    auto use = [&lent] {
      std::lock_guard lock(lent.mutex);
      ++lent.uses;
    };
    app.pools().spawn_blocking([use] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      use();
    });
    app.pools().spawn([use] {
      // Asked after the loop has ended: only close() turns it for the answer.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      auto asked = std::make_shared<std::promise<void>>();
      auto answer = asked->get_future();
      main_thread::post([asked] { asked->set_value(); });
      if (answer.wait_for(std::chrono::seconds(10)) == std::future_status::ready) use();
    });
    // From another thread, as a Quit reaches it: the loop's first turn ends it.
    std::thread([&app] { app.quit(0); }).join();
    EXPECT_EQ(app.run(), 0);
    app.close();
    EXPECT_EQ(lent.uses, 2);
  }
  // Nothing opens on an application that closed.
  WindowOptions late;
  late.label = "late";
  auto opened = app.create_window(late);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), ShellError::closed);
}

}  // namespace
}  // namespace velmora::shell
