// Installing an update of a 50 MiB archive from a local HTTPS server: our
// updater's download, minisign verification, unpacking and swap, against the
// same work done by `curl -o`, `minisign -V` and `tar xzf` in the same run.
// Target: the updater at most 1.5 times the tools' time.

#include <benchmark/benchmark.h>
#include <signal.h>

#include <unistd.h>

#include <cstdio>

#include "bench_support.h"
#include "core/base64.h"
#include "lifecycle/updater/updater.h"

#ifndef VELMORA_SOURCE_DIR
// Without a definition from the build, the fixture scripts are looked for relative to the working
// directory.
#define VELMORA_SOURCE_DIR "."
#endif

namespace {

using namespace velmora;
namespace fs = std::filesystem;

// What both benchmarks share: a signed archive, its keys and certificates, and a running HTTPS
// server. The scratch folder outlives the server, since the destructor body stops the server
// before members are destroyed.
struct Published {
  bench::Scratch scratch;
  int port = 0;
  int server_pid = 0;
  FILE* server = nullptr;
  lifecycle::updater::Release release;
  lifecycle::updater::MinisignPublicKey key;
  bool ready = false;

  // Each step needs files from the ones before it, so the chain stops at the first failure and
  // leaves ready false. The benchmarks check ready before they use anything else here.
  Published() {
    const std::string scripts = std::string(VELMORA_SOURCE_DIR) + "/tests/fixtures/updates/";
    const auto f = [this](const char* name) { return scratch.file(name); };
    fs::create_directories(f("served"));
    // The clients connect by IP address, and certificate checks match an address against the
    // subjectAltName, not the common name.
    bench::write_file(f("san.ext"), "subjectAltName=IP:127.0.0.1\n");
    ready = bench::run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                        "-days", "2", "-subj", "/CN=bench-ca", "-keyout", f("ca.key"), "-out", f("ca.crt")}) &&
            bench::run({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj",
                        "/CN=127.0.0.1", "-keyout", f("server.key"), "-out", f("server.csr")}) &&
            bench::run({"openssl", "x509", "-req", "-days", "2", "-in", f("server.csr"), "-CA", f("ca.crt"), "-CAkey",
                        f("ca.key"), "-CAcreateserial", "-extfile", f("san.ext"), "-out", f("server.crt")}) &&
            bench::run({"minisign", "-G", "-W", "-f", "-p", f("key.pub"), "-s", f("key.sec")}) &&
            bench::run({"python3", scripts + "make_archive.py", f("served/update.tar.gz"), "large"}) &&
            bench::run({"minisign", "-S", "-s", f("key.sec"), "-m", f("served/update.tar.gz"), "-x", f("update.minisig"),
                        "-t", "version:1.3.20"});
    if (!ready) return;
    server = ::popen(("python3 '" + scripts + "https_server.py' '" + f("served") + "' '" + f("server.crt") + "' '" +
                      f("server.key") + "'")
                         .c_str(),
                     "r");
    // The server prints its port and its process id, and fscanf blocks until both have arrived, so
    // the port is known before url() is used. The id is kept because popen starts the command
    // through a shell and returns only a stream.
    ready = server != nullptr && std::fscanf(server, "%d %d", &port, &server_pid) == 2;
    // The setting form of the key is Base64 over the whole key.pub file, not just its key line.
    auto decoded = lifecycle::updater::decode_public_key_setting(core::base64::encode(bench::read_file(f("key.pub"))));
    ready = ready && decoded.has_value();
    if (!ready) return;
    key = *decoded;
    // Built last because url() needs the port. The version repeats the one signed into the trusted
    // comment, and the size is taken from the archive itself.
    release = {"1.3.20", std::nullopt, url(), fs::file_size(f("served/update.tar.gz")),
               bench::read_file(f("update.minisig"))};
  }
  ~Published() {
    // pclose waits for the command to end, so the server has to be killed first or the exit would
    // hang.
    if (server_pid > 0) ::kill(server_pid, SIGKILL);
    if (server != nullptr) ::pclose(server);
  }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port) + "/update.tar.gz"; }
};

// Built on first use, which is ahead of the timing loop in either benchmark, so key and archive
// making is not timed.
Published& published() {
  static Published p;
  return p;
}

