// The translate-text request, the JSON body of its standard-input frame.
#include "fuzz_target.h"
#include "screenshot/translation_request.h"

VELMORA_FUZZ_TARGET(request_translation) {
  (void)velmora::native::screenshot::decode_translation_request(velmora::fuzz::as_text(input));
}
