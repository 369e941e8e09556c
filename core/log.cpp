#include "core/log.h"

#include <unistd.h>

#include <mutex>

namespace velmora::core::log {
namespace {
std::mutex g_mutex;
std::string& program_name() {
  static std::string name = "velmora";
  return name;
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

void line(std::string_view event, std::initializer_list<Field> fields) {
  std::string text = format(event, fields);
  std::lock_guard lock(g_mutex);
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n <= 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace velmora::core::log
