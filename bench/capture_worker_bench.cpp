// A warm capture worker's `list` round trip: request written, reply line read
// and decoded into the capture context. Target: at most 10 ms median.
//
// Uses the velmora-native beside this binary's build (or VELMORA_BENCH_HELPER).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <future>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/strand.hpp>
#include <asio/use_future.hpp>

#include "platform/linux/capture_provider.h"

namespace {

using velmora::platform::linux::LinuxCaptureProvider;

std::string helper_path() {
  if (const char* env = std::getenv("VELMORA_BENCH_HELPER")) return env;
  return velmora::platform::linux::default_helper_path().parent_path().parent_path() / "bin" / "velmora-native";
}

void BM_WarmWorkerListRoundTrip(benchmark::State& state) {
  asio::io_context io;
  auto work = asio::make_work_guard(io);
  std::thread runner([&] { io.run(); });
  auto provider = LinuxCaptureProvider::create(io.get_executor(), helper_path(),
                                               velmora::platform::linux::make_device_node_probe());
  auto list = [&] {
    return asio::co_spawn(asio::make_strand(io), provider->capture_context(), asio::use_future).get();
  };
  auto warm = list();  // starts the worker; not measured
  if (!warm) {
    state.SkipWithError("the helper's capture worker did not answer a listing");
  } else {
    for (auto _ : state) benchmark::DoNotOptimize(list());
  }
  provider.reset();
  work.reset();
  io.stop();
  runner.join();
}
BENCHMARK(BM_WarmWorkerListRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
