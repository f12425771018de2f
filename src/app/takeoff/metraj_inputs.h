#pragma once
// What the takeoff calculation reads of the window's selection groups. A group restored from a
// project package may hold any key in a form of its own; each is read here as the calculation
// needs it, so that the calculator only sees typed values.
#include <vector>

#include "app/takeoff/selection_group_list.h"
#include "cad_engine/takeoff/metraj_calculator.h"

namespace velkora::app {

// One calculation input per group, in list order. A key in a form of its own reads as follows:
// a kind or name that is not a text by its JSON text (null: none), handles by their number,
// points that are not [x, y] numbers skipped, a region index that is not an integer and
// segment indices that are not all integers as none. A cable length may be a number, a text of
// a number or null (0.0). Throws std::runtime_error (Turkish message naming the group) for a
// cable length that cannot be read as a number.
std::vector<takeoff::MetrajGroup> metraj_groups_of(const SelectionGroupList& groups);

}  // namespace velkora::app
