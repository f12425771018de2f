// The analytics dialog built offscreen over payloads: badges, the four tables and their texts.
#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include "cad_engine/ui/reports/analytics_dialog.h"

namespace velkora::ui {
namespace {

using Json = reports::AnalyticsJson;

// "title=value" of each badge on a tab page, left to right.
QStringList badges(QWidget* page) {
  // QLabel is itself a QFrame, so the object name is what keeps a badge's own labels out of the
  // match. findChildren returns children in creation order, and the result depends on that both
  // for the badge order and for finding the title label before the value label.
  QStringList out;
  for (QFrame* b : page->findChildren<QFrame*>(QStringLiteral("analyticsBadge"))) {
    const auto labels = b->findChildren<QLabel*>();
    out << labels.at(0)->text() + "=" + labels.at(1)->text();
  }
  return out;
}

// Needs a header item set on every column, because horizontalHeaderItem returns null for an unset
// one.
QStringList headers(const QTableWidget* t) {
  QStringList out;
  for (int c = 0; c < t->columnCount(); ++c) out << t->horizontalHeaderItem(c)->text();
  return out;
}

// Reads the item of each cell, so a dash or "0" must be a real item; a cell left without one would
// be a null pointer here.
QStringList row(const QTableWidget* t, int r) {
  QStringList out;
  for (int c = 0; c < t->columnCount(); ++c) out << t->item(r, c)->text();
  return out;
}

// The takeoff the program itself exports: totals and regions, no stock or cost keys.
const char* kPlain = R"({"groups": [{"name": "Lamba"}, {"name": "Kablo"}],
  "metraj_calculated": true,
  "regions": [
    {"name": "Kat 1", "items": {"Lamba": {"kind": "symbol", "final": 20}, "Kablo": {"kind": "cable", "final": 5.25}}},
    {"name": "Kat 1", "items": {"Lamba": {"kind": "symbol", "final": 28}}},
    {"name": "Genel", "items": {"Kablo": {"kind": "cable", "final": 7.25}}}],
  "totals": {"Kablo": {"kind": "cable", "unit": "m", "total": 12.5},
             "Lamba": {"kind": "symbol", "unit": "adet", "total": 48}}})";

