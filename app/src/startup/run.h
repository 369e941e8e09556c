#pragma once
// The process entry of velmora: `main` calls this and nothing else.

namespace velmora::startup {

// Returns the process exit status once the event loop ends.
int run(int argc, char** argv);

}  // namespace velmora::startup
