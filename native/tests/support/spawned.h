#pragma once
// A program started on a test display, ended with the test.

#include <sys/types.h>

#include <string>
#include <vector>

namespace velmora::native::testing {

class Spawned {
 public:
  Spawned(std::vector<std::string> args, const std::string& display);
  ~Spawned();
  Spawned(const Spawned&) = delete;
  Spawned& operator=(const Spawned&) = delete;

  pid_t pid() const { return pid_; }
  // Its exit status, or -1 when it did not exit normally.
  int wait();
  void kill(int signal);

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// Runs a command on the display and returns its standard output.
std::string output_of(std::vector<std::string> args, const std::string& display);

// Waits until a window manager has announced itself on the display. Openbox
// drops the map requests that reach it while it is still starting, so a test
// window is started only once this holds.
bool wait_for_window_manager(const std::string& display);

}  // namespace velmora::native::testing
