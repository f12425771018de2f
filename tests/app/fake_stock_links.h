#pragma once
// A stock of the test's own behind the selection rows' stock-link combos: its cards, its stored
// links (group name -> card id), the searches asked of it, and a switch that makes storing fail.
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/stock/stock_link_source.h"
#include "cad_engine/stock/stock_record.h"

namespace velkora::test {

inline stock::Record stock_card(const std::string& id, const std::string& code, const std::string& name) {
  stock::Record r = stock::Record::object();
  r["id"] = id;
  r["code"] = code;
  r["barcode"] = "";
  r["name"] = name;
  return r;
}

struct FakeStock : app::StockLinkSource {
  std::vector<stock::Record> cards;
  stock::Record links = stock::Record::object();
  bool refuse = false;
  std::vector<std::pair<std::string, int>> searches;

  std::size_t item_count() const override { return cards.size(); }
  std::vector<stock::Record> search_top_matches(const std::string& q, int limit) const override {
    const_cast<FakeStock*>(this)->searches.emplace_back(q, limit);
    std::vector<stock::Record> out;
    const std::string needle = stock::lower_text(q);
    for (const stock::Record& c : cards)
      if (static_cast<int>(out.size()) < limit &&
          stock::lower_text(stock::field_text(c, "code") + " " + stock::field_text(c, "name")).find(needle) !=
              std::string::npos)
        out.push_back(c);
    return out;
  }
  stock::Record dxf_matches() const override { return links; }
  std::optional<stock::Record> find_item_by_id(const std::string& id) const override {
    for (const stock::Record& c : cards)
      if (stock::field_text(c, "id") == id) return c;
    return std::nullopt;
  }
  void set_dxf_match(const std::string& name, const std::optional<std::string>& id) override {
    if (refuse) throw std::runtime_error("refused");
    if (id) links[name] = *id; else links.erase(name);
  }
};

}  // namespace velkora::test
