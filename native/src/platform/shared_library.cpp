/*
 * Opens shared libraries with dlopen and looks up their functions with dlsym, logging each failure
 * and handing it back as an empty optional or a null pointer.
 */
#include "platform/shared_library.h"

#include <string>

#include "core/log.h"

namespace velmora::native::platform {

std::optional<SharedLibrary> SharedLibrary::open(const char* soname) {
  // RTLD_NOW binds undefined functions here, so a missing one fails the open, not a later call.
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    core::log::line("library-open-failed", {{"library", soname}, {"error", reason ? reason : ""}});
    return std::nullopt;
  }
  return SharedLibrary(handle);
}

void* SharedLibrary::symbol(const char* name) const {
  void* function = ::dlsym(handle_, name);
  if (function == nullptr) core::log::line("library-call-missing", {{"call", name}});
  return function;
}

}  // namespace velmora::native::platform
