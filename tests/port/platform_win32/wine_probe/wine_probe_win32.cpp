// A program that misbehaves on request, so the checks beside it can prove
// that a Windows test run under Wine fails when a test executable fails,
// crashes or hangs, and that it passes the skip list on as a test filter.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::printf("arg %s\n", argv[i]);
  }
  std::fflush(stdout);
  const char* what = argc > 1 ? argv[1] : "";
  if (std::strcmp(what, "fail") == 0) {
    return 3;
  }
  if (std::strcmp(what, "crash") == 0) {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
  }
  if (std::strcmp(what, "hang") == 0) {
    Sleep(INFINITE);
  }
  return 0;
}
