#include "cad_engine/drawing/free_memory.h"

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

}  // namespace velkora
