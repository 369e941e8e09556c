#pragma once
// A private PulseAudio server for one test, with a null sink as its default
// output, when pulseaudio is installed. The test process and the helpers it
// starts reach it through PULSE_SERVER, set while the server lives.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora::native::testing {

class PulseServer {
 public:
  PulseServer();
  ~PulseServer();
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  bool running() const { return pid_ > 0; }
  // Runs pactl against this server; its standard output, or nothing on failure.
  std::optional<std::string> pactl(const std::vector<std::string>& arguments) const;
  // Plays a tone (1 kHz at `amplitude`, a file `seconds` long, repeated) with
  // paplay into the default sink until the server ends.
  bool play_tone(double amplitude, double seconds);
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::vector<pid_t> players_;
  std::string folder_;
  std::string address_;
};

}  // namespace velmora::native::testing
