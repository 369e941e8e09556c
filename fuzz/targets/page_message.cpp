// One message a page posts to the shell.
#include "fuzz_target.h"
#include "shell/ipc_message.h"

VELMORA_FUZZ_TARGET(page_message) { (void)velmora::shell::ipc::parse_page_message(velmora::fuzz::as_text(input)); }
