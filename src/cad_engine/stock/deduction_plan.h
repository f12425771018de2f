#pragma once
// What deducting a takeoff from stock does, worked out before anything changes: each total, in
// the totals' order, is deducted whole from its linked card when the card's quantity (already
// reduced by the totals before it) covers it, and is otherwise listed as unmatched or short.
// Never in part, never below zero. Pure: the caller applies the plan to its lists.
#include <cstddef>
#include <string>
#include <vector>

#include "cad_engine/stock/deduction_report.h"
#include "cad_engine/stock/stock_record.h"

namespace velkora::stock {

// One entry of the takeoff's "totals" map as the deduction reads it.
struct DeductionTotal {
  std::string name;    // the item name: the selection group's name, the key of its stock link
  double total = 0.0;  // 0 when missing or not a (finite) number
  std::string kind;    // "symbol" when missing
  std::string unit;    // "adet" when missing
};

// The entries of a totals map whose value is a record, in the map's order; anything but a map
// gives none.
std::vector<DeductionTotal> read_deduction_totals(const Record& totals);

struct DeductionPlan {
  // For each applied total (same order as `applied`): the card's position in the card list and
  // its quantity after the deduction.
  struct Step {
    std::size_t item = 0;
    double qty_after = 0.0;
  };
  std::vector<Step> steps;
  std::vector<DeductionApplied> applied;
  std::vector<DeductionNoMatch> skipped_no_match;
  std::vector<DeductionLowStock> skipped_low_stock;
};

// Plans the deduction of `totals` from `items` with `matches` (item name -> card id). A total of
// 0 or less goes nowhere; one without an id, or with an id no card has, is unmatched; one larger
// than its card's quantity is short and leaves the card as it is. Cards are found by id as text;
// when ids repeat the last card wins. Quantities and prices that are not numbers count as 0; the
// value of an applied line is qty x price rounded to 2 decimals.
DeductionPlan plan_deduction(const std::vector<DeductionTotal>& totals, const std::vector<Record>& items,
                             const Record& matches);

}  // namespace velkora::stock
