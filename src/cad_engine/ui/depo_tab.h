#pragma once
// The stock tab "📦 Depo Stok Yönetimi": owner of the user's stock (the StockStore) and its view,
// the card and movement forms, the search, the summary banner, the inventory table, the newest
// movements and the critical-stock warning in the main window's status bar.
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "cad_engine/stock/stock_store.h"
#include "cad_engine/ui/depo_layout.h"

class QSettings;
class QShowEvent;

namespace velkora::ui {

class Prompts;
class StockSearch;

class DepoTab : public QWidget {
  Q_OBJECT
 public:
  // Builds the tab and loads the stock from `settings` (null: the store of ("Qirana",
  // "Marlune")). The tables stay empty until the tab is first shown; the banner shows the loaded
  // data at once.
  explicit DepoTab(QWidget* parent = nullptr, std::unique_ptr<QSettings> settings = nullptr);
  ~DepoTab() override;

  stock::StockStore& store() { return *store_; }
  DepoWidgets& widgets() { return w_; }
  StockSearch& search() { return *search_; }

  // True once the tables were filled; from then on every rebuild fills them.
  bool _tables_populated = false;
  // The card of each inventory row, in row order.
  std::vector<stock::Record> _stock_rows_cache;
  // The lower-cased "code barcode name" of each inventory row, in row order (kept by the store,
  // whose lookups use it too).
  const std::vector<std::string>& _stock_search_cache() const { return store_->search_cache(); }

  // Rebuilds both tables and the banner; while the tab was never filled and is hidden, only the
  // banner. Re-runs the search when the search field holds text.
  void _stock_refresh_tables();
  // The banner from the card list alone (counts with thousands separators); tables untouched.
  void _update_summary_label_from_data();
  // The first filling of the tables and the critical-stock warning; later calls do nothing.
  // Failures are swallowed.
  void ensure_tables_populated();
  // Shows the critical-stock warning for 8 s in the top-level window's status bar, when any card
  // with a minimum above 0 is at or below it and that window has a status bar.
  void _maybe_flash_stock_critical_banner();

  // The boxes the card and movement forms open (real message boxes unless replaced).
  void set_prompts(std::shared_ptr<Prompts> prompts);
  Prompts& prompts();

  // Card form: saves the form as a new card or over the selected one (with its ledger row),
  // empties the form, deletes the selected card after asking, shows the selected row's card.
  void _stock_save_or_update();
  void _stock_clear_form();
  void _stock_delete_selected();
  void _stock_fill_form_from_selection();
  // Selects the shown row of the card `item_id` (trimmed), which fills the form.
  void _stock_select_row_by_id(const std::string& item_id);
  // Barcodes: a new one into the barcode field; finding the shown row of the typed barcode (and
  // booking the scan movement when that is switched on).
  void _stock_generate_barcode();
  void _stock_focus_by_barcode_input();
  // True when a shown row carries `barcode` (trimmed cells compared); that row is then selected.
  bool _stock_select_row_by_barcode(const std::string& barcode);
  void _stock_apply_scanned_movement(const std::string& barcode);
  // Movement form: books a receipt or an issue against the selected card (with its ledger row).
  void _stock_add_movement();

 signals:
  // After every save of the stock lists, also when a running tour suppressed the write.
  void stock_changed();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void _build_ui();
  void wire();

  // The report actions have their own module; until it is in, their buttons are connected here
  // and do nothing.
  void _stock_export_pdf() {}
  void _stock_export_excel() {}
  void _stock_export_json() {}
  void _movements_export_pdf() {}
  void _movements_clear() {}

  std::unique_ptr<stock::StockStore> store_;
  DepoWidgets w_;
  StockSearch* search_ = nullptr;
  std::shared_ptr<Prompts> prompts_;
};

}  // namespace velkora::ui
