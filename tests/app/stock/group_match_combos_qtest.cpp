// The stock-link combo of the selection-group rows over a stock of the test's own: what it shows
// of a stored link, the ten first hits while typing, choosing and clearing a link, a stock that
// refuses to store, a card that is gone, an empty stock; and the window's stock tab behind it.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>

#include <stdexcept>

#include "app/fake_stock_links.h"
#include "app/home_env.h"
#include "app/shell/text_util.h"
#include "app/stock/group_match_combos.h"
#include "app/takeoff/selection_groups.h"
#include "app/takeoff/selection_rows.h"
#include "app/takeoff_window.h"
#include "platform/env.h"
#include "platform/json_text.h"

using namespace velkora;
using namespace velkora::app;
using stock::Record;
using test::TakeoffWindow;

namespace {

auto* const g_home = static_cast<test::TempHomeEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new test::TempHomeEnvironment));

const char* const kLinked =
    "QComboBox { background-color: #064e3b; color: #d1fae5; border: 1px solid #10b981; padding: 2px 6px; }";
const char* const kUnlinked =
    "QComboBox { background-color: #1f2937; color: #cbd5e1; border: 1px solid #475569; padding: 2px 6px; }";

Record card(const std::string& id, const std::string& code, const std::string& name) {
  return test::stock_card(id, code, name);
}

using test::FakeStock;

struct ComboWindow : TakeoffWindow {
  std::shared_ptr<FakeStock> stock = std::make_shared<FakeStock>();

  ComboWindow() { win->group_match_combos().set_source(stock); }

  void add_group(const std::string& name) {
    SelectionGroup g;
    g.name = name;
    g.color = takeoff::Rgba{1, 2, 3, 255};
    g.handles = std::vector<std::string>{"H" + name};
    g.points = std::vector<takeoff::GroupPoint>{{0.0, 0.0}};
    g.visible = true;
    win->selection_groups()._append_group(std::move(g), {});
  }
  // The combo of the row at `index`, as it is in the layout now.
  QComboBox* combo(int index) {
    QWidget* row = ui()._selection_rows_layout->itemAt(index)->widget();
    return row ? row->findChild<QComboBox*>() : nullptr;
  }
  GroupMatchCombo* working(int index) { return dynamic_cast<GroupMatchCombo*>(combo(index)); }
};

std::vector<std::string> completion_rows(GroupMatchCombo* c) {
  std::vector<std::string> out;
  for (int r = 0; r < c->completer_model->rowCount(); ++r)
    out.push_back(c->completer_model->item(r)->text().toStdString());
  return out;
}

}  // namespace

TEST(GroupMatchCombo, ShowsTheStoredLink) {
  ComboWindow f;
  f.stock->cards = {card("c1", "PRZ-01", "Priz"), card("c2", "", "Anahtar")};
  f.stock->links = Record::parse(R"({"Priz": "c1", "Anahtar": "c2", "Gone": "c9"})");
  for (const char* g : {"Priz", "Anahtar", "Gone", "<b>Yeni</b>"}) f.add_group(g);

  struct Case {
    const char* text;
    int rows;
    const char* style;
  };
  const Case cases[] = {{"[PRZ-01] Priz", 2, kLinked}, {"Anahtar", 2, kLinked}, {"", 1, kUnlinked}, {"", 1, kUnlinked}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    GroupMatchCombo* c = f.working(i);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->lineEdit()->text().toStdString(), cases[i].text);
    EXPECT_EQ(c->count(), cases[i].rows);
    EXPECT_EQ(c->itemText(0), "(eşleşme yok)");
    EXPECT_EQ(c->styleSheet().toStdString(), cases[i].style);
    EXPECT_EQ(c->lineEdit()->placeholderText(), "Ürün adı / kodu yaz…");
    EXPECT_TRUE(c->isEnabled());
  }
  EXPECT_EQ(f.working(2)->persisted_id, "c9");  // remembered even though its card is gone
  // The group name in the tool tip is plain text, never markup.
  EXPECT_EQ(f.working(3)->toolTip(),
            plain_tooltip("«<b>Yeni</b>» için depo ürününü yaz veya seç.\nYazmaya başla → top 10 eşleşme popup'ta "
                          "anında çıkar.\nListeden bir satır seçince eşleşme kaydedilir."));
  // At least 190 px; wider as its row's line allows, so the row decides and never overflows.
  EXPECT_EQ(f.working(0)->minimumWidth(), 190);
  EXPECT_EQ(f.working(0)->maximumWidth(), QWIDGETSIZE_MAX);
}

