#include "cad_engine/ui/stock/stock_tab.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QItemSelectionModel>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "cad_engine/ui/stock/inventory_table.h"
#include "cad_engine/ui/stock/stock_format.h"
#include "cad_engine/ui/stock/stock_search.h"
#include "cad_engine/ui/stock/stock_style.h"
#include "platform/log_ignored.h"

namespace velkora::ui {

namespace {

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

}  // namespace

DepoTab::DepoTab(QWidget* parent, std::unique_ptr<QSettings> settings) : QWidget(parent) {
  setObjectName(QStringLiteral("depoTabRoot"));
  setStyleSheet(DEPO_QSS());
  store_ = std::make_unique<stock::StockStore>(std::move(settings));
  // Before the lists are read: reading them may already have something to tell.
  store_->on_notice([this](const stock::StoreNotice& n) { queue_store_notice(n); });
  _build_ui();
  store_->_stock_load();
  _update_summary_label_from_data();
  // Signals last: nothing above runs a handler.
  wire();
}

DepoTab::~DepoTab() = default;

void DepoTab::_build_ui() {
  build_depo_widgets(this, w_);
  search_ = new StockSearch(*this);
  // Above the tab's scrolling content, so that it is in sight whatever the user scrolls to.
  tour_notice_ = new QLabel(QString::fromUtf8(kTourStockNoticeText), this);
  tour_notice_->setObjectName(QStringLiteral("depoTourNotice"));
  tour_notice_->setTextFormat(Qt::PlainText);
  tour_notice_->setWordWrap(true);
  tour_notice_->setStyleSheet(QStringLiteral(
      "QLabel#depoTourNotice { background: #422006; color: #fef3c7; border: 1px solid #fbbf24;"
      " border-radius: 8px; padding: 8px 12px; margin: 10px 14px 0 14px; font-size: 13px;"
      " font-weight: bold; }"));
  tour_notice_->hide();
  if (auto* col = qobject_cast<QVBoxLayout*>(layout())) col->insertWidget(0, tour_notice_);
}

void DepoTab::set_tour_notice_shown(bool shown) {
  if (tour_notice_) tour_notice_->setVisible(shown);
}

void DepoTab::wire() {
  store_->on_stock_changed([this] { emit stock_changed(); });
  DepoWidgets& w = w_;
  connect(w.btn_stock_save, &QPushButton::clicked, this, [this] { _stock_save_or_update(); });
  connect(w.btn_stock_clear, &QPushButton::clicked, this, [this] { _stock_clear_form(); });
  connect(w.btn_stock_delete, &QPushButton::clicked, this, [this] { _stock_delete_selected(); });
  connect(w.btn_barcode_generate, &QPushButton::clicked, this, [this] { _stock_generate_barcode(); });
  connect(w.btn_barcode_find, &QPushButton::clicked, this, [this] { _stock_focus_by_barcode_input(); });
  connect(w.stock_barcode_edit, &QLineEdit::returnPressed, this, [this] { _stock_focus_by_barcode_input(); });
  connect(w.btn_mov_add, &QPushButton::clicked, this, [this] { _stock_add_movement(); });
  connect(w.stock_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { _stock_fill_form_from_selection(); });
  connect(w.btn_export_pdf, &QPushButton::clicked, this, [this] { _stock_export_pdf(); });
  connect(w.btn_export_excel, &QPushButton::clicked, this, [this] { _stock_export_excel(); });
  connect(w.btn_export_json, &QPushButton::clicked, this, [this] { _stock_export_json(); });
  connect(w.btn_mov_pdf, &QPushButton::clicked, this, [this] { _movements_export_pdf(); });
  connect(w.btn_mov_clear, &QPushButton::clicked, this, [this] { _movements_clear(); });
  connect(w.stock_low_only_cb, &QCheckBox::toggled, this, [this] { _stock_refresh_tables(); });
}

const std::vector<InventoryRow>& DepoTab::_stock_rows_cache() const {
  return w_.stock_table->inventory()->rows();
}

void DepoTab::_stock_refresh_tables() {
  // Until the first show only the banner is kept current: filling 100 000 rows nobody looks at
  // would slow down the program's start.
  if (!_tables_populated && !isVisible()) {
    _update_summary_label_from_data();
    return;
  }
  const bool critical_only = w_.stock_low_only_cb->isChecked();
  InventoryFill fill = fill_inventory_table(w_.stock_table, store_->_stock_items, critical_only);
  store_->set_search_cache(std::move(fill.search_texts));
  // The rebuilt cells carry no highlight.
  search_->_stock_search_highlighted_rows.clear();
  w_.stock_summary_label->setText(qs(summary_banner_text(fill.summary, false)));
  fill_movement_table(w_.mov_table, store_->_stock_movements);
  if (!stock::trim_text(w_.stock_search->text().toStdString()).empty()) {
    try {
      search_->_stock_apply_search();
    } catch (const std::exception& error) {
      // The tables stand; the search runs again on the next keystroke.
      platform::log_ignored("stock tab: search again after a refresh", error);
    }
  }
  _tables_populated = true;
}

void DepoTab::_update_summary_label_from_data() {
  const StockSummary s = summarize_items(store_->_stock_items, w_.stock_low_only_cb->isChecked());
  w_.stock_summary_label->setText(qs(summary_banner_text(s, true)));
}

void DepoTab::ensure_tables_populated() {
  if (_tables_populated) return;
  // Marked first, so that the rebuild takes the full path even while the tab is hidden again.
  _tables_populated = true;
  try {
    _stock_refresh_tables();
    _maybe_flash_stock_critical_banner();
  } catch (const std::exception& error) {
    // The tables stay as far as they got.
    platform::log_ignored("stock tab: fill the tables", error);
  }
}

void DepoTab::_maybe_flash_stock_critical_banner() {
  const std::optional<std::string> msg = critical_stock_message(store_->_stock_items);
  if (!msg) return;
  // Only an existing status bar: QMainWindow::statusBar() would make one.
  auto* win = qobject_cast<QMainWindow*>(window());
  if (!win) return;
  auto* bar = win->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
  if (bar) bar->showMessage(qs(*msg), 8000);
}

void DepoTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!_tables_populated) QTimer::singleShot(0, this, [this] { ensure_tables_populated(); });
}

}  // namespace velkora::ui
