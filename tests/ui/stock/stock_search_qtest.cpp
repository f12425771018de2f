// The stock tab's search: suggestions while typing, one search after a pause, highlighting and
// selecting the matching row, Enter for the next match with wrap-round, picking a suggestion, and
// the default (not Turkish) lower-casing of İ and I.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCompleter>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>

#include "cad_engine/ui/stock/inventory_table.h"
#include "cad_engine/ui/stock/stock_search.h"
#include "stock_fixture.h"

using namespace velkora;
using test::card;
using test::DepoFixture;
using test::Record;

namespace {

struct SearchFixture {
  DepoFixture f;
  ui::DepoTab* tab = nullptr;
  ui::StockSearch* s = nullptr;
  ui::InventoryTableView* t = nullptr;
  QLineEdit* field = nullptr;
  QLabel* banner = nullptr;

  explicit SearchFixture(const std::vector<Record>& items) {
    tab = &f.make(items);
    tab->resize(1400, 800);
    DepoFixture::show_and_fill(*tab);
    s = &tab->search();
    t = tab->widgets().stock_table;
    field = tab->widgets().stock_search;
    banner = tab->widgets().stock_summary_label;
  }
  // Types like a user would: the suggestions follow each change; the search waits for the pause.
  void type(const QString& text) {
    field->setFocus();
    field->clear();
    // One insertion per character: each is one change of the text, as a keystroke is (QTest's
    // key clicks know no letters beyond ASCII).
    for (const QChar ch : text) field->insert(QString(ch));
  }
  void settle() { QTest::qWait(ui::kSearchPauseMs + 100); }
  std::set<int> highlighted() const { return s->_stock_search_highlighted_rows; }
  QStringList suggestions() const {
    QStringList out;
    for (int i = 0; i < s->_search_completer_model->rowCount(); ++i)
      out << s->_search_completer_model->item(i)->text();
    return out;
  }
  bool cell_highlighted(int row) const {
    return test::background_of(t, row, ui::kColName) == ui::kSearchMatchColor;
  }
};

std::vector<Record> sample() {
  return {
      card("I1", "KB-1", "Kablo NYM 3x2,5", 10, 2, 1.0, "8690001"),
      card("I2", "LMP", "Lamba", 0, 0),  // critical: #4c1d1d
      card("I3", "KB-2", "Kablo NYA", 50, 2),
      card("I4", "", "Priz", 7, 1, 0.0, "86kb99"),
      card("I5", "KB-3", "Kablo ölçü", 8, 2),
  };
}

}  // namespace

TEST(StockSearch, TypingSuggestsAtOnceAndSearchesAfterThePause) {
  SearchFixture x(sample());
  QSignalSpy timeouts(x.s->_stock_search_timer, &QTimer::timeout);
  x.type("kb");
  // Suggestions come with every change, in table order; the barcode match is one of them.
  EXPECT_EQ(x.suggestions(), QStringList({"KB-1 | Kablo NYM 3x2,5", "KB-2 | Kablo NYA", "Priz", "KB-3 | Kablo ölçü"}));
  EXPECT_EQ(x.s->_search_completer_model->item(2)->data(ui::kSuggestionRowRole).toInt(), 3);
  EXPECT_TRUE(x.highlighted().empty());
  EXPECT_EQ(x.t->currentRow(), -1);

  x.settle();
  EXPECT_EQ(timeouts.count(), 1);  // one search for both keystrokes
  EXPECT_EQ(x.highlighted(), std::set<int>({0}));
  EXPECT_TRUE(x.cell_highlighted(0));
  EXPECT_EQ(x.t->currentRow(), 0);
  EXPECT_TRUE(x.t->selectionModel()->isRowSelected(0, {}));
  EXPECT_EQ(x.banner->text(), "Eşleşen: 4 / 5 satır — ilk eşleşme satır 1 (Enter ile sonraki)");
  // The table itself never changes through the search.
  EXPECT_EQ(x.t->rowCount(), 5);

  // Enter while the pause runs searches at once.
  x.type("lamba");
  EXPECT_TRUE(x.s->_stock_search_timer->isActive());
  QTest::keyClick(x.field, Qt::Key_Return);
  EXPECT_FALSE(x.s->_stock_search_timer->isActive());
  EXPECT_EQ(x.highlighted(), std::set<int>({1}));
  EXPECT_FALSE(x.cell_highlighted(0));  // the earlier highlight is gone...
  // ...and the critical row's own colour comes back once its highlight goes.
  x.s->_stock_clear_search_highlight();
  EXPECT_EQ(test::background_of(x.t, 1, ui::kColName), ui::kCriticalRowColor);
  EXPECT_EQ(test::background_of(x.t, 0, ui::kColName), QColor());

  // Clearing the field empties the suggestions.
  x.field->clear();
  EXPECT_TRUE(x.suggestions().isEmpty());
}

