#pragma once
// The widgets of the stock tab: the title, the card form and the movement form on the left, the
// search row with the report buttons, the summary banner, the inventory table, the table of the
// newest movements and the movement-history buttons on the right. Building only: the tab wires
// the signals once every control has its initial state.
#include <QString>

#include "cad_engine/ui/stock/inventory_table.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QWidget;

namespace velkora::ui {

struct DepoWidgets {
  QLabel* hero_title = nullptr;

  // Card form.
  QGroupBox* form_group = nullptr;
  QLineEdit* stock_code_edit = nullptr;
  QLineEdit* stock_name_edit = nullptr;
  QLineEdit* stock_barcode_edit = nullptr;
  QPushButton* btn_barcode_generate = nullptr;
  QPushButton* btn_barcode_find = nullptr;
  QComboBox* stock_unit_combo = nullptr;
  QDoubleSpinBox* stock_price_spin = nullptr;
  QSpinBox* stock_min_spin = nullptr;
  QDoubleSpinBox* stock_qty_spin = nullptr;
  QPushButton* btn_stock_save = nullptr;
  QPushButton* btn_stock_clear = nullptr;
  QPushButton* btn_stock_delete = nullptr;

  // Movement form.
  QGroupBox* movement_group = nullptr;
  QDateEdit* mov_date = nullptr;
  QComboBox* mov_type = nullptr;
  QDoubleSpinBox* mov_qty = nullptr;
  QDoubleSpinBox* mov_price = nullptr;
  QLineEdit* mov_ref = nullptr;
  QCheckBox* scan_auto_apply_cb = nullptr;
  QComboBox* scan_auto_type = nullptr;
  QDoubleSpinBox* scan_auto_qty = nullptr;
  QPushButton* btn_mov_add = nullptr;

  // Right panel.
  QWidget* list_panel = nullptr;
  QLineEdit* stock_search = nullptr;
  QCheckBox* stock_low_only_cb = nullptr;
  QPushButton* btn_export_pdf = nullptr;
  QPushButton* btn_export_excel = nullptr;
  QPushButton* btn_export_json = nullptr;
  QLabel* stock_summary_label = nullptr;
  InventoryTableView* stock_table = nullptr;
  QTableWidget* mov_table = nullptr;
  QPushButton* btn_mov_pdf = nullptr;
  QPushButton* btn_mov_clear = nullptr;
};

// The inventory table's columns; "ID" (hidden) holds the card id.
enum InventoryColumn { kColId, kColCode, kColBarcode, kColName, kColQty, kColUnit, kColMin, kColPrice };

// A field label: object name `depoFieldLabel`, aligned left and vertically centred, at least 10 pt.
QLabel* _depo_lbl(const QString& text, QWidget* parent = nullptr);

// Builds every widget of the stock tab into `root` (which gets its layout here).
void build_depo_widgets(QWidget* root, DepoWidgets& w);

}  // namespace velkora::ui
