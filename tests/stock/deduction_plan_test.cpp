// Deducting takeoff totals from stock, worked out before anything changes: whole totals only, in
// the totals' order, each seeing what the totals before it left on a card; and the card suggested
// for an item without a stored link.
#include "cad_engine/stock/deduction_plan.h"

#include <gtest/gtest.h>

#include "cad_engine/stock/deduction_match.h"

using namespace velkora::stock;

namespace {

Record card(const std::string& id, const std::string& code, const std::string& name, Record qty,
            Record price = 0.0, const std::string& barcode = "") {
  Record r = Record::object();
  r["id"] = id;
  r["code"] = code;
  r["barcode"] = barcode;
  r["name"] = name;
  r["qty"] = std::move(qty);
  r["price"] = std::move(price);
  return r;
}

Record totals_of(std::initializer_list<std::tuple<const char*, Record, const char*>> rows) {
  Record t = Record::object();
  for (const auto& [name, total, kind] : rows) {
    Record e = Record::object();
    e["kind"] = kind;
    e["unit"] = std::string(kind) == "cable" ? "m" : "adet";
    e["total"] = total;
    t[name] = e;
  }
  return t;
}

}  // namespace

TEST(DeductionPlan, TotalsOnOneCardAreServedInOrderAndNeverInPart) {
  const std::vector<Record> items = {card("c1", "PRZ", "Priz", 10, 12.5)};
  const Record matches = Record::parse(R"({"A": "c1", "B": "c1"})");
  const DeductionPlan p =
      plan_deduction(read_deduction_totals(totals_of({{"A", 6, "symbol"}, {"B", 6, "symbol"}})), items, matches);
  ASSERT_EQ(p.applied.size(), 1u);
  EXPECT_EQ(p.applied[0].dxf_name, "A");
  EXPECT_EQ(p.applied[0].stock_code, "PRZ");
  EXPECT_DOUBLE_EQ(p.applied[0].total_value, 75.0);
  ASSERT_EQ(p.steps.size(), 1u);
  EXPECT_EQ(p.steps[0].item, 0u);
  EXPECT_DOUBLE_EQ(p.steps[0].qty_after, 4.0);
  ASSERT_EQ(p.skipped_low_stock.size(), 1u);
  EXPECT_EQ(p.skipped_low_stock[0].dxf_name, "B");
  EXPECT_DOUBLE_EQ(p.skipped_low_stock[0].needed, 6.0);
  EXPECT_DOUBLE_EQ(p.skipped_low_stock[0].available, 4.0);
  EXPECT_TRUE(p.skipped_no_match.empty());
}

TEST(DeductionPlan, WhereEachTotalGoes) {
  std::vector<Record> items = {card("k", "KBL", "Kablo", 7.49, 3.0), card("p", "", "Priz", 5, "x"),
                               card("dup", "OLD", "Eski", 100), card("dup", "NEW", "Yeni", 2)};
  const Record matches =
      Record::parse(R"({"Kablo": "k", "Priz": "p", "Gone": "deleted-id", "Dup": "dup", "Zero": "p"})");
  const Record totals = Record::parse(R"({
    "Kablo": {"kind": "cable", "unit": "m", "total": 7.5},
    "Priz": {"total": 5},
    "Gone": {"kind": "symbol", "total": 1},
    "Loose": {"kind": "exploded", "unit": "kopya", "total": "3"},
    "Zero": {"total": 0},
    "Bad": {"total": "çok"},
    "NotARecord": 4,
    "Dup": {"total": 2}
  })");
  const std::vector<DeductionTotal> read = read_deduction_totals(totals);
  ASSERT_EQ(read.size(), 7u);  // the entry that is not a record is left out
  EXPECT_EQ(read[1].kind, "symbol");
  EXPECT_EQ(read[1].unit, "adet");
  EXPECT_DOUBLE_EQ(read[5].total, 0.0);

  const DeductionPlan p = plan_deduction(read, items, matches);
  // 7.5 m against 7.49: short, the card keeps 7.49.
  ASSERT_EQ(p.skipped_low_stock.size(), 1u);
  EXPECT_EQ(p.skipped_low_stock[0].dxf_name, "Kablo");
  EXPECT_DOUBLE_EQ(p.skipped_low_stock[0].available, 7.49);
  // A total equal to the quantity leaves 0; a price that is not a number counts as 0; a repeated
  // id takes the last card.
  ASSERT_EQ(p.applied.size(), 2u);
  EXPECT_EQ(p.applied[0].dxf_name, "Priz");
  EXPECT_EQ(p.applied[0].stock_code, "");
  EXPECT_DOUBLE_EQ(p.applied[0].price, 0.0);
  EXPECT_DOUBLE_EQ(p.steps[0].qty_after, 0.0);
  EXPECT_EQ(p.applied[1].stock_code, "NEW");
  EXPECT_EQ(p.steps[1].item, 3u);
  // A stale link and no link at all are both unmatched; 0 and unreadable totals go nowhere.
  ASSERT_EQ(p.skipped_no_match.size(), 2u);
  EXPECT_EQ(p.skipped_no_match[0].dxf_name, "Gone");
  EXPECT_EQ(p.skipped_no_match[1].dxf_name, "Loose");
  EXPECT_DOUBLE_EQ(p.skipped_no_match[1].qty, 3.0);
  EXPECT_EQ(p.skipped_no_match[1].unit, "kopya");
  // Planning changes no card.
  EXPECT_EQ(items[0]["qty"], 7.49);
  EXPECT_TRUE(read_deduction_totals(Record::array()).empty());
}

