#include "cad_engine/drawing/load/free_memory.h"

// Any C library header names the library (__GLIBC__ comes from it, not from the compiler).
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace velkora {

void return_free_memory_to_system() {
#if defined(__GLIBC__)
  // Since glibc 2.8 this walks all arenas and releases free pages anywhere in them, not only at
  // the top of the main heap.
  (void)::malloc_trim(0);
#endif
}

void map_large_blocks_apart() {
#if defined(__GLIBC__)
  // Setting the bound also turns the library's raising of it off.
  (void)::mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

}  // namespace velkora
