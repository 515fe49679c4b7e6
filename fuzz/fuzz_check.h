#pragma once
// A broken property ends the run at once with a crash that libFuzzer keeps as
// an artifact, and fails the replay test with the reason on standard error.
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition, what)                                        \
  do {                                                                     \
    if (!(condition)) {                                                    \
      std::fprintf(stderr, "%s:%d: %s (%s)\n", __FILE__, __LINE__, what,   \
                   #condition);                                            \
      std::abort();                                                        \
    }                                                                      \
  } while (false)
