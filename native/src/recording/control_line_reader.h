#pragma once
// Reads the recorder's control lines from standard input, one at a time, and
// ends early once the session's stop delegate is signalled. The pending bytes
// of a line are bounded: a peer that writes without line feeds cannot make
// the helper hold more than one line's limit.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>

namespace velmora::native::recording {

enum class ControlReadError {
  lineTooLarge,  // more than kMaxControlLineBytes before a line feed
  readFailed,    // the input could not be read
};

class ControlLineReader {
 public:
  // Neither descriptor is owned; `wake_fd` becomes readable to end the input.
  ControlLineReader(int input_fd, int wake_fd) : input_fd_(input_fd), wake_fd_(wake_fd) {}

  // The next line without its line feed; none at the end of the input or once
  // woken. A last line without a line feed is delivered. Blocking.
  std::expected<std::optional<std::string>, ControlReadError> next() { return next_or_woken(-1); }
  // As next(), also ending early, with none, once `also_wake_fd` (not owned;
  // -1 for none) is readable; a line already read is delivered first.
  std::expected<std::optional<std::string>, ControlReadError> next_or_woken(int also_wake_fd);
  // Puts `line` back in front, to be the next line delivered.
  void unread(const std::string& line) { pending_.insert(0, line + '\n'); }

 private:
  std::optional<std::string> take_line();

  const int input_fd_;
  const int wake_fd_;
  std::string pending_;
  bool input_ended_ = false;
};

}  // namespace velmora::native::recording
