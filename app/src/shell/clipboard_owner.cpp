/*
 * Picks one clipboard owner from the session kind and two capability flags, and gives each owner a
 * fixed word.
 */
#include "shell/clipboard_owner.h"

namespace velmora::shell::clipboard_owner {

std::string_view word(Owner owner) {
  switch (owner) {
    case Owner::x11: return "x11";
    case Owner::wl_copy: return "wl-copy";
    case Owner::this_process: return "this-process";
  }
  // Reached only by a value outside the named enumerators.
  return "this-process";
}

Owner choose(core::SessionKind session, bool data_control, bool wl_copy) {
  if (session == core::SessionKind::x11) return Owner::x11;
  return data_control && wl_copy ? Owner::wl_copy : Owner::this_process;
}

}  // namespace velmora::shell::clipboard_owner