TEST(MatchSuggester, NormalisedKeys) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {{"Priz 2'li", "priz2li"}, {"  A-B_c.9 ", "abc9"}, {"ŞALTER (3x16A)", "şalter3x16a"},
                        {"İ", "i\xCC\x87"},        {"—·/", ""}};
  for (const Case& c : cases) EXPECT_EQ(MatchSuggester::_norm_key(c.in), c.out) << c.in;
}

TEST(MatchSuggester, SuggestionsAmongAFewCards) {
  const std::vector<Record> items = {card("pri", "PRI", "Başka", 1),   card("exact", "X1", "Anahtar", 1),
                                     card("priz", "PRIZ", "Priz", 1),  card("long", "L", "Kablo NYM 3x2.5", 1),
                                     card("later", "PRIZ", "Priz", 1)};
  MatchSuggester s(items);
  struct Case {
    const char* name;
    const char* id;
  };
  const Case cases[] = {
      {"Priz 2'li", "priz"},     // "priz" (4 characters) lies in "priz2li"; "pri" is too short
      {"anahtar", "exact"},      // the normalised name equals a name
      {"PRIZ", "priz"},          // equal keys: the first card that claims one keeps it
      {"NYM3", "long"},          // the name (4 characters) lies in a card's name
      {"NYM", ""},               // ... but 3 characters are not enough
      {"--", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(s._auto_suggest(c.name), c.id) << c.name;
  const std::vector<Record> none;
  EXPECT_EQ(MatchSuggester(none)._auto_suggest("Priz"), "");
}

TEST(MatchSuggester, ManyCardsTakeTheFirstSubstringHit) {
  std::vector<Record> items;
  for (int i = 0; i < 6000; ++i)
    items.push_back(card("id" + std::to_string(i), "C" + std::to_string(i), "Ürün " + std::to_string(i), 1));
  // Card 4000 would score best ("priz" lies in the name), but above 5000 cards the first card
  // whose text holds the trimmed, lower-cased name wins.
  items[4000]["code"] = "PRIZ";
  items[5500]["barcode"] = "869 priz 2'li";
  MatchSuggester s(items);
  EXPECT_EQ(s._auto_suggest(" Priz 2'li "), "id5500");
  EXPECT_EQ(s._auto_suggest("ürün 12"), "id12");
  EXPECT_EQ(s._auto_suggest("yok böyle"), "");
  // The dialog's one-go lookup (several threads) gives the same answers, in order, from a fresh
  // suggester as from one whose indexes are built.
  const std::vector<std::string> names = {" Priz 2'li ", "ürün 12", "yok böyle", "c5999", "", "PRIZ"};
  const std::vector<std::string> want = {"id5500", "id12", "", "id5999", "", "id4000"};
  EXPECT_EQ(MatchSuggester(items).suggest_all(names), want);
  EXPECT_EQ(s.suggest_all(names), want);
  items.resize(5000);
  MatchSuggester scoring(items);
  EXPECT_EQ(scoring._auto_suggest("Priz 2'li"), "id4000");
  EXPECT_EQ(scoring.suggest_all({"Priz 2'li", "ürün 7"}), (std::vector<std::string>{"id4000", "id7"}));
}
