#include "cad_engine/stock/barcode.h"

#include <chrono>
#include <mutex>
#include <random>

#include "platform/text_forms.h"

namespace velkora::stock {

std::string barcode_from(std::int64_t epoch_ms, int random) {
  // A negative clock would put a sign into a field of digits; such a clock counts as zero.
  std::string out = platform::format_int(epoch_ms < 0 ? 0 : epoch_ms);
  int r = random % 10000;
  if (r < 0) r += 10000;
  char tail[4];
  for (int i = 3; i >= 0; --i, r /= 10) tail[i] = static_cast<char>('0' + r % 10);
  out.append(tail, 4);
  if (out.size() > kBarcodeMaxLength) out.resize(kBarcodeMaxLength);
  return out;
}

std::string generate_barcode() {
  using namespace std::chrono;
  const std::int64_t ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  static std::mutex m;
  static std::mt19937 rng{std::random_device{}()};
  int r;
  {
    std::lock_guard<std::mutex> guard(m);
    r = std::uniform_int_distribution<int>(0, 9999)(rng);
  }
  return barcode_from(ms, r);
}

}  // namespace velkora::stock
