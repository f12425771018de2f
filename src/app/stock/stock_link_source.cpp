/*
 * Answers the link requests of the selection-group rows by passing each one to the store of the
 * stock tab. The tab is held weakly and tested on each call, so a source may outlive it.
 */
#include "app/stock/stock_link_source.h"

#include <QPointer>

#include "cad_engine/ui/stock/stock_tab.h"

namespace velkora::app {

namespace {

class DepoTabLinks final : public StockLinkSource {
 public:
  explicit DepoTabLinks(ui::DepoTab* tab) : tab_(tab) {}

  std::size_t item_count() const override { return tab_ ? tab_->store()._stock_items.size() : 0; }

  std::vector<stock::Record> search_top_matches(const std::string& query, int limit) const override {
    std::vector<stock::Record> out;
    if (!tab_) return out;
    // Each hit is copied out of the store, so the caller keeps no pointer into it.
    for (const stock::Record* r : tab_->store().search_top_matches(query, limit)) out.push_back(*r);
    return out;
  }

  stock::Record dxf_matches() const override {
    return tab_ ? tab_->store().dxf_matches() : stock::Record::object();
  }

  std::optional<stock::Record> find_item_by_id(const std::string& id) const override {
    if (!tab_) return std::nullopt;
    const stock::Record* r = tab_->store().find_item_by_id(id);
    return r ? std::optional<stock::Record>(*r) : std::nullopt;
  }

  void set_dxf_match(const std::string& group_name, const std::optional<std::string>& id) override {
    // Reads fall back to empty answers, but a write throws, so the caller learns that nothing was
    // stored.
    if (!tab_) throw std::runtime_error("stock tab is gone");
    tab_->store().set_dxf_match(group_name, id ? std::optional<std::string_view>(*id) : std::nullopt);
  }

 private:
  // QPointer turns null by itself when the tab is destroyed.
  QPointer<ui::DepoTab> tab_;
};

}  // namespace

std::shared_ptr<StockLinkSource> stock_links_of(ui::DepoTab* tab) {
  if (!tab) return nullptr;
  return std::make_shared<DepoTabLinks>(tab);
}

}  // namespace velkora::app
