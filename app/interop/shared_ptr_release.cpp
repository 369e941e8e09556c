// WebKit's JavaScriptCore releases its own std::shared_ptr objects through the
// copy of libstdc++'s release path that the executable defines (an executable's
// definition preempts a library's). In a sanitizer build that copy carries the
// vptr check, which cannot see JavaScriptCore's type information and stops the
// process on a mismatch that is not one. This translation unit is built without
// the vptr check and linked first, so its copy is the executable's one.

#include <memory>

template class std::_Sp_counted_base<__gnu_cxx::_S_atomic>;
