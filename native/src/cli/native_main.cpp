#include "cli/native_main.h"

#include <unistd.h>

#include <cstdio>

namespace velmora::native::cli {
int native_main(int, char**) {
  static const char kReply[] =
      "{\"error\":{\"code\":\"invalidArguments\",\"message\":\"Invalid native helper arguments.\","
      "\"recoverable\":true},\"ok\":false,\"schemaVersion\":1}\n";
  (void)!::write(STDOUT_FILENO, kReply, sizeof kReply - 1);
  _exit(2);
}
}  // namespace velmora::native::cli
