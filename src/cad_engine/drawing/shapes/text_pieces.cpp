/*
 * Turns a producer of arbitrarily sized batches into a reader that fills each requested span
 * completely, carrying the unread rest of a batch over to the next call.
 */
#include "cad_engine/drawing/shapes/text_pieces.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace velkora {

TextPieces text_pieces_from_batches(std::size_t size, std::function<bool(std::string& batch)> next_batch) {
  struct State {
    std::function<bool(std::string&)> make;
    std::string batch;
    std::size_t at = 0;  // bytes of `batch` handed on
    bool done = false;
  };
  // Shared, because copies of the returned callable must continue from one common position.
  auto st = std::make_shared<State>();
  st->make = std::move(next_batch);
  return {size, [st](std::span<char> out) {
            std::size_t filled = 0;
            while (filled < out.size()) {
              if (st->at == st->batch.size()) {
                st->batch.clear();
                st->at = 0;
                // A producer's last batch may arrive together with false; it is still handed out,
                // and the producer is not called again.
                if (st->done || !st->make(st->batch)) st->done = true;
                if (st->batch.empty()) {
                  if (st->done) throw std::logic_error("text pieces asked beyond the text's end");
                  continue;
                }
              }
              const std::size_t n = std::min(out.size() - filled, st->batch.size() - st->at);
              std::memcpy(out.data() + filled, st->batch.data() + st->at, n);
              filled += n;
              st->at += n;
            }
          }};
}

}  // namespace velkora
