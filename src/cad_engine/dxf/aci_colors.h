#pragma once
// The AutoCAD Color Index: 256 fixed colours, index 0 to 255.
#include <array>
#include <cstdint>
#include <optional>

namespace velkora::dxf {

struct Rgb8 {
  std::uint8_t r = 0, g = 0, b = 0;
  constexpr bool operator==(const Rgb8&) const = default;
};

// The frozen table, one entry per index (entry 0 is black; index 0 means BYBLOCK in entity data
// and never reaches the table through colour resolution).
const std::array<Rgb8, 256>& aci_table();

// The colour of an index 0..255; nullopt outside the table (for example 256, BYLAYER).
std::optional<Rgb8> aci_rgb(int index);

}  // namespace velkora::dxf
