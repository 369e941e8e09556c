#include "startup/run.h"

int main(int argc, char** argv) { return velmora::startup::run(argc, argv); }
