// The abort of a broken property, with the property's text.
#pragma once

#include <cstdio>
#include <cstdlib>

// Wrapped in do/while(false) so the macro acts as one statement, even after an unbraced if. On
// failure it prints the file, the line and the condition's source text to stderr, then aborts.
#define KIRV_FUZZ_CHECK(condition)                                                          \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (false)
