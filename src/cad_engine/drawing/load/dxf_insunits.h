#pragma once
// The drawing's $INSUNITS header variable as the short unit label the program shows and stores
// ("mm", "m", "birimsiz", ...).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velkora::dxf {
class Document;
struct HeaderValue;
}  // namespace velkora::dxf

namespace velkora {

// The label of a unit code 0..24, or "kod {code}" outside the table.
std::string insunits_label_for_code(std::int64_t code);

// The label of a stored header value: integers as they are, fractions cut towards zero, a text
// of digits read as its number; anything else gives "—". Null (no value) counts as code 0.
std::string insunits_label_from_value(const dxf::HeaderValue* value);

// Metres per drawing unit for a label of the unit table ("mm" 0.001, "m" 1, "inch" 0.0254, the
// US survey units by their defining fractions, ...); none for "birimsiz", "—", "kod …" and
// anything else without a length.
std::optional<double> insunits_metres_per_unit(std::string_view label);

// The label of the drawing's $INSUNITS (code 0 when the drawing has none). Never fails.
std::string insunits_label_from_doc(const dxf::Document& doc);

}  // namespace velkora