TEST(GroupMatchCombo, TypingShowsTheTenFirstHitsAndStoresNothing) {
  ComboWindow f;
  for (int i = 0; i < 14; ++i) f.stock->cards.push_back(card("k" + std::to_string(i), "K" + std::to_string(i), "Kablo " + std::to_string(i)));
  f.stock->cards.push_back(card("p", "PRZ", "Priz"));
  f.stock->links = Record::parse(R"({"Hat": "p"})");
  f.add_group("Hat");
  f.add_group("Yeni");
  f.win->show();
  GroupMatchCombo* c = f.working(0);
  c->lineEdit()->setFocus();
  c->lineEdit()->clear();
  QTest::keyClicks(c->lineEdit(), "kab");
  EXPECT_EQ(f.stock->searches.back(), (std::pair<std::string, int>{"kab", 10}));
  const auto rows = completion_rows(c);
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows.front(), "[K0] Kablo 0");
  EXPECT_EQ(rows.back(), "[K9] Kablo 9");
  EXPECT_TRUE(c->completer->popup()->isVisible());
  EXPECT_FALSE(c->view()->isVisible());  // the combo's own list stays closed
  EXPECT_EQ(c->count(), 2);              // typed text is never a row

  // Enter without choosing a hit: the stored link's card comes back, nothing is stored.
  c->completer->popup()->hide();
  QTest::keyClick(c->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(c->lineEdit()->text(), "[PRZ] Priz");
  EXPECT_EQ(f.stock->links, Record::parse(R"({"Hat": "p"})"));
  // Without a stored link the typed text stays, still unlinked.
  GroupMatchCombo* other = f.working(1);
  other->lineEdit()->setFocus();
  QTest::keyClicks(other->lineEdit(), "zzz");
  EXPECT_TRUE(completion_rows(other).empty());
  EXPECT_FALSE(other->completer->popup()->isVisible());
  QTest::keyClick(other->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(other->lineEdit()->text(), "zzz");
  EXPECT_EQ(other->styleSheet().toStdString(), kUnlinked);
  EXPECT_EQ(f.stock->links, Record::parse(R"({"Hat": "p"})"));
}

TEST(GroupMatchCombo, ChoosingClearingAndARefusingStock) {
  ComboWindow f;
  f.stock->cards = {card("a", "A1", "Kablo NYM"), card("b", "B1", "Kablo NHXMH")};
  f.add_group("Hat");
  GroupMatchCombo* c = f.working(0);
  f.events.clear();

  // A refusing stock: choosing changes nothing in the combo.
  f.stock->refuse = true;
  c->lineEdit()->setFocus();
  QTest::keyClicks(c->lineEdit(), "kablo");
  emit c->completer->activated(c->completer->completionModel()->index(1, 0));
  EXPECT_EQ(c->count(), 1);
  EXPECT_EQ(c->styleSheet().toStdString(), kUnlinked);
  EXPECT_TRUE(f.events.empty());
  EXPECT_TRUE(f.stock->links.empty());

  f.stock->refuse = false;
  emit c->completer->activated(c->completer->completionModel()->index(1, 0));
  EXPECT_EQ(f.stock->links, Record::parse(R"({"Hat": "b"})"));
  EXPECT_EQ(c->count(), 2);
  EXPECT_EQ(c->currentIndex(), 1);
  EXPECT_EQ(c->lineEdit()->text(), "[B1] Kablo NHXMH");
  EXPECT_EQ(c->persisted_id, "b");
  EXPECT_EQ(c->styleSheet().toStdString(), kLinked);
  EXPECT_EQ(f.events, std::vector<std::string>{"dxf_match"});

  // Choosing "(eşleşme yok)" from the combo's own list removes the link.
  c->setCurrentIndex(0);
  emit c->activated(0);
  EXPECT_TRUE(f.stock->links.empty());
  EXPECT_EQ(c->styleSheet().toStdString(), kUnlinked);
  EXPECT_EQ(f.events.size(), 1u);

  // Linked again from the own list, then the text cleared and the field left: the link goes.
  c->own_model->appendRow(new QStandardItem("[A1] Kablo NYM"));
  c->own_model->item(1)->setData(QStringLiteral("a"), Qt::UserRole);
  c->setCurrentIndex(1);
  emit c->activated(1);
  EXPECT_EQ(f.stock->links, Record::parse(R"({"Hat": "a"})"));
  c->lineEdit()->clear();
  emit c->lineEdit()->editingFinished();
  EXPECT_TRUE(f.stock->links.empty());
  EXPECT_EQ(c->count(), 1);
  EXPECT_EQ(c->persisted_id, "");
  EXPECT_EQ(c->lineEdit()->text(), "");
}

TEST(GroupMatchCombo, StockChangesReloadTheCombos) {
  ComboWindow f;
  f.stock->cards = {card("a", "A1", "Priz")};
  f.stock->links = Record::parse(R"({"Hat": "a"})");
  f.add_group("Hat");
  ASSERT_EQ(f.working(0)->lineEdit()->text(), "[A1] Priz");
  // The card is deleted: the combo falls back to "(eşleşme yok)", the stored link stays.
  f.stock->cards.clear();
  f.stock->cards.push_back(card("z", "Z", "Başka"));
  f.win->group_match_combos()._refresh_group_match_combos();
  EXPECT_EQ(f.working(0)->lineEdit()->text(), "");
  EXPECT_EQ(f.working(0)->count(), 1);
  EXPECT_EQ(f.working(0)->styleSheet().toStdString(), kUnlinked);
  EXPECT_EQ(f.stock->links, Record::parse(R"({"Hat": "a"})"));
  // A card of that id again (renamed): the label follows the card.
  f.stock->cards.push_back(card("a", "A2", "Priz yeni"));
  f.win->group_match_combos()._refresh_group_match_combos();
  EXPECT_EQ(f.working(0)->lineEdit()->text(), "[A2] Priz yeni");
}

TEST(GroupMatchCombo, AnEmptyStockGivesADisabledComboUntilItsFirstCard) {
  ComboWindow f;
  f.add_group("Hat");
  QComboBox* c = f.combo(0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(dynamic_cast<GroupMatchCombo*>(c), nullptr);
  EXPECT_FALSE(c->isEnabled());
  EXPECT_EQ(c->count(), 1);
  EXPECT_EQ(c->itemText(0), "Depo boş");
  EXPECT_EQ(c->toolTip(), plain_tooltip("Depo sekmesinde önce ürün kartı oluşturun, sonra burada eşleştirebilirsiniz."));
  // The stock's first card: the stock change gives the row a working combo at once, showing a
  // link stored before under the group's name, and the new card can be linked.
  f.stock->cards = {card("a", "A1", "Priz"), card("b", "B1", "Anahtar")};
  f.stock->links = Record::parse(R"({"Hat": "b"})");
  f.win->group_match_combos()._refresh_group_match_combos();
  GroupMatchCombo* w = f.working(0);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isEnabled());
  EXPECT_EQ(w->lineEdit()->text(), "[B1] Anahtar");
  f.win->group_match_combos()._on_group_match_text_edited_top10(w, "Hat", "pri");
  ASSERT_EQ(w->completer_model->rowCount(), 1);
  f.win->group_match_combos()._on_group_match_completer_activated(w, "Hat", w->completer_model->index(0, 0));
  EXPECT_EQ(f.stock->links, Record::parse(R"({"Hat": "a"})"));
  EXPECT_EQ(w->lineEdit()->text(), "[A1] Priz");
  // Only one combo per row: the disabled one has left the row.
  EXPECT_EQ(f.ui()._selection_rows_layout->itemAt(0)->widget()->findChildren<QComboBox*>().size(), 1);
  // Without a stock at all the rows have no combo.
  f.win->group_match_combos().set_source(nullptr);
  f.win->selection_rows()._rebuild_selection_rows();
  EXPECT_EQ(f.combo(0), nullptr);
}

// The window's own stock tab behind the combos: a save of its lists reloads them.
TEST(GroupMatchCombo, TheStockTabsSaveReloadsTheRows) {
  test::TempDir data;
  platform::env_set("QIRANA_DATA_DIR", data.path().string());
  TakeoffWindow f;
  f.win->set_learning(nullptr);  // a running tour would keep the links from being stored
  stock::StockStore& st = f.ui()._depo_tab->store();
  st._stock_items = {card("a", "A1", "Priz")};
  st.set_dxf_match("Hat", "a");
  SelectionGroup g;
  g.name = "Hat";
  g.points = std::vector<takeoff::GroupPoint>{{0.0, 0.0}};
  f.win->selection_groups()._append_group(std::move(g), {});
  auto* c = f.ui()._selection_rows_host->findChild<GroupMatchCombo*>();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->lineEdit()->text(), "[A1] Priz");
  st._stock_items[0]["name"] = "Priz beyaz";
  st._stock_save();
  EXPECT_EQ(c->lineEdit()->text(), "[A1] Priz beyaz");
  st._stock_items.clear();
  st._stock_save();
  EXPECT_EQ(c->lineEdit()->text(), "");
  EXPECT_EQ(platform::json_dump(st.dxf_matches(), -1), R"({"Hat": "a"})");
}

