#pragma once
// What a piece of code writes to standard error, for tests of log lines.

#include <unistd.h>

#include <cstdio>
#include <string>

namespace velmora::core {

// Runs `body` with standard error going to a file of its own; answers the file's text.
template <class F>
std::string standard_error_of(F body) {
  std::FILE* file = std::tmpfile();
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(::fileno(file), STDERR_FILENO);
  body();
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  std::string text;
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(file);
  return text;
}

}  // namespace velmora::core