TEST(StockSearch, EnterVisitsEveryMatchAndWraps) {
  SearchFixture x(sample());
  x.type("kablo");
  x.settle();
  ASSERT_EQ(x.t->currentRow(), 0);
  std::vector<int> visited;
  std::vector<QString> banners;
  for (int i = 0; i < 3; ++i) {
    QTest::keyClick(x.field, Qt::Key_Return);
    visited.push_back(x.t->currentRow());
    banners.push_back(x.banner->text());
    EXPECT_EQ(x.highlighted(), std::set<int>({x.t->currentRow()}));
  }
  EXPECT_EQ(visited, (std::vector<int>{2, 4, 0}));
  EXPECT_EQ(banners[1], "Eşleşme satır 5 (Enter ile sonraki)");

  // One match: Enter stays on it.
  x.type("priz");
  x.settle();
  QTest::keyClick(x.field, Qt::Key_Return);
  EXPECT_EQ(x.t->currentRow(), 3);
  EXPECT_EQ(x.banner->text(), "Eşleşme satır 4 (Enter ile sonraki)");

  // No match: the current row and its selection stay, the highlight goes.
  x.type("yok");
  x.settle();
  EXPECT_EQ(x.banner->text(), "Eşleşme yok (5 satır arasında 'yok' bulunamadı)");
  EXPECT_TRUE(x.highlighted().empty());
  EXPECT_EQ(x.t->currentRow(), 3);
  EXPECT_TRUE(x.t->selectionModel()->isRowSelected(3, {}));

  // Enter in an empty field: no highlight, no current row, the count of all cards.
  x.tab->widgets().stock_low_only_cb->setChecked(true);  // the table now shows 1 row
  x.field->clear();
  x.settle();
  QTest::keyClick(x.field, Qt::Key_Return);
  EXPECT_EQ(x.banner->text(), "Toplam kalem: 5");
  EXPECT_EQ(x.t->currentRow(), -1);
  EXPECT_TRUE(x.t->selectionModel()->selectedRows().isEmpty());
}

TEST(StockSearch, HiddenCardsAndRebuildsWithText) {
  SearchFixture x(sample());
  x.tab->widgets().stock_low_only_cb->setChecked(true);
  ASSERT_EQ(x.t->rowCount(), 1);
  x.type("kablo");
  x.settle();
  EXPECT_TRUE(x.suggestions().isEmpty());
  EXPECT_EQ(x.banner->text(), "Eşleşme yok (1 satır arasında 'kablo' bulunamadı)");

  // A rebuild while the field holds text searches again over the new rows.
  x.tab->widgets().stock_low_only_cb->setChecked(false);
  EXPECT_EQ(x.banner->text(), "Eşleşen: 3 / 5 satır — ilk eşleşme satır 1 (Enter ile sonraki)");
  EXPECT_TRUE(x.cell_highlighted(0));

  // Without search texts that cover the rows, the rows are matched by their shown texts.
  x.tab->store().set_search_cache({});
  x.type("nym");
  x.s->_stock_apply_search();
  EXPECT_EQ(x.banner->text(), "Eşleşen: 1 / 5 satır — ilk eşleşme satır 1 (Enter ile sonraki)");
}

