#pragma once
// The widgets of the main window: the takeoff tab's three columns, the pages of the stock
// subsystem, the status bar and the window actions. Building only; the window wires the
// signals after every control has its initial state, so construction triggers no handler.
#include <QPointer>

#include "cad_engine/ui/stock/ledger_tab.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace velkora::ui {
class DepoIOTab;
class DepoTab;
}

namespace velkora::app {

class CanvasWithOverlay;

struct FrameWidgets {
  QTabWidget* _main_tabs = nullptr;
  QWidget* takeoff_tab = nullptr;
  ui::DepoTab* _depo_tab = nullptr;
  ui::StockMovementsTab* _stock_mov_tab = nullptr;
  ui::DepoIOTab* _depo_io_tab = nullptr;  // null when the tab could not be built

  // Left column.
  QScrollArea* _left_scroll = nullptr;
  QWidget* _left_panel = nullptr;
  QLabel* _lbl_left_title = nullptr;
  QGroupBox* file_group = nullptr;
  QPushButton* _btn_open = nullptr;
  QGroupBox* project_group = nullptr;
  QPushButton* _btn_project_save = nullptr;
  QPushButton* _btn_project_open = nullptr;
  QToolButton* _btn_project_recent = nullptr;
  QMenu* _project_recent_menu = nullptr;
  QGroupBox* view_group = nullptr;
  QPushButton* _btn_fit = nullptr;
  QPushButton* _btn_layers = nullptr;
  QPushButton* _btn_define_region = nullptr;
  QComboBox* _cmb_regions = nullptr;
  QGroupBox* summary_group = nullptr;
  QLabel* _file_label = nullptr;
  QLabel* _entity_label = nullptr;
  QLabel* _type_label = nullptr;
  QLabel* _units_label = nullptr;
  QLabel* _meta_label = nullptr;
  QLabel* _skip_label = nullptr;
  QLabel* layout_label = nullptr;
  QComboBox* layout_combo = nullptr;
  QCheckBox* cb_detailed_text = nullptr;

  // Canvas column.
  QFrame* canvas_shell = nullptr;
  CanvasWithOverlay* _canvas_host = nullptr;

  // Right column.
  QScrollArea* _right_scroll = nullptr;
  QWidget* _right_panel = nullptr;
  QLabel* _metraj_header_lbl = nullptr;
  QLabel* _lbl_similarity = nullptr;
  QGroupBox* _symbol_pick_group = nullptr;
  QLabel* symbol_block_label = nullptr;
  QLabel* symbol_count_label = nullptr;
  QWidget* _mode_btn_row = nullptr;
  QPushButton* magic_btn = nullptr;
  QPushButton* box_pick_btn = nullptr;
  QPushButton* cable_btn = nullptr;
  QPushButton* cable_line_btn = nullptr;
  QGroupBox* _cable_settings_group = nullptr;
  QLabel* cable_unit_title = nullptr;
  QComboBox* cable_unit_combo = nullptr;
  QLabel* _cable_bundle_name_lbl = nullptr;
  QLineEdit* _cable_bundle_name_edit = nullptr;
  QLabel* cable_color_label = nullptr;
  QLabel* cable_length_label = nullptr;
  QGroupBox* _selection_group = nullptr;
  QScrollArea* _selection_scroll = nullptr;
  QWidget* _selection_rows_host = nullptr;
  QVBoxLayout* _selection_rows_layout = nullptr;
  QLabel* _lbl_total_summary = nullptr;
  QPushButton* _btn_metraj_hesapla = nullptr;
  QPushButton* _btn_metraj_depodan_dus = nullptr;
  QGroupBox* _metraj_report_group = nullptr;
  QScrollArea* _metraj_report_scroll = nullptr;
  QWidget* _metraj_report_rows_host = nullptr;
  QVBoxLayout* _metraj_report_rows_layout = nullptr;
  QPushButton* _btn_metraj_report = nullptr;
  QPushButton* _btn_metraj_analytics = nullptr;  // beside the report button

  // Status bar.
  QLabel* _sb_region_label = nullptr;
  QLabel* _sb_symbols_label = nullptr;
  QLabel* _sb_cable_label = nullptr;
  QProgressBar* _load_progress = nullptr;
  QPushButton* _learning_btn = nullptr;
  QPushButton* _help_btn = nullptr;
  QPushButton* _terms_btn = nullptr;

  // Window actions.
  QAction* block_counts_action = nullptr;
  QAction* batch_excel_action = nullptr;
  // The direct exports: Ctrl+Shift+J (JSON), Ctrl+Shift+P (PDF), Ctrl+Shift+X (Excel).
  QAction* export_json_action = nullptr;
  QAction* export_pdf_action = nullptr;
  QAction* export_excel_action = nullptr;
};

// The default similarity threshold of the symbol matching, shown as a percentage in the panel.
inline constexpr double kDefaultSimilarityThreshold = 0.9;

// Dynamic properties of each mode button: its icon and its label, from which the appearance
// settings make the button's lines.
inline constexpr const char* kModeIconProperty = "velkoraModeIcon";
inline constexpr const char* kModeLabelProperty = "velkoraModeLabel";

// Fixes a side column (scroll area) at `width`; its panel takes the width of the viewport.
void set_side_column_width(QScrollArea* scroll, QWidget* panel, int width);

// Builds the tab widget with its pages and the takeoff tab's columns into `win`.
void build_tabs_and_columns(QMainWindow* win, FrameWidgets& w);

// Builds the status bar with its message and permanent widgets.
void build_status_bar(QMainWindow* win, FrameWidgets& w);

// Hides the menu bar and adds the window actions to `win`: block counts, the batch analysis and
// the three direct exports.
void build_window_actions(QMainWindow* win, FrameWidgets& w);

}  // namespace velkora::app
