/*
 * Builds diagnostic lines and writes them to standard error, with an optional cap on the total. A
 * line is formatted first, then one lock covers both the cap check and the write, so that lines of
 * different threads do not mix and the count matches what went out. Formatting reads the program
 * name without that lock, so the name has to be set before other threads log.
 */
#include "core/log.h"
#include "core/log_limit.h"

#include <unistd.h>

#include <mutex>
#include <optional>

namespace velmora::core::log {
namespace {
std::mutex g_mutex;  // guards the program name, the limit and what was written under it
std::optional<std::size_t> g_limit;
std::size_t g_written = 0;
bool g_limit_announced = false;

// Built on first use, so a line logged while other globals are still being constructed finds the
// name ready.
std::string& program_name() {
  static std::string name = "velmora";
  return name;
}

void write_all(const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, p, left);
    // A short write goes on from where it stopped; an error drops the rest of the text silently.
    if (n <= 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}
}  // namespace

void set_program(std::string_view program) {
  std::lock_guard lock(g_mutex);
  program_name() = std::string(program);
}

const std::string& program() { return program_name(); }

std::string format(std::string_view event, std::initializer_list<Field> fields) {
  std::string out = program_name();
  out += ' ';
  out += event;
  for (const auto& [key, value] : fields) {
    out += ' ';
    out += key;
    out += '=';
    // Empty values are quoted too, so they show as key="" rather than a bare key=.
    const bool quote = value.empty() || value.find_first_of(" \t\"=") != std::string::npos;
    if (!quote) {
      out += value;
      continue;
    }
    out += '"';
    for (char c : value) {
      if (c == '"' || c == '\\') out += '\\';
      if (c == '\n' || c == '\r') c = ' ';
      out += c;
    }
    out += '"';
  }
  out += '\n';
  return out;
}

void limit_output(std::size_t bytes) {
  std::lock_guard lock(g_mutex);
  g_limit = bytes;
  g_written = 0;
  g_limit_announced = false;
}

void line(std::string_view event, std::initializer_list<Field> fields) {
  std::string text = format(event, fields);
  std::lock_guard lock(g_mutex);
  // A failure ends the work it reports, so such lines are few: they always go
  // out, for the reader may act on them.
  if (g_limit && !event.ends_with("-failed")) {
    const std::string notice = program_name() + " log-limit\n";
    // Room for the notice is held back: with a cap of 100 and the 18-byte "velmora log-limit"
    // line, ordinary lines may fill 82 bytes. A shorter line may still fit after a longer one was
    // dropped.
    if (g_written + text.size() + notice.size() > *g_limit) {
      if (!g_limit_announced && g_written + notice.size() <= *g_limit) {
        write_all(notice);
        g_written += notice.size();
      }
      // Set even when the cap is too small for the notice itself, which is then never written.
      g_limit_announced = true;
      return;
    }
    g_written += text.size();
  }
  write_all(text);
}

}  // namespace velmora::core::log
