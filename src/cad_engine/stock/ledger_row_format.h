#pragma once
// How ledger rows read on screen and in the summary PDF: the quantity form, money with two
// decimals, the movement type's label and colour, and cutting texts to a number of characters.
#include <string>
#include <string_view>

namespace velkora::stock {

// A quantity: within 1e-06 of a whole number that whole number ("3", "-2"), otherwise two
// decimals with a point ("2.50", "-0.75").
std::string ledger_quantity_text(double v);

// Money with two decimals and a point, no currency sign ("12.50").
std::string ledger_money_text(double v);

// The label and text colour ("#rrggbb") of a movement type, compared upper-cased: IN, OUT and
// ADJUST have their Turkish labels; any other type shows upper-cased in the neutral colour.
struct LedgerTypeLook {
  std::string label;
  std::string color;
};
LedgerTypeLook ledger_type_look(std::string_view movement_type);

// The first `n` code points of a UTF-8 text (never half a sequence).
std::string first_code_points(std::string_view text, std::size_t n);

// A ledger stamp "yyyy-mm-ddThh:mm:ssZ" shown with its first `n` characters and "T" as a space.
std::string ledger_stamp_text(std::string_view created_at, std::size_t n);

}  // namespace velkora::stock