// Without cost or stock keys the cost column and the cost and match-rate badges are absent, while
// the SKU, price and state cells stay and show a placeholder.
TEST(MetrajAnalyticsDialog, PlainTakeoffShowsCountsAndNoStockFigures) {
  MetrajAnalyticsDialog d(Json::parse(kPlain));
  EXPECT_EQ(d.windowTitle(), QStringLiteral("📊 Profesyonel metraj analizi"));
  EXPECT_TRUE(d.isModal());
  EXPECT_EQ(d.size(), QSize(900, 620));
  QTabWidget* tabs = d.findChild<QTabWidget*>(QStringLiteral("metrajAnalyticsTabs"));
  ASSERT_TRUE(tabs);
  ASSERT_EQ(tabs->count(), 4);
  // Joining the four captions checks their texts and their order in one comparison.
  EXPECT_EQ(tabs->tabText(0) + tabs->tabText(1) + tabs->tabText(2) + tabs->tabText(3),
            QStringLiteral("📌 Özet🗺 Region kıyas🏆 Top N🔗 Eşleşme"));

  // Symbols and cables are summed apart: 48 pieces of Lamba, and 12.5 m of Kablo shown with two
  // decimals.
  EXPECT_EQ(badges(tabs->widget(0)),
            (QStringList{"Toplam grup=2", "Kalem=2", "Toplam adet=48", "Kablo (m)=12.50"}));
  auto* summary = d.findChild<QTableWidget*>(QStringLiteral("summaryTable"));
  ASSERT_TRUE(summary);
  EXPECT_EQ(headers(summary), (QStringList{"Kalem", "Tip", "Toplam"}));
  EXPECT_EQ(row(summary, 0), (QStringList{"Lamba", "symbol", "48"}));
  EXPECT_EQ(row(summary, 1), (QStringList{"Kablo", "cable", "12.50"}));
  EXPECT_EQ(summary->item(0, 2)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
  EXPECT_EQ(summary->editTriggers(), QAbstractItemView::NoEditTriggers);

  // Two regions of one name are two columns, each counted once in the total.
  auto* matrix = d.findChild<QTableWidget*>(QStringLiteral("regionMatrixTable"));
  ASSERT_TRUE(matrix);
  EXPECT_EQ(headers(matrix), (QStringList{"Kalem", "Kat 1", "Kat 1", "Genel", "Toplam"}));
  // Kablo is missing from the second "Kat 1", which gives "0" and not a dash; 5.25 + 0 + 7.25 =
  // 12.50.
  EXPECT_EQ(row(matrix, 0), (QStringList{"Kablo", "5.25", "0", "7.25", "12.50"}));
  EXPECT_EQ(row(matrix, 1), (QStringList{"Lamba", "20", "28", "0", "48"}));
  EXPECT_EQ(matrix->item(1, 4)->foreground().color(), QColor("#a78bfa"));

  auto* top = d.findChild<QTableWidget*>(QStringLiteral("topItemsTable"));
  ASSERT_TRUE(top);
  EXPECT_EQ(headers(top), (QStringList{"Kalem", "SKU", "Tip", "Adet", "Birim Fiyat", "Toplam Tutar"}));
  EXPECT_EQ(row(top, 0), (QStringList{"Lamba", "—", "symbol", "48", "—", "—"}));

  // These three badges stay at zero when the payload has no stock_summary. They do not count the
  // table below, whose two rows both read as unmatched.
  EXPECT_EQ(badges(tabs->widget(3)), (QStringList{"Eşleşmiş=0", "Eşleşmemiş=0", "Eksik stok=0"}));
  auto* match = d.findChild<QTableWidget*>(QStringLiteral("matchTable"));
  ASSERT_TRUE(match);
  // One row per item name, not per region entry: Lamba occurs in two regions and still takes a
  // single row.
  ASSERT_EQ(match->rowCount(), 2);
  for (int r = 0; r < 2; ++r) {
    EXPECT_EQ(match->item(r, 5)->text(), QStringLiteral("⊘ Eşleşmemiş"));
    EXPECT_EQ(match->item(r, 5)->foreground().color(), QColor("#94a3b8"));
  }

  auto* close = d.findChild<QPushButton*>(QStringLiteral("metrajAnalyticsCloseBtn"));
  ASSERT_TRUE(close);
  EXPECT_EQ(close->text(), QStringLiteral("Kapat"));
  // The dialog has to be visible first, otherwise the isVisible check after the click would hold
  // even if the button did nothing.
  d.show();
  close->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_FALSE(d.isVisible());
}

TEST(MetrajAnalyticsDialog, StockAndCostKeysAddBadgesColumnAndStates) {
  // Groups, totals and region items differ on purpose: one group, two totals and three region
  // items, so each expected count shows which key it is read from. "Fiş" exists only in the region
  // and has no kind.
  const Json payload = Json::parse(R"({"groups": [{"name": "Priz", "product_sku": "P-1", "unit_price": 1234.5}],
    "totals": {"Priz": {"kind": "symbol", "total": 12345}, "Kablo": {"kind": "cable", "total": 3}},
    "totals_cost": {"Priz": 15240.25},
    "grand_total_cost": 15240.25,
    "stock_summary": {"matched": 2, "unmatched": 1, "missing": 4},
    "regions": [{"name": "A", "items": {
      "Priz": {"kind": "symbol", "final": 12345, "stock_status": "insufficient", "product_sku": "P-1", "stock_qty": 1500},
      "Kablo": {"kind": "cable", "final": 3, "stock_status": "ok"},
      "Fiş": {"final": 2, "stock_status": "garip"}}}]})");
  MetrajAnalyticsDialog d(payload);
  QTabWidget* tabs = d.tabs();
  // The rate is matched over all three stock counts: 2 / (2 + 1 + 4) = 28.57, shown as 29%. Badges
  // group thousands with a dot (12.345), while the table cells below keep 12345.
  EXPECT_EQ(badges(tabs->widget(0)), (QStringList{"Toplam grup=1", "Kalem=2", "Toplam adet=12.345", "Kablo (m)=3.00",
                                                  "Toplam tutar (TL)=15.240,25", "Eşleşme oranı=29%"}));
  auto* summary = d.findChild<QTableWidget*>(QStringLiteral("summaryTable"));
  EXPECT_EQ(headers(summary), (QStringList{"Kalem", "Tip", "Toplam", "Tutar (TL)"}));
  // The cost is read from totals_cost and not multiplied out: 1234.5 times 12345 would be over 15
  // million, not 15.240,25.
  EXPECT_EQ(row(summary, 0), (QStringList{"Priz", "symbol", "12345", "15.240,25"}));
  EXPECT_EQ(row(summary, 1), (QStringList{"Kablo", "cable", "3.00", "—"}));
  auto* top = d.findChild<QTableWidget*>(QStringLiteral("topItemsTable"));
  EXPECT_EQ(row(top, 0), (QStringList{"Priz", "P-1", "symbol", "12345", "1.234,50", "15.240,25"}));

  EXPECT_EQ(badges(tabs->widget(3)), (QStringList{"Eşleşmiş=2", "Eşleşmemiş=1", "Eksik stok=4"}));
  auto* match = d.findChild<QTableWidget*>(QStringLiteral("matchTable"));
  // Three rows although totals names two items, because the match table is filled from the region
  // items.
  ASSERT_EQ(match->rowCount(), 3);
  EXPECT_EQ(row(match, 0), (QStringList{"Priz", "symbol", "12345", "P-1", "1.500", "⚠ Yetersiz"}));
  EXPECT_EQ(match->item(0, 5)->foreground().color(), QColor("#dc2626"));
  EXPECT_EQ(row(match, 1), (QStringList{"Kablo", "cable", "3.00", "—", "—", "✅ Eşleşmiş"}));
  // A stock_status outside the known set shows "?" instead of being taken for matched or
  // unmatched.
  EXPECT_EQ(row(match, 2).last(), QStringLiteral("?"));
}

TEST(MetrajAnalyticsDialog, WithoutRegionsTheRegionTabShowsItsHint) {
  // Three ways to have no regions: an object without the key, a null value and an array. The last
  // two are not objects at all and must still build a dialog.
  for (const Json& payload : {Json::parse(R"({"totals": {"Priz": {"total": 3}}})"), Json(), Json::array()}) {
    MetrajAnalyticsDialog d(payload);
    // The table is not created at all, rather than created empty; the hint label is the single
    // label on the page.
    EXPECT_FALSE(d.findChild<QTableWidget*>(QStringLiteral("regionMatrixTable")));
    const auto labels = d.tabs()->widget(1)->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_TRUE(labels[0]->text().startsWith(QStringLiteral("Bölge tanımı yok ya da hesap henüz yapılmamış.\n")));
    EXPECT_TRUE(labels[0]->wordWrap());
    // The match table does exist, with no rows even for the payload that has a total for Priz,
    // since totals do not feed it.
    EXPECT_EQ(d.findChild<QTableWidget*>(QStringLiteral("matchTable"))->rowCount(), 0);
  }
}

}  // namespace
}  // namespace velkora::ui
