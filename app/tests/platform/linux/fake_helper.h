#pragma once
// Small sh scripts standing in for velmora-native, and a way to run one
// coroutine to its end.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/strand.hpp>
#include <asio/use_future.hpp>

namespace velmora::platform::linux::testing {

// A private folder for one test's scripts and marker files.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-fake-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

  // Writes an executable sh script and returns its path.
  std::string script(const std::string& name, const std::string& body) const {
    auto file = path_ / name;
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    ::chmod(file.c_str(), 0755);
    return file.string();
  }

 private:
  std::filesystem::path path_;
};

// Runs `task` on a strand of a private io_context until it completes. Work it
// leaves behind (an idle-retirement timer, say) stays queued.
template <class T>
T run_to_end(asio::io_context& io, asio::awaitable<T> task) {
  auto future = asio::co_spawn(asio::make_strand(io), std::move(task), asio::use_future);
  while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    io.restart();
    io.run_one_for(std::chrono::milliseconds(20));
  }
  return future.get();
}

inline bool process_exists(pid_t pid) { return pid > 0 && ::kill(pid, 0) == 0; }

inline pid_t read_pid(const std::filesystem::path& file) {
  std::ifstream in(file);
  pid_t pid = 0;
  in >> pid;
  return pid;
}

}  // namespace velmora::platform::linux::testing
