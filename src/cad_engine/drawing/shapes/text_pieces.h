#pragma once
// A text written piece by piece in order, its size known before the first byte: what a cache
// file needs of a text it compresses as it goes, so that a text of a hundred megabytes is never
// held whole.
#include <cstddef>
#include <functional>
#include <span>
#include <string>

namespace velkora {

struct TextPieces {
  std::size_t size = 0;
  // Writes the next out.size() bytes; the pieces asked for, in order, add up to `size`.
  std::function<void(std::span<char> out)> next;
};

// The pieces of a text that `next_batch` makes in batches, in order: each call appends the next
// batch to its (empty) argument and returns false once there is none. `size` must be the whole
// text's size. A batch is held only until its bytes have been handed on.
TextPieces text_pieces_from_batches(std::size_t size, std::function<bool(std::string& batch)> next_batch);

}  // namespace velkora
