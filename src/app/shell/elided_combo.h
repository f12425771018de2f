#pragma once
// A combo box of names that users type (region names), in a column narrower than some names:
// the field shows the current name cut with an ellipsis instead of clipped, and the popup list
// is widened to its longest name, with each name also as its item's tooltip.
#include "cad_engine/ui/eliding_line_edit.h"

class QComboBox;

namespace velkora::app {

// Dynamic property, true on a combo whose field elides its current text on purpose (the same
// mark as the interface's eliding line edits carry).
using ui::kElidesTextProperty;

// Makes `combo` draw its current text elided to its field, and marks it with
// kElidesTextProperty. Once per combo.
void elide_combo_text(QComboBox* combo);

// After the items changed: each item's tooltip is its text, and the popup list is at least as
// wide as its longest item.
void fit_combo_popup(QComboBox* combo);

}  // namespace velkora::app
