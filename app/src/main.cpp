#include "core/large_blocks.h"
#include "startup/run.h"

int main(int argc, char** argv) {
  // A History re-edit reads and writes several megabyte buffers on pool
  // threads; without this they stay behind in those threads' heaps.
  velmora::core::return_large_blocks_to_the_system();
  return velmora::startup::run(argc, argv);
}