TEST(StockSearch, PickingASuggestion) {
  SearchFixture x(sample());
  x.type("nya");
  ASSERT_EQ(x.suggestions(), QStringList({"KB-2 | Kablo NYA"}));
  // The pick itself.
  x.s->_on_stock_completer_activated_text("KB-2 | Kablo NYA");
  EXPECT_EQ(x.t->currentRow(), 2);
  EXPECT_EQ(x.highlighted(), std::set<int>({2}));
  EXPECT_EQ(x.banner->text(), "Seçildi: satır 3 — KB-2 | Kablo NYA");
  x.s->_on_stock_completer_activated_text("nothing like it");
  EXPECT_EQ(x.t->currentRow(), 2);

  // Through the completer: the field then takes the label, which searches on its own after the
  // pause; no row's text holds " | ", so the highlight goes and the picked row stays selected.
  x.type("nya");
  x.s->_search_completer->activated(QStringLiteral("KB-2 | Kablo NYA"));
  x.field->setText(QStringLiteral("KB-2 | Kablo NYA"));
  EXPECT_EQ(x.banner->text(), "Seçildi: satır 3 — KB-2 | Kablo NYA");
  x.settle();
  EXPECT_EQ(x.banner->text(), "Eşleşme yok (5 satır arasında 'kb-2 | kablo nya' bulunamadı)");
  EXPECT_TRUE(x.highlighted().empty());
  EXPECT_EQ(x.t->currentRow(), 2);
}

TEST(StockSearch, DefaultLowerCasingOfDottedAndDotlessI) {
  SearchFixture x({card("I1", "İNŞ-1", "İNŞAAT DEMİRİ", 5, 1), card("I2", "IŞK", "IŞIK", 5, 1),
                   card("I3", "ISK", "isim", 5, 1)});
  struct Case {
    const char* query;
    QStringList want;
  } cases[] = {
      {"İnş", {"İNŞ-1 | İNŞAAT DEMİRİ"}},  // İ lower-cases to i + combining dot on both sides
      {"inş", {}},                         // a plain i does not meet the dotted one
      {"ışık", {}},                        // ı is not I lower-cased: IŞIK is "işik"
      {"işik", {"IŞK | IŞIK"}},
      {"is", {"ISK | isim"}},
  };
  for (const Case& c : cases) {
    x.type(QString::fromUtf8(c.query));
    EXPECT_EQ(x.suggestions(), c.want) << c.query;
  }
}

TEST(StockSearch, CriticalRowsAndMatchesShowOnScreen) {
  SearchFixture x(sample());
  x.type("kb-2");
  x.settle();
  // The matched row is also selected, and the selection colour is drawn over it; without the
  // selection, the highlight itself must show.
  x.t->clearSelection();
  const QImage img = x.t->viewport()->grab().toImage();
  auto pixel_right_of = [&](int row) {
    const QRect r = x.t->visualRect(x.t->model()->index(row, ui::kColName));
    return QColor(img.pixel(r.right() - 3, r.center().y()));
  };
  EXPECT_EQ(pixel_right_of(1), ui::kCriticalRowColor);
  EXPECT_EQ(pixel_right_of(2), ui::kSearchMatchColor);
  EXPECT_NE(pixel_right_of(0), ui::kCriticalRowColor);
}

TEST(StockSearch, MatchesOutOfSightAreScrolledIntoView) {
  std::vector<Record> items;
  for (int i = 0; i < 300; ++i) {
    const std::string name = i == 250 ? "Hedef kablo" : i == 5 ? "Hedef priz" : "Ürün";
    items.push_back(card("I" + std::to_string(i), "K" + std::to_string(i), name, 10, 1));
  }
  SearchFixture x(items);
  auto on_screen = [&](int row) {
    const int y = x.t->rowViewportPosition(row);
    return y >= 0 && y + x.t->rowHeight(row) <= x.t->viewport()->height();
  };
  ASSERT_FALSE(on_screen(250));

  // After the pause, by Enter (back up and down again) and by a picked suggestion.
  x.type("hedef kablo");
  x.settle();
  EXPECT_EQ(x.t->currentRow(), 250);
  EXPECT_TRUE(on_screen(250));
  x.type("hedef");
  x.settle();
  EXPECT_EQ(x.t->currentRow(), 5);
  EXPECT_TRUE(on_screen(5));
  QTest::keyClick(x.field, Qt::Key_Return);
  EXPECT_EQ(x.t->currentRow(), 250);
  EXPECT_TRUE(on_screen(250));
  x.type("hedef p");
  x.s->_on_stock_completer_activated_text("K5 | Hedef priz");
  EXPECT_EQ(x.t->currentRow(), 5);
  EXPECT_TRUE(on_screen(5));
}
