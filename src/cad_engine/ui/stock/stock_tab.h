#pragma once
// The stock tab "📦 Depo Stok Yönetimi": owner of the user's stock (the StockStore) and its view,
// the card and movement forms, the search, the summary banner, the inventory table, the newest
// movements and the critical-stock warning in the main window's status bar.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include "cad_engine/stock/stock_bulk.h"
#include "cad_engine/stock/stock_store.h"
#include "cad_engine/ui/stock/stock_layout.h"

class QLabel;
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
  // What each inventory row shows of its card, in row order (held by the table's model).
  const std::vector<InventoryRow>& _stock_rows_cache() const;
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

  // The boxes the card and movement forms open (real message boxes unless replaced); also the
  // warnings of the store (data it could not read or write, an unusable ledger), each shown once
  // on the next turn of the event loop.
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
  // Reports of the tab's own lists and clearing the movement list (depo_reports.cpp).
  // The save-file dialog of the reports: (parent, title, start path, filter) -> the chosen path,
  // empty when cancelled. QFileDialog until set.
  using SaveDialog = std::function<QString(QWidget*, const QString&, const QString&, const QString&)>;
  void set_save_dialog(SaveDialog dialog) { save_dialog_ = std::move(dialog); }
  // "stok_raporu_{yyyyMMdd_HHmm}.{ext}" for now.
  QString _stock_default_export_name(const QString& ext) const;
  stock::Record _stock_summary_payload() const;
  stock::Record _stock_build_report_dict() const;
  // Slots of "JSON", "Excel" and "PDF rapor": ask for a file, write it, say how it went.
  void _stock_export_json();
  void _stock_export_excel();
  void _stock_export_pdf();
  // Writers of the report files; they throw on failure and leave no half file.
  void _render_stock_xlsx(const std::filesystem::path& out) const;
  void _render_stock_pdf(const std::filesystem::path& out) const;
  void _render_movements_pdf(const std::filesystem::path& out) const;
  // Slot of "📄 Hareketleri PDF al": the movement-list PDF, then the offer to clear the list.
  void _movements_export_pdf();
  // Slot of "🗑 Hareketleri sıfırla": empties the movement list (cards and ledger untouched) after
  // asking, unless `_force_no_confirm`.
  void _movements_clear(bool _force_no_confirm = false);

  // Deducts a takeoff from the stock (depo_deduction.cpp): `totals` is the "totals" map of a
  // calculation (item name -> {"kind", "unit", "total"}), `dxf_filename` the drawing's file name,
  // `project_name` the project booked with the ledger rows. Shows the matching dialog and, when
  // the user confirms, stores its links, deducts every linked total its card covers (whole, in the
  // totals' order), saves the lists, books one "OUT" ledger row per deducted total, offers the
  // report PDF (not during a tour) and ends with a summary. When the lists cannot be saved the
  // deduction is taken back and no ledger row is booked. Returns the number of totals deducted.
  int run_dxf_deduction(const stock::Record& totals, const std::string& dxf_filename = {},
                        const std::string& project_name = {});
  // Tells the running tour of an event of this tab ("deduction_done"); unset: nobody is told.
  void set_tour_event(std::function<void(const std::string&)> fn) { tour_event_ = std::move(fn); }
  // The notice at the top of the tab while a guided tour runs: the tour keeps the stock in memory
  // and puts it back when it ends, so whatever the user changes here meanwhile goes with it.
  void set_tour_notice_shown(bool shown);
  QLabel* tour_notice() const { return tour_notice_; }

  // Bulk interface of the import/export tab (depo_bulk.cpp). One foreign row as a card, or
  // nothing when it is rejected; needs no tab.
  static std::optional<stock::Record> _normalize_bulk_record(const stock::Record& raw);
  // Applies import rows with a strategy ("merge_skip", "merge_update", "replace_all"; any other
  // text is "merge_skip"), saves, rebuilds the view and shows the critical-stock warning.
  stock::BulkImportResult bulk_import_items(const std::vector<stock::Record>& rows,
                                            std::string_view strategy = "merge_skip");
  // Every card as an export record, in list order.
  std::vector<stock::Record> bulk_export_items() const;
  // The number of cards and of entries of the movement list.
  stock::StockCounts stock_counts_snapshot() const;

 signals:
  // After every save of the stock lists, also when a running tour suppressed the write.
  void stock_changed();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void _build_ui();
  void wire();
  // The store's notices, shown once the event loop runs (depo_notices.cpp).
  void queue_store_notice(const stock::StoreNotice& notice);
  void show_store_notice(const stock::StoreNotice& notice);


  std::unique_ptr<stock::StockStore> store_;
  DepoWidgets w_;
  StockSearch* search_ = nullptr;

  // Report actions.
  enum class ReportFormat { Json, Excel, Pdf };
  void run_stock_export(ReportFormat format);
  QString ask_save_path(const QString& title, const QString& start, const QString& filter);
  std::shared_ptr<Prompts> prompts_;
  SaveDialog save_dialog_;
  std::function<void(const std::string&)> tour_event_;
  QLabel* tour_notice_ = nullptr;
};

// The text of the tour notice.
inline constexpr const char* kTourStockNoticeText =
    "🎓 Öğrenim turu sürüyor. Bu sırada depoda yaptığınız değişiklikler (yeni kartlar, stok "
    "hareketleri, eşleştirmeler) kaydedilmez ve tur bitince geri alınır.";

}  // namespace velkora::ui
