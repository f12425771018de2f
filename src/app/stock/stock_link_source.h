#pragma once
// What the selection-group rows ask of the stock to link a group to a stock card: the number of
// cards, a bounded search, the stored links and the card behind a link, and storing a link. The
// stock tab answers it in the program; tests hand in a stock of their own.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cad_engine/stock/stock_record.h"

namespace velkora::ui {
class DepoTab;
}

namespace velkora::app {

class StockLinkSource {
 public:
  virtual ~StockLinkSource() = default;
  // The number of stock cards.
  virtual std::size_t item_count() const = 0;
  // Up to `limit` cards whose code, barcode or name contains the query, in the stock's order.
  virtual std::vector<stock::Record> search_top_matches(const std::string& query, int limit) const = 0;
  // The stored links, group name -> card id, read afresh.
  virtual stock::Record dxf_matches() const = 0;
  // The card with this id, or none.
  virtual std::optional<stock::Record> find_item_by_id(const std::string& id) const = 0;
  // Stores the link of `group_name` (an id) or removes it (none); throws when it could not.
  virtual void set_dxf_match(const std::string& group_name, const std::optional<std::string>& id) = 0;
};

// The stock tab as a source of links; answers as an empty stock once the tab is gone.
std::shared_ptr<StockLinkSource> stock_links_of(ui::DepoTab* tab);

}  // namespace velkora::app
