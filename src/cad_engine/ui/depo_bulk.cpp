// The stock tab's bulk interface: the import/export tab reaches the stock only through it.
#include "cad_engine/ui/depo_tab.h"

namespace velkora::ui {

std::optional<stock::Record> DepoTab::_normalize_bulk_record(const stock::Record& raw) {
  return stock::normalize_bulk_record(raw);
}

stock::BulkImportResult DepoTab::bulk_import_items(const std::vector<stock::Record>& rows,
                                                   std::string_view strategy) {
  stock::BulkImportResult res = stock::bulk_import_items(*store_, rows, stock::parse_merge_strategy(strategy));
  // The search texts describe the old rows; the rebuild makes them anew.
  store_->set_search_cache({});
  _stock_refresh_tables();
  _maybe_flash_stock_critical_banner();
  return res;
}

std::vector<stock::Record> DepoTab::bulk_export_items() const { return stock::bulk_export_items(*store_); }

stock::StockCounts DepoTab::stock_counts_snapshot() const { return stock::stock_counts_snapshot(*store_); }

}  // namespace velkora::ui
