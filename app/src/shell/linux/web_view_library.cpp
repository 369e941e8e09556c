// Each stub is one indirect jump through its slot. A slot starts at a path
// that saves the argument registers (stack arguments stay where the caller
// put them), binds every slot once and jumps on; after that the jump goes
// straight to WebKit.

#include "shell/linux/web_view_library.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#ifndef VELMORA_WEB_VIEW_SONAME
#error "the build names the WebKitGTK library (VELMORA_WEB_VIEW_SONAME)"
#endif

#if !VELMORA_WEB_VIEW_STUBS

// Without the stubs velmora links WebKitGTK at exec; there is nothing to open.
std::expected<void, std::string> velmora::shell::open_web_view_library() { return {}; }

#else

#if !defined(__x86_64__)
#error "the WebKitGTK stubs are written for x86-64"
#endif

#define VELMORA_STRING(x) #x

// The stub, its slot (8 bytes, starting at the bind path) and the bind path,
// which names the slot in %r11 for velmora_web_view_bind. The stub is hidden:
// exported, it would stand in for WebKit's calls to its own functions.
#define VELMORA_WEB_VIEW_SYMBOL(name)                                   \
  asm(".text\n"                                                         \
      ".globl " #name "\n"                                              \
      ".hidden " #name "\n"                                             \
      ".type " #name ", @function\n" #name ":\n"                        \
      "  jmp *velmora_web_view_slot_" #name "(%rip)\n"                  \
      ".size " #name ", . - " #name "\n"                                \
      "velmora_web_view_lazy_" #name ":\n"                              \
      "  leaq velmora_web_view_slot_" #name "(%rip), %r11\n"            \
      "  jmp velmora_web_view_bind\n"                                   \
      ".data\n"                                                         \
      ".balign 8\n"                                                     \
      ".globl velmora_web_view_slot_" #name "\n"                        \
      ".hidden velmora_web_view_slot_" #name "\n"                       \
      "velmora_web_view_slot_" #name ":\n"                              \
      "  .quad velmora_web_view_lazy_" #name "\n"                       \
      ".text\n");
#include "shell/linux/web_view_symbols.h"
#undef VELMORA_WEB_VIEW_SYMBOL

// On entry %rsp is 8 past a 16-byte boundary (the caller's return address):
// seven pushes and 128 bytes of vector registers leave it aligned for the
// call. %rax is kept for variadic callees (the count of vector arguments).
asm(".text\n"
    ".hidden velmora_web_view_bind\n"
    "velmora_web_view_bind:\n"
    "  pushq %rdi\n  pushq %rsi\n  pushq %rdx\n  pushq %rcx\n"
    "  pushq %r8\n  pushq %r9\n  pushq %rax\n"
    "  subq $128, %rsp\n"
    "  movaps %xmm0, 0(%rsp)\n  movaps %xmm1, 16(%rsp)\n"
    "  movaps %xmm2, 32(%rsp)\n  movaps %xmm3, 48(%rsp)\n"
    "  movaps %xmm4, 64(%rsp)\n  movaps %xmm5, 80(%rsp)\n"
    "  movaps %xmm6, 96(%rsp)\n  movaps %xmm7, 112(%rsp)\n"
    "  movq %r11, %rdi\n"
    "  call velmora_web_view_resolve\n"
    "  movq %rax, %r11\n"
    "  movaps 0(%rsp), %xmm0\n  movaps 16(%rsp), %xmm1\n"
    "  movaps 32(%rsp), %xmm2\n  movaps 48(%rsp), %xmm3\n"
    "  movaps 64(%rsp), %xmm4\n  movaps 80(%rsp), %xmm5\n"
    "  movaps 96(%rsp), %xmm6\n  movaps 112(%rsp), %xmm7\n"
    "  addq $128, %rsp\n"
    "  popq %rax\n  popq %r9\n  popq %r8\n  popq %rcx\n"
    "  popq %rdx\n  popq %rsi\n  popq %rdi\n"
    "  jmp *%r11\n");

#define VELMORA_WEB_VIEW_SYMBOL(name) extern "C" void* velmora_web_view_slot_##name;
#include "shell/linux/web_view_symbols.h"
#undef VELMORA_WEB_VIEW_SYMBOL

namespace velmora::shell {
namespace {

struct Slot {
  void** slot;
  const char* name;
};

constexpr Slot kSlots[] = {
#define VELMORA_WEB_VIEW_SYMBOL(name) {&velmora_web_view_slot_##name, VELMORA_STRING(name)},
#include "shell/linux/web_view_symbols.h"
#undef VELMORA_WEB_VIEW_SYMBOL
};

// Written once under the once-flag, read after it.
std::expected<void, std::string> g_opened = std::unexpected(std::string());

void bind_every_slot() {
  // Global, as a link would have made it: WebKit's own modules (the
  // injected bundle, GStreamer elements) look its symbols up by name.
  void* library = dlopen(VELMORA_WEB_VIEW_SONAME, RTLD_NOW | RTLD_GLOBAL);
  if (!library) {
    const char* why = dlerror();
    g_opened = std::unexpected(std::string("WebKitGTK (" VELMORA_WEB_VIEW_SONAME ") could not be opened: ") +
                               (why ? why : "unknown error") + "; install the libwebkit2gtk-4.1-0 package");
    return;
  }
  for (const Slot& entry : kSlots) {
    // JavaScriptCore's functions come from the library's own dependency.
    void* address = dlsym(library, entry.name);
    if (!address) {
      g_opened = std::unexpected(std::string("WebKitGTK (" VELMORA_WEB_VIEW_SONAME ") has no ") + entry.name +
                                 ": install the libwebkit2gtk-4.1-0 version velmora was built with");
      return;
    }
    std::atomic_ref(*entry.slot).store(address, std::memory_order_release);
  }
  g_opened = {};
}

std::once_flag g_once;

}  // namespace

std::expected<void, std::string> open_web_view_library() {
  std::call_once(g_once, bind_every_slot);
  return g_opened;
}

}  // namespace velmora::shell

// Called by the bind path with the slot of the stub that was called.
extern "C" [[gnu::visibility("hidden"), gnu::used]] void* velmora_web_view_resolve(void** slot) {
  if (auto opened = velmora::shell::open_web_view_library(); !opened) {
    std::fprintf(stderr, "velmora: %s\n", opened.error().c_str());
    std::abort();
  }
  return std::atomic_ref(*slot).load(std::memory_order_acquire);
}

#endif  // VELMORA_WEB_VIEW_STUBS
