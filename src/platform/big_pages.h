#pragma once
// Transparent huge pages for large arrays that are about to be filled. Handed out in 4 KiB
// pages, every page of fresh memory costs a fault into the kernel, and for arrays of hundreds of
// megabytes those faults cost about as much as filling them; 2 MiB pages need one fault where
// 4 KiB pages need 512. Only advice: a system without huge pages ignores it.
#include <cstddef>

namespace velkora::platform {

// Marks the whole 2 MiB pages inside [data, data + bytes) for huge pages.
void advise_big_pages(const void* data, std::size_t bytes);

// `Out` (std::vector<T> or std::string) with n value-initialised elements; when it is large its
// storage is reserved and marked first, so that filling it faults in big pages.
template <typename Out>
Out big_page_output(std::size_t n) {
  Out out;
  if (n * sizeof(typename Out::value_type) >= (std::size_t{32} << 20)) {
    out.reserve(n);
    advise_big_pages(out.data(), n * sizeof(typename Out::value_type));
  }
  out.resize(n);
  return out;
}

}  // namespace velkora::platform
