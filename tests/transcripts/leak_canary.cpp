// Loses memory on purpose: run like a transcript under the sanitizers, it
// shows that a leak in a program fails its transcript.
#include <cstdio>

int* volatile kept;

int main() {
  kept = new int[4];
  kept = nullptr;
  std::puts("leak canary");
}
