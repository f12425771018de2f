// The stock tab's bulk interface: the import/export tab reaches the stock only through it.
#include "cad_engine/ui/stock/stock_bulk.h"

#include "cad_engine/ui/stock/stock_tab.h"

namespace velkora::ui {

std::optional<stock::Record> DepoTab::_normalize_bulk_record(const stock::Record& raw) {
  return stock::normalize_bulk_record(raw);
}

stock::BulkImportResult commit_bulk_import(DepoTab& tab, stock::BulkImportPlan&& plan) {
  stock::BulkImportResult res = stock::commit_bulk_import(tab.store(), std::move(plan));
  // The search texts describe the old rows; the rebuild makes them anew.
  tab.store().set_search_cache({});
  tab._stock_refresh_tables();
  tab._maybe_flash_stock_critical_banner();
  return res;
}

stock::BulkImportResult DepoTab::bulk_import_items(const std::vector<stock::Record>& rows,
                                                   std::string_view strategy) {
  stock::BulkImportPlan plan =
      stock::plan_bulk_import(stock::bulk_card_keys(*store_), stock::RecordRows(rows),
                              stock::parse_merge_strategy(strategy), [this] { return store_->_stock_next_id(); });
  return commit_bulk_import(*this, std::move(plan));
}

std::vector<stock::Record> DepoTab::bulk_export_items() const { return stock::bulk_export_items(*store_); }

stock::StockCounts DepoTab::stock_counts_snapshot() const { return stock::stock_counts_snapshot(*store_); }

}  // namespace velkora::ui
