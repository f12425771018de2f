/*
 * Rounds a memory range inward to 2 MiB boundaries and advises the kernel to back it with huge
 * pages.
 */
#include "platform/big_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace velkora::platform {

void advise_big_pages(const void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kBig = std::uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  // A range from 1 MiB to 7 MiB gives first = 2 MiB and last = 6 MiB; one without a whole big page
  // gives last <= first and is skipped.
  const std::uintptr_t first = (begin + kBig - 1) & ~(kBig - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kBig - 1);
  if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace velkora::platform
