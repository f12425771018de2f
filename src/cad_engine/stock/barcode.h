#pragma once
// Barcodes the card form makes for new cards: the time in milliseconds followed by four random
// digits, so that cards made one after another get distinct, roughly ordered numbers.
#include <cstdint>
#include <string>

namespace velkora::stock {

// At most this many characters are kept of a generated barcode.
inline constexpr std::size_t kBarcodeMaxLength = 18;

// The decimal digits of `epoch_ms` followed by `random` (taken modulo 10000) written with four
// digits, leading zeros kept; cut to kBarcodeMaxLength characters. A millisecond count of 13
// digits gives 17 digits.
std::string barcode_from(std::int64_t epoch_ms, int random);

// barcode_from the current time (milliseconds since the Unix epoch) and a pseudo-random number
// from 0 to 9999.
std::string generate_barcode();

}  // namespace velkora::stock
