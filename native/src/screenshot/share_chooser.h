#pragma once
// The platform's list of applications that open a file, shown as a menu.
// Used on the main thread only.

#include <cstddef>
#include <string>
#include <vector>

namespace velmora::native::screenshot {

struct ShareChoice {
  enum class Outcome { dismissed, chosen, notShown };
  Outcome outcome = Outcome::dismissed;
  std::size_t application = 0;  // with `chosen`: the index into the loaded list
};

class ShareChooser {
 public:
  virtual ~ShareChooser() = default;
  // The display names of the applications recommended for the file's type,
  // in the platform's order. The chooser keeps the list for the calls below.
  virtual std::vector<std::string> load_applications(const std::string& path) = 0;
  // Shows the menu titled `title` at the pointer and waits, without any time
  // limit, until the user picks an application or dismisses it; notShown
  // when the menu could not take the pointer and keyboard.
  virtual ShareChoice choose(const std::string& title) = 0;
  // Starts the chosen application with the file; whether it started.
  virtual bool launch(std::size_t application, const std::string& path) = 0;
};

}  // namespace velmora::native::screenshot
