#pragma once
// The ledger browser "📒 Stok hareket": the movement ledger page by page, newest booking first,
// under date, product, project and type filters, with the last 30 days' figures and exports of
// the filtered rows as CSV and as a PDF summary.
#include <cstdint>
#include <functional>
#include <memory>

#include <QPointer>
#include <QWidget>

#include "cad_engine/stock/movement_ledger.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QTableWidget;

namespace velkora::ui {

class DepoTab;
class Prompts;

class StockMovementsTab : public QWidget {
  Q_OBJECT
 public:
  static constexpr std::int64_t PAGE_SIZE = 500;

  // Where the tab finds its ledger; the process-wide store by default. May throw.
  using LedgerSource = std::function<stock::StockMovementStore&()>;
  // The save dialog: title, proposed path, filter; an empty text when cancelled.
  using SaveFileChooser =
      std::function<QString(QWidget* parent, const QString& title, const QString& proposed, const QString& filter)>;

  // Builds the tab and loads the figures and the first page; a ledger that cannot be opened
  // leaves "—", an empty table and an empty page label. With `depo_tab`, its stock_changed
  // reloads the tab. `prompts` null: the real message boxes.
  explicit StockMovementsTab(DepoTab* depo_tab = nullptr, QWidget* parent = nullptr,
                             std::shared_ptr<Prompts> prompts = nullptr, LedgerSource ledger = {});
  ~StockMovementsTab() override;

  void set_prompts(std::shared_ptr<Prompts> prompts);
  void set_save_file_chooser(SaveFileChooser chooser) { choose_save_ = std::move(chooser); }

  // The current filters as the ledger takes them.
  stock::LedgerFilter current_filter() const;
  std::int64_t page_offset() const { return offset_; }

  // The figures line from the ledger's last 30 days. Throws on a ledger error.
  void _reload_kpis();
  // The page at the current offset with the current filters. Throws on a ledger error; the table
  // keeps what it showed then.
  void _reload_table();

  // The buttons' actions. Any failure (the ledger, the target file, anything else) is shown in a
  // message box; none leaves the action.
  void on_apply();
  void on_prev_page();
  void on_next_page();
  void _export_csv();
  void _export_pdf();

  QLabel* kpi_label() const { return kpi_label_; }
  QDateEdit* from_date() const { return from_date_; }
  QDateEdit* to_date() const { return to_date_; }
  QLineEdit* product_edit() const { return product_edit_; }
  QLineEdit* project_edit() const { return project_edit_; }
  QComboBox* type_combo() const { return type_combo_; }
  QPushButton* apply_button() const { return btn_apply_; }
  QPushButton* csv_button() const { return btn_csv_; }
  QPushButton* pdf_button() const { return btn_pdf_; }
  QPushButton* prev_button() const { return btn_prev_; }
  QPushButton* next_button() const { return btn_next_; }
  QLabel* page_label() const { return page_label_; }
  QTableWidget* table() const { return table_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void build_ui();
  void wire();
  // The ledger, looked up again after a failed lookup so that a ledger that becomes usable later
  // shows without a restart. Throws when it still cannot be had.
  stock::StockMovementStore& ledger();
  void on_stock_changed();
  void set_row(int row, const stock::StockMovementRow& r);
  // Runs a user action; every failure becomes an error box instead of leaving the slot.
  void run_action(const std::function<void()>& action);
  Prompts& prompts();

  QPointer<DepoTab> depo_tab_;
  std::shared_ptr<Prompts> prompts_;
  SaveFileChooser choose_save_;
  LedgerSource source_;
  stock::StockMovementStore* store_ = nullptr;
  std::int64_t offset_ = 0;

  QLabel* kpi_label_ = nullptr;
  QDateEdit* from_date_ = nullptr;
  QDateEdit* to_date_ = nullptr;
  QLineEdit* product_edit_ = nullptr;
  QLineEdit* project_edit_ = nullptr;
  QComboBox* type_combo_ = nullptr;
  QPushButton* btn_apply_ = nullptr;
  QPushButton* btn_csv_ = nullptr;
  QPushButton* btn_pdf_ = nullptr;
  QPushButton* btn_prev_ = nullptr;
  QPushButton* btn_next_ = nullptr;
  QLabel* page_label_ = nullptr;
  QTableWidget* table_ = nullptr;
};

}  // namespace velkora::ui
