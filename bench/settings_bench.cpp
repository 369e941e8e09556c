// Settings: save_app_settings end to end on one Xvfb display (validation, the
// seven default shortcuts ungrabbed and grabbed again through X11, both menus,
// the synced write of settings.json) at most 30 ms median; load_or_default of
// the default file at most 2 ms median.
//
// The save runs on a worker, as the bridge runs it, while this thread runs the
// GTK main loop that performs the key grabs. The menus are stand-ins that
// answer at once: the real ones plug into the same interfaces later.

#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "bench_support.h"
#include "lifecycle/shortcuts/system_shortcut_backend.h"
#include "settings/settings_commands.h"
#include "shell/global_shortcuts.h"
#include "shell/main_thread.h"

namespace {

using namespace velmora;

class SilentLoginItem final : public velmora::settings::LoginItemBackend {
 public:
  std::expected<void, lifecycle::LifecycleError> set_enabled(bool) override { return {}; }
};
class QuietTray final : public settings::TrayMenu {
 public:
  std::expected<void, velmora::settings::ShortcutError> update(const settings::AppSettings&) override { return {}; }
};
class QuietMenu final : public settings::ApplicationMenu {
 public:
  std::expected<void, settings::ApplicationMenuFailure> update(settings::Language) override { return {}; }
};
class NoWindows final : public settings::WindowEvents {
 public:
  void emit_to_all(std::string_view, const core::json::Json&) override {}
};

// Runs `work` on a worker and the main loop here until it is done.
template <class F>
auto on_worker(F&& work) {
  auto outcome = std::async(std::launch::async, std::forward<F>(work));
  while (outcome.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::yield();
  }
  return outcome.get();
}

void BM_SaveAppSettings(benchmark::State& state) {
  bench::Scratch folder;
  auto store = settings::SettingsStore::load_or_default(folder.path());
  if (!store) {
    state.SkipWithError("the settings store did not open");
    return;
  }
  auto facility = shell::make_global_shortcuts();
  lifecycle::shortcuts::SystemShortcutBackend backend(*facility, [](settings::ShortcutAction, shell::KeyState) {});
  velmora::settings::BackedShortcutRegistry registry(backend);
  SilentLoginItem login;
  QuietTray tray;
  QuietMenu menu;
  NoWindows windows;
  std::atomic<bool> ready{false};
  settings::SettingsContext context{**store, login, registry, tray, menu, windows, ready};
  if (!registry.replace_all(settings::AppSettings{})) {
    state.SkipWithError("the default shortcuts could not be grabbed");
    return;
  }
  // Alternating two documents makes every save change the file and the theme.
  settings::AppSettings documents[2];
  documents[1].theme = settings::Theme::dark;
  std::size_t turn = 0;
  for (auto _ : state) {
    auto saved = on_worker([&] { return settings::save_app_settings(context, documents[turn++ % 2]); });
    if (!saved) {
      state.SkipWithError(saved.error().message.c_str());
      break;
    }
  }
}
BENCHMARK(BM_SaveAppSettings)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadDefaultSettings(benchmark::State& state) {
  bench::Scratch folder;
  if (!settings::SettingsStore::load_or_default(folder.path())) {
    state.SkipWithError("the settings store did not open");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(settings::SettingsStore::load_or_default(folder.path()));
}
BENCHMARK(BM_LoadDefaultSettings)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!bench::start_xvfb("1920x1080x24") || !gtk_init_check(nullptr, nullptr)) {
    std::fputs("settings_bench: no X display\n", stderr);
    return 1;
  }
  shell::main_thread::adopt_current_thread();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
