#pragma once
// The dark look of the stock tabs: one style sheet addressed by object name, set on the stock tab
// and on the ledger tab, and the sheet of the movement-clearing button.
#include <QString>

namespace velkora::ui {

// The style sheet of the stock tabs.
const QString& DEPO_QSS();

// The movement-clearing button's own sheet; it overrides the danger style of DEPO_QSS.
const QString& clear_movements_button_qss();

}  // namespace velkora::ui
