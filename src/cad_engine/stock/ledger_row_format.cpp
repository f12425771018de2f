/*
 * Turns stored ledger values into the short texts a row shows. The functions keep no state, and
 * the stamp text is built on the code point cut, so both count characters rather than bytes.
 */
#include "cad_engine/stock/ledger_row_format.h"

#include <cmath>

#include "platform/text_forms.h"

namespace velkora::stock {

std::string ledger_quantity_text(double v) {
  const double whole = std::round(v);
  // NaN and infinity must not reach the integer cast, so they go to the fixed form. 2.9999999
  // gives "3", while 2.5 is 0.5 away from 3 and gives "2.50".
  if (std::isfinite(v) && std::fabs(v - whole) < 1e-06) {
    // -0.0000001 rounds to -0 and would otherwise print as "-0".
    return platform::format_int(static_cast<std::int64_t>(whole == 0.0 ? 0.0 : whole));
  }
  return platform::format_fixed(v, 2);
}

std::string ledger_money_text(double v) { return platform::format_fixed(v, 2); }

LedgerTypeLook ledger_type_look(std::string_view movement_type) {
  std::string up(movement_type);
  // Types are ASCII words; anything else is shown as stored, with its ASCII letters raised.
  for (char& c : up) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (up == "IN") return {"Giriş (IN)", "#4ade80"};
  if (up == "OUT") return {"Çıkış (OUT)", "#fb923c"};
  if (up == "ADJUST") return {"Düzeltme (ADJ)", "#facc15"};
  return {up, "#e2e8f0"};
}

std::string first_code_points(std::string_view text, std::size_t n) {
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if ((lead & 0xC0) != 0x80) {
      // Checked only at a lead byte, so the last character keeps its continuation bytes: "Çı" with
      // n = 1 returns both bytes of "Ç".
      if (count == n) break;
      ++count;
    }
    ++i;
  }
  return std::string(text.substr(0, i));
}

std::string ledger_stamp_text(std::string_view created_at, std::size_t n) {
  std::string s = first_code_points(created_at, n);
  for (char& c : s) {
    if (c == 'T') c = ' ';
  }
  return s;
}

}  // namespace velkora::stock
