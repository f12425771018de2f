/*
 * Supplies two style sheets as constant text, each built on the first call and returned by
 * reference from then on. DepoTab sets the first on itself, and Qt applies it to the child widgets
 * too; its rules pick widgets by object name, such as #depoInventoryTable, so renaming a widget
 * without changing its selector drops its look without any error. The second is meant for a single
 * button and therefore has no name in its selectors.
 */
#include "cad_engine/ui/stock/stock_style.h"

namespace velkora::ui {

const QString& DEPO_QSS() {
  // The raw string ends at the first closing bracket followed by a double quote, so the sheet
  // mustn't contain that pair; the brackets of the rgba values are fine.
  static const QString qss = QStringLiteral(R"(
QWidget#depoTabRoot { background: #080c14; }
QWidget#depoListPanel {
  background: #0c1220;
  border: 1px solid rgba(251, 191, 36, 0.2);
  border-radius: 12px;
  padding: 4px;
}
QGroupBox#depoFormCard {
  background: #10192e;
  border: 1px solid rgba(56, 189, 248, 0.35);
  border-radius: 10px;
  margin-top: 14px;
  padding: 14px 12px 12px 12px;
  font-weight: bold;
  color: #bae6fd;
}
QGroupBox#depoFormCard::title {
  subcontrol-origin: margin;
  left: 14px;
  padding: 0 8px;
  color: #38bdf8;
}
QGroupBox#depoMovCard {
  background: #10192e;
  border: 1px solid rgba(167, 139, 250, 0.35);
  border-radius: 10px;
  margin-top: 14px;
  padding: 14px 12px 12px 12px;
  font-weight: bold;
  color: #bae6fd;
}
QGroupBox#depoMovCard::title {
  subcontrol-origin: margin;
  left: 14px;
  padding: 0 8px;
  color: #c4b5fd;
}
QPushButton#stockBarcodeBtn { padding: 4px 8px; font-size: 11px; }
QPushButton#primaryButton {
  background: #0891b2;
  border: 1px solid #22d3ee;
  color: #ecfeff;
  border-radius: 8px;
  padding: 10px 14px;
  font-weight: bold;
}
QPushButton#primaryButton:hover { background: #06b6d4; border: 1px solid #67e8f9; }
QPushButton#dangerButton {
  background: #7f1d1d;
  border: 1px solid #f87171;
  color: #fecaca;
  border-radius: 8px;
  padding: 10px 14px;
  font-weight: bold;
}
QPushButton#dangerButton:hover { background: #b91c1c; }
QPushButton#accentAmberButton {
  background: #b45309;
  border: 1px solid #fbbf24;
  color: #fffbeb;
  border-radius: 8px;
  padding: 10px 14px;
  font-weight: bold;
}
QPushButton#accentAmberButton:hover { background: #d97706; }
QTableView#depoInventoryTable {
  background: #0a0f18;
  alternate-background-color: #0f172a;
  gridline-color: rgba(251, 191, 36, 0.12);
  border: 1px solid rgba(251, 191, 36, 0.25);
  color: #e2e8f0;
  border-radius: 8px;
  selection-background-color: #1d4ed8;
  selection-color: #ffffff;
}
/* No background on the items: a style-sheet item background would paint over the colours the
   program sets on cells (critical rows, search matches) and over the alternate rows. The table's
   own background is the same #0a0f18. */
QTableView#depoInventoryTable::item { padding: 4px; }
QTableView#depoInventoryTable QHeaderView::section {
  background: #422006;
  color: #fef3c7;
  padding: 8px;
  border: none;
  font-weight: bold;
}
QLabel#depoSummaryBanner {
  padding: 12px 16px;
  background: #1c1917;
  border-radius: 10px;
  border: 1px solid rgba(251, 191, 36, 0.4);
  color: #fef3c7;
  font-size: 13px;
  font-weight: bold;
}
QLabel#depoHeroTitle {
  font-size: 20px;
  font-weight: bold;
  color: #fef3c7;
  padding: 4px 0 8px 0;
}
QLabel#depoFieldLabel { color: #bae6fd; font-size: 12px; font-weight: 600; }
)");
  return qss;
}

// Qt puts a widget's own sheet above those of its parents, whatever the selectors, so the plain
// QPushButton rule beats #dangerButton. It sets the same six properties as that rule, so none of
// the danger look remains. Disabled comes after hover: with equal weight, the later rule wins.
const QString& clear_movements_button_qss() {
  static const QString qss = QStringLiteral(R"(
QPushButton {
  background: #b91c1c;
  color: white;
  border: none;
  padding: 4px 12px;
  border-radius: 4px;
  font-weight: 600;
}
QPushButton:hover { background: #dc2626; }
QPushButton:disabled { background: #94a3b8; }
)");
  return qss;
}

}  // namespace velkora::ui
