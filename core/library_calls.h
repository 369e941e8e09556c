#pragma once
// A library's calls bound on their first use, for a library opened by name
// (`core/shared_library.h`) rather than linked. The calls are listed once with
// an X-macro and resolved together:
//   #define HEIF_CALLS(X) X(heif_context_alloc) X(heif_context_free)
//   VELMORA_LIBRARY_CALLS(HeifCalls, heif, HEIF_CALLS, "libheif.so.1")
// defines HeifCalls, with a member of each call's own type and name, and
// heif(), which opens the library and resolves every call on its first use
// (any thread) and is null when the library or one of its calls is missing.
// Where other files use the calls, a header holds
// VELMORA_LIBRARY_CALLS_STRUCT(Calls, LIST) and one source file
// VELMORA_LIBRARY_CALLS_LOADER(Calls, accessor, LIST, soname).

#include <optional>

#include "core/shared_library.h"

namespace velmora::core {

// Calls resolved once per process: none when the library or one of its calls
// is missing, so a caller answers "not available" rather than call a null.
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

}  // namespace velmora::core

#define VELMORA_DECLARE_CALL(name) decltype(&::name) name = nullptr;
// Every call is tried, so the log names each one the library lacks.
#define VELMORA_RESOLVE_CALL(name) ok = library.resolve(#name, calls.name) && ok;

#define VELMORA_LIBRARY_CALLS_STRUCT(Calls, LIST) \
  struct Calls {                                  \
    LIST(VELMORA_DECLARE_CALL)                    \
  };

#define VELMORA_LIBRARY_CALLS_LOADER(Calls, accessor, LIST, soname)                            \
  bool resolve_##Calls(const ::velmora::core::SharedLibrary& library, Calls& calls) {          \
    bool ok = true;                                                                            \
    LIST(VELMORA_RESOLVE_CALL)                                                                 \
    return ok;                                                                                 \
  }                                                                                            \
  const Calls* accessor() { return ::velmora::core::load_calls<Calls>(soname, resolve_##Calls); }

#define VELMORA_LIBRARY_CALLS(Calls, accessor, LIST, soname) \
  VELMORA_LIBRARY_CALLS_STRUCT(Calls, LIST)                  \
  VELMORA_LIBRARY_CALLS_LOADER(Calls, accessor, LIST, soname)