namespace {

std::vector<std::string>* g_ignored = nullptr;

void keep_ignored(QtMsgType, const QMessageLogContext& context, const QString& text) {
  if (g_ignored && context.category && std::string(context.category) == "velkora.ignored")
    g_ignored->push_back(text.toStdString());
}

}  // namespace

// A stored link list that cannot be read is read by every row's combo, each time the rows are
// built or reloaded: the failure leaves one line on the ignored-failures log, not one per row.
TEST(GroupMatchCombo, AnUnreadableLinkListLeavesOneLineHoweverManyRowsReadIt) {
  test::TempDir data;
  platform::env_set("QIRANA_DATA_DIR", data.path().string());
  TakeoffWindow f;
  f.win->set_learning(nullptr);
  stock::StockStore& st = f.ui()._depo_tab->store();
  st._stock_items = {card("a", "A1", "Priz")};
  st.settings().setValue(QString::fromLatin1(stock::StockStore::_MATCH_SETTINGS_KEY),
                         QStringLiteral("{\"Hat\": \"a\","));

  std::vector<std::string> ignored;
  g_ignored = &ignored;
  const QtMessageHandler old = qInstallMessageHandler(keep_ignored);
  for (const char* name : {"Hat", "Priz", "Kablo"}) {
    SelectionGroup g;
    g.name = name;
    g.points = std::vector<takeoff::GroupPoint>{{0.0, 0.0}};
    f.win->selection_groups()._append_group(std::move(g), {});
  }
  st._stock_save();  // reloads every row's combo
  qInstallMessageHandler(old);
  g_ignored = nullptr;

  const auto combos = f.ui()._selection_rows_host->findChildren<GroupMatchCombo*>();
  ASSERT_EQ(combos.size(), 3);
  for (GroupMatchCombo* c : combos) EXPECT_EQ(c->lineEdit()->text(), "");
  std::size_t lines = 0;
  for (const std::string& line : ignored)
    if (line.rfind("stock store: read the stored group matches: ", 0) == 0) ++lines;
  EXPECT_EQ(lines, 1u);
}
