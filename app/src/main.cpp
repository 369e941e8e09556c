#include <cstdio>

int main() {
  std::puts("velmora: no windows yet");
  return 0;
}