// Root installs no update: run as root, the updater acts as this ordinary
// user, who owns the install folders, while the timed work runs.
constexpr uid_t kInstallingUser = 65534;

// The order matters: only effective root may pick any group, so root is regained first, then the
// group is set, and the user is dropped last. Only effective ids change, which is what lets
// become(0) return afterwards.
void become(uid_t user) {
  if (::seteuid(0) != 0 || ::setegid(user) != 0 || ::seteuid(user) != 0) std::perror("seteuid");
}

// Folders the installing user must reach: the scratch folders are 0700.
void open_to_installing_user(const fs::path& folder) {
  if (::geteuid() != 0) return;
  fs::permissions(folder, fs::perms(0755));
}

// A fresh install root with two stand-in programs and the install marker,
// owned by whoever installs.
fs::path fresh_root(const bench::Scratch& scratch, int run) {
  // The number keeps the runs apart, so each one replaces the "old" programs and never the result
  // of an earlier run.
  fs::path folder = scratch.path() / ("install-" + std::to_string(run));
  fs::path root = folder / "velmora";
  fs::create_directories(root);
  bench::write_file((root / "velmora").string(), "old\n");
  bench::write_file((root / "velmora-native").string(), "old\n");
  bench::write_file((root / ".velmora-install").string(), "");
  // Modes are set outright so that the umask of whoever runs the benchmark does not change them.
  fs::permissions(root / ".velmora-install", fs::perms(0644));
  fs::permissions(root, fs::perms(0755));
  if (::geteuid() == 0) {
    // The outer folder changes hands too, because the updater's cache folder is placed there,
    // beside the root.
    for (const fs::path& p : {folder, root, root / "velmora", root / "velmora-native", root / ".velmora-install"})
      if (::chown(p.c_str(), kInstallingUser, kInstallingUser) != 0) std::perror("chown");
  }
  return root;
}

void BM_UpdaterInstall(benchmark::State& state) {
  Published& p = published();
  if (!p.ready) return state.SkipWithError("the local update server could not be prepared");
  bench::Scratch scratch;
  open_to_installing_user(scratch.path());
  open_to_installing_user(p.scratch.path());
  // Read once, before any switch: inside the loop geteuid() can name the installing user instead.
  const bool as_root = ::geteuid() == 0;
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::path root = fresh_root(scratch, run);
    lifecycle::updater::Updater updater({"https://127.0.0.1/latest.json", p.key, "1.3.19",
                                     root.parent_path() / "cache", root, p.scratch.path() / "ca.crt"});
    ++run;
    if (as_root) become(kInstallingUser);
    state.ResumeTiming();
    const bool installed = updater.download_and_install(p.release, {}).has_value();
    state.PauseTiming();
    // Root comes back before the result is checked, so a failure does not leave the process as the
    // other user, and the next fresh_root() can change owners again.
    if (as_root) become(0);
    state.ResumeTiming();
    if (!installed) return state.SkipWithError("the installation failed");
  }
}
BENCHMARK(BM_UpdaterInstall)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same archive, certificate and signature as the updater gets, and as many iterations. Only
// the tools are timed, including the start of each process.
void BM_ToolsBaseline(benchmark::State& state) {
  Published& p = published();
  if (!p.ready) return state.SkipWithError("the local update server could not be prepared");
  bench::Scratch scratch;
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The increment happens here, so the first pass uses install-0 and update-1.tar.gz; both still
    // differ in every pass.
    fs::path root = fresh_root(scratch, run++);
    const std::string archive = scratch.file("update-" + std::to_string(run) + ".tar.gz");
    const std::string signature = p.scratch.file("update.minisig");
    state.ResumeTiming();
    // The && chain keeps the order an installer needs: nothing is unpacked unless the signature of
    // the downloaded file has verified.
    bool ok = bench::run({"curl", "-s", "--cacert", p.scratch.file("ca.crt"), "-o", archive, p.url()}) &&
              bench::run({"minisign", "-V", "-q", "-p", p.scratch.file("key.pub"), "-m", archive, "-x", signature}) &&
              bench::run({"tar", "xzf", archive, "-C", root.string()});
    if (!ok) return state.SkipWithError("a tool failed");
  }
}
BENCHMARK(BM_ToolsBaseline)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
