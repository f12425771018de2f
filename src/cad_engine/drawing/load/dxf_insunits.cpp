/*
 * Turns a header value into a unit code, the code into a label, and a label back into a length in
 * metres. The first two steps run from document to value to code, each function handing on to the
 * next. The way back searches the same label table, so both directions depend on two constant
 * arrays indexed by unit code.
 */
#include "cad_engine/drawing/load/dxf_insunits.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

#include "cad_engine/dxf/document.h"
#include "platform/text_forms.h"

namespace velkora {

namespace {

// Position is the unit code, so the order must match kMetres; labels must stay distinct because
// the reverse lookup takes the first match.
constexpr std::array<std::string_view, 25> kLabels = {
    "birimsiz", "inch", "feet", "mile", "mm", "cm", "m", "km", "microinch",
    "mil", "yard", "\u00C5", "nm", "\u00B5m", "dm", "dam", "hm", "Gm", "AU",
    "\u0131\u015F\u0131k y\u0131l\u0131", "parsek", "US survey feet", "US survey inch",
    "US survey yard", "US survey mile"};

constexpr std::string_view kUnreadable = "\u2014";

// Metres per unit, by code (0: no unit). The US survey units are defined as fractions of the
// metre (1 survey foot = 1200/3937 m).
constexpr std::array<double, 25> kMetres = {
    0.0,     0.0254,  0.3048, 1609.344, 0.001, 0.01,   1.0,    1000.0,           2.54e-8,
    2.54e-5, 0.9144,  1e-10,  1e-9,     1e-6,  0.1,    10.0,   100.0,            1e9,
    149597870700.0,   9.4607304725808e15, 3.0856775814913673e16, 1200.0 / 3937.0, 100.0 / 3937.0,
    3600.0 / 3937.0,  6336000.0 / 3937.0};

}  // namespace

std::string insunits_label_for_code(std::int64_t code) {
  if (code >= 0 && code < static_cast<std::int64_t>(kLabels.size()))
    return std::string(kLabels[static_cast<std::size_t>(code)]);
  // The longest 64-bit value, sign included, takes 20 characters, so the conversion always fits.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, code);
  return "kod " + std::string(buf, r.ptr);
}

std::optional<double> insunits_metres_per_unit(std::string_view label) {
  // Starting at 1 makes "birimsiz" return no value instead of a length of 0.0.
  for (std::size_t code = 1; code < kLabels.size(); ++code)
    if (kLabels[code] == label) return kMetres[code];
  return std::nullopt;
}

std::string insunits_label_from_value(const dxf::HeaderValue* value) {
  if (value == nullptr) return insunits_label_for_code(0);
  if (const auto* i = value->as_int()) return insunits_label_for_code(*i);
  if (const auto* d = value->as_double()) {
    // NaN, infinities and magnitudes near the 64-bit limit must go before the cast, which is
    // undefined for them.
    if (!std::isfinite(*d) || std::fabs(*d) >= 9.2e18) return std::string(kUnreadable);
    // 4.9 becomes 4, "mm"; -0.5 becomes 0, "birimsiz".
    return insunits_label_for_code(static_cast<std::int64_t>(std::trunc(*d)));
  }
  if (const auto* s = value->as_string()) {
    if (auto n = platform::parse_int(*s)) return insunits_label_for_code(*n);
  }
  return std::string(kUnreadable);
}

std::string insunits_label_from_doc(const dxf::Document& doc) {
  const dxf::HeaderVar* var = doc.header_var("$INSUNITS");
  return insunits_label_from_value(var ? var->first() : nullptr);
}

}  // namespace velkora
