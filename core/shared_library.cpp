/*
 * Wraps dlopen and dlsym so that each failure is logged here and callers only test the result.
 */
#include "core/shared_library.h"

#include <dlfcn.h>

#include "core/log.h"

namespace velmora::core {

std::optional<SharedLibrary> SharedLibrary::open(const char* soname) {
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // Asked once and kept, since dlerror clears its message when read.
    const char* reason = ::dlerror();
    log::line("library-open-failed", {{"library", soname}, {"error", reason ? reason : ""}});
    return std::nullopt;
  }
  return SharedLibrary(handle);
}

void* SharedLibrary::symbol(const char* name) const {
  void* function = ::dlsym(handle_, name);
  // Unlike the event above, this one lacks the "-failed" ending, so an output cap can drop it.
  if (function == nullptr) log::line("library-call-missing", {{"call", name}});
  return function;
}

}  // namespace velmora::core
