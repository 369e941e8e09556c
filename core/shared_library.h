#pragma once
// A shared library opened by its soname with dlopen, for a program that
// should not load it at exec: every library a program links is loaded and
// relocated, with the libraries it needs in turn, at each start, whether or
// not that run uses it. `core/library_calls.h` binds a list of its calls.
//
// The handle is never closed: calls bound from it are kept for the life of
// the process, and some of these libraries keep global state (libcurl's TLS
// back end) or code in use by objects they made (gtk-layer-shell's windows).

#include <optional>

namespace velmora::core {

class SharedLibrary {
 public:
  // dlopen of `soname` with every symbol bound now (a missing one fails here,
  // not at a later call) and kept local to the library (its symbols never
  // stand in for another library's); none (logged) when it cannot be opened.
  static std::optional<SharedLibrary> open(const char* soname);

  // The library's function `name` as a pointer of the caller's type; false
  // (logged) when it has none.
  template <class F>
  bool resolve(const char* name, F*& function) const {
    function = reinterpret_cast<F*>(symbol(name));
    return function != nullptr;
  }

 private:
  explicit SharedLibrary(void* handle) : handle_(handle) {}
  void* symbol(const char* name) const;

  void* handle_;
};

}  // namespace velmora::core
