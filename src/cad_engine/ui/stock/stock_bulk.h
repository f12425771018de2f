#pragma once
// The stock tab's side of an import worked out off the GUI thread: the plan is put in place, and
// the tab's view follows, as DepoTab::bulk_import_items does for rows applied at once.
#include "cad_engine/stock/stock_bulk.h"

namespace velkora::ui {

class DepoTab;

// Puts the plan in place and saves (stock::commit_bulk_import), then empties the search texts,
// rebuilds the view and shows the critical-stock warning. GUI thread only.
stock::BulkImportResult commit_bulk_import(DepoTab& tab, stock::BulkImportPlan&& plan);

}  // namespace velkora::ui
