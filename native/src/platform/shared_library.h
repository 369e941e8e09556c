#pragma once
// Libraries opened when first needed rather than at program start. Every
// library a program links is loaded and relocated, with all the libraries it
// needs in turn, at each start of the program: the rarer still-image formats
// (HEIC pulls in whole video codecs) would cost every one-shot command that
// links them, though a screenshot is a PNG. Their readers open them here, on
// the first image of their format; the screenshot portal opens GIO the same way.
//
// A library's calls are listed once with an X-macro and resolved together:
//   #define HEIF_CALLS(X) X(heif_context_alloc) X(heif_context_free)
//   VELMORA_LIBRARY_CALLS(HeifCalls, heif, HEIF_CALLS, "libheif.so.1")
// defines HeifCalls, with a member of each call's own type, and heif(), which
// resolves them on first use and is null when the library cannot serve.

#include <dlfcn.h>

#include <optional>

namespace velmora::native::platform {

class SharedLibrary {
 public:
  // dlopen of `soname`, kept open for the life of the process; none (logged)
  // when it cannot be opened.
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

// Calls resolved once per process: none when the library or one of its calls
// is missing, and the format then reads as undecodable.
template <class Calls>
const Calls* load_calls(const char* soname, bool (*resolve)(const SharedLibrary&, Calls&)) {
  // One library per Calls type; a function-local static resolves it once.
  static const std::optional<Calls> calls = [&]() -> std::optional<Calls> {
    const auto library = SharedLibrary::open(soname);
    Calls resolved{};
    if (!library || !resolve(*library, resolved)) return std::nullopt;
    return resolved;
  }();
  return calls ? &*calls : nullptr;
}

}  // namespace velmora::native::platform

#define VELMORA_DECLARE_CALL(name) decltype(&::name) name = nullptr;
#define VELMORA_RESOLVE_CALL(name) ok = library.resolve(#name, calls.name) && ok;
#define VELMORA_LIBRARY_CALLS(Calls, accessor, LIST, soname)                                              \
  struct Calls {                                                                                          \
    LIST(VELMORA_DECLARE_CALL)                                                                            \
  };                                                                                                      \
  bool resolve_##Calls(const ::velmora::native::platform::SharedLibrary& library, Calls& calls) {   \
    bool ok = true;                                                                                       \
    LIST(VELMORA_RESOLVE_CALL)                                                                            \
    return ok;                                                                                            \
  }                                                                                                       \
  const Calls* accessor() { return ::velmora::native::platform::load_calls<Calls>(soname, resolve_##Calls); }
