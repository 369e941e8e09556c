#include "linux/tesseract_lstm_init.h"

#include <dlfcn.h>

// tesseract::UnicharAmbigs::LoadUniversal(const UNICHARSET&, UNICHARSET*).
#define VELMORA_LOAD_UNIVERSAL "_ZN9tesseract13UnicharAmbigs13LoadUniversalERKNS_10UNICHARSETEPS1_"

namespace velmora::native::linux_platform {
namespace {

constexpr const char* kLoadUniversal = VELMORA_LOAD_UNIVERSAL;

// The LSTM-only Inits running on this thread.
thread_local int lstm_only_inits = 0;

class LstmOnlyScope {
 public:
  LstmOnlyScope() { ++lstm_only_inits; }
  ~LstmOnlyScope() { --lstm_only_inits; }
  LstmOnlyScope(const LstmOnlyScope&) = delete;
  LstmOnlyScope& operator=(const LstmOnlyScope&) = delete;
};

}  // namespace

int init_lstm_only(tesseract::TessBaseAPI& api, const char* data_folder, const char* languages) {
  const LstmOnlyScope scope;
  return api.Init(data_folder, languages, tesseract::OEM_LSTM_ONLY);
}

}  // namespace velmora::native::linux_platform

// The member function by its mangled name, its object first: the library's
// headers do not declare UnicharAmbigs. Exported from the executable because
// libtesseract defines the same symbol, so the library's calls bind here.
extern "C" void velmora_tesseract_load_universal(void* ambigs, const void* encoder_set, void* unicharset)
    __asm__(VELMORA_LOAD_UNIVERSAL);
#undef VELMORA_LOAD_UNIVERSAL

extern "C" void velmora_tesseract_load_universal(void* ambigs, const void* encoder_set, void* unicharset) {
  using velmora::native::linux_platform::kLoadUniversal;
  if (velmora::native::linux_platform::lstm_only_inits > 0) return;
  using LoadUniversal = void (*)(void*, const void*, void*);
  static const auto library = reinterpret_cast<LoadUniversal>(::dlsym(RTLD_NEXT, kLoadUniversal));
  if (library != nullptr) library(ambigs, encoder_set, unicharset);
}

namespace velmora::native::linux_platform {

bool lstm_init_skips_ambiguities() {
  return ::dlsym(RTLD_DEFAULT, kLoadUniversal) == reinterpret_cast<void*>(&velmora_tesseract_load_universal);
}

}  // namespace velmora::native::linux_platform
