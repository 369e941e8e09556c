#include "cli/native_main.h"

int main(int argc, char** argv) { velmora::native::cli::native_main(argc, argv); }
