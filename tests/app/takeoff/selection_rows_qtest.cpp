// The "Seçim grupları" rows in a shown window with a drawing open and groups made: rows that fit
// the right panel at the usual window widths with long names and stock links, the rows area
// showing several rows, the empty-list hint after wide rows, rows kept in step with the group
// list change by change (compared with whole rebuilds over a random run of commits, clicks,
// undos and removals), a whole rebuild of many rows built a slice per turn with changes made
// meanwhile, the wheel over the panel's fields, and the keyboard focus after a click on the
// drawing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <map>
#include <random>

#include "app/fake_stock_links.h"
#include "app/home_env.h"
#include "app/stock/group_match_combos.h"
#include "app/takeoff/cable_tools.h"
#include "app/takeoff/metraj_calculation_dialog.h"
#include "app/takeoff/selection_groups.h"
#include "app/takeoff/selection_rows.h"
#include "app/takeoff_window.h"
#include "cad_engine/view/gl_view.h"
#include "support/wheel_events.h"
#include "support/widget_readability.h"
#include "takeoff/scene_builders.h"

using namespace velkora;
using namespace velkora::app;
using stock::Record;
using test::centre_of;
using test::TakeoffWindow;
using test::wheel_at;

namespace {

auto* const g_home = static_cast<test::TempHomeEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new test::TempHomeEnvironment));

const std::string kLongName =
    "Aydınlatma armatürü LED panel 60x60 sıva altı ofis koridoru ve toplantı salonu";

// A window on the drawing of the takeoff fixture with a stock of the test's own (a few cards,
// some groups linked by name).
struct RowsWindow : TakeoffWindow {
  std::shared_ptr<test::FakeStock> stock = std::make_shared<test::FakeStock>();

  explicit RowsWindow(std::size_t segments = 40) : TakeoffWindow(segments) {
    stock->cards = {test::stock_card("c1", "KBL-25", "NYM 3x2.5 kablo"),
                    test::stock_card("c2", "LED-60", "LED panel 60x60 40 W"),
                    test::stock_card("c3", "PRZ-1", "Topraklı priz beyaz")};
    win->group_match_combos().set_source(stock);
  }

  // A symbol group, as a symbol commit appends it.
  GroupId add_symbol(const std::string& name, std::size_t points) {
    SelectionGroup g;
    g.name = name;
    g.color = scene()._selection_groups.next_palette_colour();
    g.handles = std::vector<std::string>{};
    g.points = std::vector<takeoff::GroupPoint>{};
    for (std::size_t i = 0; i < points; ++i) {
      g.handles->push_back(name + "#" + std::to_string(i));
      g.points->push_back({static_cast<double>(i), 1.0});
    }
    g.visible = true;
    std::vector<GuardKey> keys = commit_keys_for(g);
    return win->selection_groups()._append_group(std::move(g), std::move(keys));
  }

  // Ten groups with long names, every other one linked to a card.
  void make_ten_groups() {
    for (int i = 0; i < 10; ++i) {
      const std::string name = (i % 3 == 0 ? kLongName + " " : std::string("Priz ")) + std::to_string(i);
      if (i % 2 == 0) stock->links[name] = i % 4 == 0 ? "c2" : "c1";
      add_symbol(name, static_cast<std::size_t>(i + 1));
    }
  }

  void show_at(int w, int h) {
    win->resize(w, h);
    win->show();
    settle();
  }
  static void settle() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
  }
  // Lets a whole rebuild's later slices run.
  void finish_rows() {
    while (win->selection_rows().rebuild_pending()) QApplication::processEvents();
    settle();
  }

  std::vector<QWidget*> rows() {
    std::vector<QWidget*> out;
    QVBoxLayout* lay = ui()._selection_rows_layout;
    for (int i = 0; i < lay->count(); ++i)
      if (QWidget* w = lay->itemAt(i)->widget()) out.push_back(w);
    return out;
  }
  QPushButton* button(QWidget* row, const char* text) {
    for (auto* b : row->findChildren<QPushButton*>())
      if (b->text() == QString::fromUtf8(text)) return b;
    return nullptr;
  }
};

// Where `w` lies in the coordinates of `in`.
QRect rect_in(const QWidget* w, const QWidget* in) { return QRect(w->mapTo(in, QPoint(0, 0)), w->size()); }

}  // namespace

TEST(SelectionRowsWindow, RowsFitThePanelAtEachWindowWidth) {
  RowsWindow f;
  f.make_ten_groups();
  const QSize sizes[] = {{1280, 800}, {1600, 1000}, {1920, 1080}};
  for (const QSize& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width()));
    f.show_at(size.width(), size.height());
    QScrollArea* area = f.ui()._selection_scroll;
    QWidget* viewport = area->viewport();
    QWidget* panel_view = f.ui()._right_scroll->viewport();
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
    EXPECT_LE(f.ui()._selection_rows_host->width(), viewport->width());

    const auto rows = f.rows();
    ASSERT_EQ(rows.size(), 10u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(i);
      QWidget* row = rows[i];
      auto* combo = row->findChild<QComboBox*>();
      ASSERT_NE(combo, nullptr);
      ASSERT_NE(f.button(row, "Renk"), nullptr);
      ASSERT_NE(f.button(row, "Sil"), nullptr);
      // Every control within the rows area's width and within the panel's.
      for (QWidget* c : std::vector<QWidget*>{row->findChild<QCheckBox*>(), row->findChild<RowLabel*>(),
                                               f.button(row, "Renk"), f.button(row, "Sil"), combo}) {
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(c->isVisible()) << test::describe_widget(c);
        const QRect in_area = rect_in(c, viewport);
        EXPECT_GE(in_area.left(), 0) << test::describe_widget(c);
        EXPECT_LE(in_area.right(), viewport->width() - 1) << test::describe_widget(c);
        EXPECT_LE(rect_in(c, panel_view).right(), panel_view->width() - 1) << test::describe_widget(c);
      }
      // A long name ends in "…" and the tool tip holds it whole; a short one shows whole.
      auto* label = row->findChild<RowLabel*>();
      const QString full = row_label_text(f.scene()._selection_groups.entries()[i].group);
      EXPECT_EQ(label->full_text(), full);
      if (i % 3 == 0) {
        EXPECT_TRUE(label->text().endsWith(QStringLiteral("…"))) << label->text().toStdString();
        EXPECT_TRUE(full.startsWith(label->text().chopped(1)));
        EXPECT_TRUE(label->toolTip().contains(QString::fromStdString(kLongName))) << label->toolTip().toStdString();
      } else {
        EXPECT_EQ(label->text(), full);
      }
      if (i % 2 == 0) {
        EXPECT_FALSE(combo->lineEdit()->text().isEmpty());
      }
    }
    // Nothing in the box is cut or hidden, and the rows area shows several rows at once.
    const auto faults = test::readability_faults(f.ui()._selection_group);
    EXPECT_TRUE(faults.empty()) << faults.front();
    int whole_rows = 0;
    for (QWidget* row : rows) {
      const QRect r = rect_in(row, viewport);
      if (r.top() >= 0 && r.bottom() < viewport->height()) ++whole_rows;
    }
    EXPECT_GE(whole_rows, SelectionRows::kRowsShownAtLeast);
  }
}

TEST(SelectionRowsWindow, TheHintFillsTheAreaAfterTheLastGroupGoes) {
  RowsWindow f;
  f.make_ten_groups();
  f.show_at(1280, 800);
  QScrollArea* area = f.ui()._selection_scroll;
  area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
  area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
  // The user deletes every group with its row's "Sil", the last row first.
  while (!f.scene()._selection_groups.empty()) {
    QPushButton* sil = f.button(f.rows().back(), "Sil");
    area->ensureWidgetVisible(sil);
    QTest::mouseClick(sil, Qt::LeftButton);
    f.settle();
  }
  auto* hint = f.ui()._selection_rows_host->findChild<QLabel*>(QStringLiteral("metrajEmptyHint"));
  ASSERT_NE(hint, nullptr);
  ASSERT_TRUE(hint->isVisible());
  QWidget* viewport = area->viewport();
  const QRect r = rect_in(hint, viewport);
  EXPECT_EQ(area->horizontalScrollBar()->value(), 0);
  EXPECT_EQ(area->verticalScrollBar()->value(), 0);
  EXPECT_GE(r.left(), 0);
  EXPECT_LE(r.right(), viewport->width() - 1);
  EXPECT_GE(r.top(), 0);
  EXPECT_GE(hint->height(), hint->heightForWidth(hint->width()));
  const auto faults = test::readability_faults(f.ui()._selection_group);
  EXPECT_TRUE(faults.empty()) << faults.front();
}

namespace {

// What a row shows, read from its widgets.
struct RowView {
  QString label, tip;
  bool visible = false;
  QString combo;
  bool combo_enabled = false;
  auto operator<=>(const RowView&) const = default;
};

std::vector<RowView> row_views(RowsWindow& f) {
  std::vector<RowView> out;
  for (QWidget* row : f.rows()) {
    RowView v;
    auto* label = row->findChild<RowLabel*>();
    if (!label) {  // the empty-list hint
      v.label = static_cast<QLabel*>(row)->text();
      out.push_back(v);
      continue;
    }
    v.label = label->full_text();
    v.tip = label->toolTip();
    v.visible = row->findChild<QCheckBox*>()->isChecked();
    if (auto* c = row->findChild<QComboBox*>()) {
      v.combo = c->isEditable() ? c->lineEdit()->text() : c->currentText();
      v.combo_enabled = c->isEnabled();
    }
    out.push_back(v);
  }
  return out;
}

std::string describe(const std::vector<RowView>& rows) {
  std::string s;
  for (const RowView& r : rows)
    s += r.label.toStdString() + " | " + (r.visible ? "on" : "off") + " | " + r.combo.toStdString() + "\n";
  return s;
}

// One random run of what users do to the groups: symbol commits, single-line clicks under a few
// bundle names, Ctrl+Z, "Sil" on a row, the visibility box, the unit and the stock's first
// cards. `whole` rebuilds every row after each step, as the rows were made before; the rows
// shown after each step are returned.
std::vector<std::vector<RowView>> random_run(unsigned seed, bool whole) {
  RowsWindow f;
  f.stock->cards.clear();  // the stock gets its cards midway
  f.stock->links = Record::parse(R"({"Priz 3": "c1", "Hat · 2 çizgi": "c2", "Kablo · 1 çizgi": "c3"})");
  f.ui().cable_line_btn->setChecked(true);
  f.show_at(1280, 800);
  std::mt19937 rng(seed);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const char* bundle_names[] = {"Kablo", "Hat", "Priz hattı"};
  std::vector<std::vector<RowView>> seen;
  for (int step = 0; step < 90; ++step) {
    const auto& groups = f.scene()._selection_groups;
    switch (pick(8)) {
      case 0:
      case 1:
        f.add_symbol("Priz " + std::to_string(pick(6)), static_cast<std::size_t>(1 + pick(4)));
        break;
      case 2:
      case 3:
        f.ui()._cable_bundle_name_edit->setText(QString::fromUtf8(bundle_names[pick(3)]));
        f.win->cable_tools()._commit_single_cable_segment(pick(40));
        break;
      case 4:
        f.win->cable_tools()._undo_last_cable_line_pick();
        break;
      case 5:
        if (!groups.empty()) {
          QWidget* row = f.rows().at(static_cast<std::size_t>(pick(static_cast<int>(groups.size()))));
          f.ui()._selection_scroll->ensureWidgetVisible(row);
          QTest::mouseClick(f.button(row, "Sil"), Qt::LeftButton);
        }
        break;
      case 6:
        if (!groups.empty()) {
          QWidget* row = f.rows().at(static_cast<std::size_t>(pick(static_cast<int>(groups.size()))));
          row->findChild<QCheckBox*>()->click();
        }
        break;
      case 7:
        if (step > 45 && f.stock->cards.empty()) {
          f.stock->cards = {test::stock_card("c1", "KBL-25", "NYM 3x2.5 kablo"),
                            test::stock_card("c2", "LED-60", "LED panel 60x60 40 W"),
                            test::stock_card("c3", "PRZ-1", "Topraklı priz beyaz")};
          f.win->group_match_combos()._refresh_group_match_combos();
        } else {
          QComboBox* unit = f.ui().cable_unit_combo;
          unit->setCurrentIndex((unit->currentIndex() + 1) % unit->count());
        }
        break;
    }
    if (whole) f.win->selection_rows()._rebuild_selection_rows();
    f.finish_rows();
    seen.push_back(row_views(f));
  }
  return seen;
}

}  // namespace

TEST(SelectionRowsWindow, RowsFollowTheListChangeByChangeAsAWholeRebuildWould) {
  for (unsigned seed : {7u, 42u}) {
    SCOPED_TRACE(seed);
    const auto changed = random_run(seed, false);
    const auto rebuilt = random_run(seed, true);
    ASSERT_EQ(changed.size(), rebuilt.size());
    for (std::size_t i = 0; i < changed.size(); ++i) {
      ASSERT_EQ(changed[i], rebuilt[i]) << "step " << i << "\nrows:\n" << describe(changed[i]) << "rebuilt:\n"
                                        << describe(rebuilt[i]);
    }
  }
}

TEST(SelectionRowsWindow, ChangesWhileARebuildIsUnderWayEndWithTheRowsOfTheList) {
  // Rows for 100 groups (a bundle first, every third group linked) stand a slice per turn of the
  // event loop; each case changes the list, or starts anew, between two
  // slices, and the rows that stand at the end are those a rebuild of the final list shows.
  constexpr int kGroups = 100;
  static_assert(kGroups > 3 * SelectionRows::kRowsPerTurn);
  using Change = std::function<void(RowsWindow&)>;
  const auto entry_id = [](RowsWindow& f, std::size_t i) { return f.scene()._selection_groups.entries().at(i).id; };
  const std::vector<std::pair<const char*, Change>> cases = {
      {"Sil on a built row", [](RowsWindow& f) { QTest::mouseClick(f.button(f.rows().at(3), "Sil"), Qt::LeftButton); }},
      {"visibility box of a built row", [](RowsWindow& f) { f.rows().at(5)->findChild<QCheckBox*>()->click(); }},
      {"a symbol commit", [](RowsWindow& f) { f.add_symbol("Anahtar", 2); }},
      {"a further line of the bundle, and its Ctrl+Z twice",
       [](RowsWindow& f) {
         f.win->cable_tools()._commit_single_cable_segment(7);
         f.win->cable_tools()._undo_last_cable_line_pick();
         f.win->cable_tools()._undo_last_cable_line_pick();
       }},
      {"removal of a group without a row yet",
       [&](RowsWindow& f) { f.win->selection_groups()._remove_group(entry_id(f, kGroups - 10)); }},
      {"removal of every built row's group",
       [&](RowsWindow& f) {
         const std::size_t built = f.rows().size();
         for (std::size_t i = 0; i < built; ++i) f.win->selection_groups()._remove_group(entry_id(f, 0));
       }},
      {"a rebuild anew, as a scene install makes", [](RowsWindow& f) {
         f.win->selection_groups()._remove_group(f.scene()._selection_groups.entries().back().id);
         f.win->selection_rows()._rebuild_selection_rows();
       }},
      {"every group removed",
       [&](RowsWindow& f) {
         while (!f.scene()._selection_groups.empty()) f.win->selection_groups()._remove_group(entry_id(f, 0));
       }},
  };
  // One window for every case: each starts from an empty list.
  RowsWindow f;
  f.ui().cable_line_btn->setChecked(true);
  f.ui()._cable_bundle_name_edit->setText(QStringLiteral("Hat"));
  f.show_at(1280, 800);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const auto& [name, change] = cases[k];
    SCOPED_TRACE(name);
    while (!f.scene()._selection_groups.empty()) f.win->selection_groups()._remove_group(entry_id(f, 0));
    f.finish_rows();
    f.win->cable_tools()._commit_single_cable_segment(3);
    f.settle();
    // The groups enter as one batch, as a box pick of many kinds commits them; every other case
    // then rebuilds the rows, as a scene install or a restored project does.
    f.win->selection_groups().begin_batch();
    for (int i = 1; i < kGroups; ++i) {
      const std::string group = "Priz " + std::to_string(i);
      if (i % 3 == 0) f.stock->links[group] = i % 2 ? "c1" : "c3";
      f.add_symbol(group, static_cast<std::size_t>(1 + i % 4));
    }
    f.win->selection_groups().end_batch();
    if (k % 2) f.win->selection_rows()._rebuild_selection_rows();
    QApplication::processEvents();

    // The first slices stand at once, shown, in list order.
    ASSERT_TRUE(f.win->selection_rows().rebuild_pending());
    const auto partial = row_views(f);
    ASSERT_GE(partial.size(), static_cast<std::size_t>(SelectionRows::kRowsPerTurn));
    ASSERT_LT(partial.size(), static_cast<std::size_t>(kGroups));
    for (std::size_t i = 0; i < partial.size(); ++i)
      EXPECT_EQ(partial[i].label, row_label_text(f.scene()._selection_groups.entries()[i].group)) << i;
    EXPECT_TRUE(f.rows().front()->isVisible());

    change(f);
    f.finish_rows();
    const auto changed = row_views(f);
    f.win->selection_rows()._rebuild_selection_rows();
    f.finish_rows();
    const auto rebuilt = row_views(f);
    ASSERT_EQ(changed, rebuilt) << "rows:\n" << describe(changed) << "rebuilt:\n" << describe(rebuilt);
    EXPECT_EQ(changed.size(), std::max<std::size_t>(f.scene()._selection_groups.size(), 1));
  }

  // The window closing while slices are queued takes them with it.
  f.win->selection_groups().begin_batch();
  for (int i = 0; i < kGroups; ++i) f.add_symbol("Priz " + std::to_string(i), 1);
  f.win->selection_groups().end_batch();
  f.win->selection_rows()._rebuild_selection_rows();
  ASSERT_TRUE(f.win->selection_rows().rebuild_pending());
  f.win->close();
  f.win.reset();
  RowsWindow::settle();
}

TEST(SelectionRowsWindow, AChangeLeavesTheOtherRowsInPlace) {
  RowsWindow f;
  f.ui().cable_line_btn->setChecked(true);
  f.show_at(1280, 800);
  for (int i = 0; i < 6; ++i) f.add_symbol("Priz " + std::to_string(i), 2);
  f.win->cable_tools()._commit_single_cable_segment(3);
  f.settle();
  const std::vector<QWidget*> before = f.rows();
  ASSERT_EQ(before.size(), 7u);

  // A further line of the bundle changes its own row only; a commit adds one row at the end.
  f.win->cable_tools()._commit_single_cable_segment(5);
  f.add_symbol("Anahtar", 1);
  f.settle();
  std::vector<QWidget*> after = f.rows();
  ASSERT_EQ(after.size(), 8u);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
  EXPECT_EQ(after[6]->findChild<RowLabel*>()->full_text().left(13), QStringLiteral("Kablo · 2 çiz"));

  // "Sil" on the third row takes that group and its row; the others stay and keep their groups:
  // the fourth row's box now hides the fourth group.
  QTest::mouseClick(f.button(after[2], "Sil"), Qt::LeftButton);
  f.settle();
  std::vector<QWidget*> left = f.rows();
  ASSERT_EQ(left.size(), 7u);
  EXPECT_EQ(left[2], after[3]);
  EXPECT_EQ(left[2]->findChild<RowLabel*>()->full_text(), QStringLiteral("Priz 3: 2"));
  left[2]->findChild<QCheckBox*>()->click();
  EXPECT_FALSE(f.scene()._selection_groups.entries()[2].group.is_visible());
  EXPECT_EQ(*f.scene()._selection_groups.entries()[2].group.name, "Priz 3");
  // Ctrl+Z of the bundle's line: its row changes back, in place.
  f.win->cable_tools()._undo_last_cable_line_pick();
  f.settle();
  EXPECT_EQ(f.rows()[5], after[6]);
  EXPECT_EQ(f.rows()[5]->findChild<RowLabel*>()->full_text().left(13), QStringLiteral("Kablo · 1 çiz"));
}

TEST(SelectionRowsWindow, TheWheelScrollsThePanelOverFieldsWithoutTheFocus) {
  RowsWindow f;
  f.make_ten_groups();
  f.show_at(1280, 800);
  QApplication::setActiveWindow(f.win.get());
  QScrollBar* panel_bar = f.ui()._right_scroll->verticalScrollBar();
  ASSERT_GT(panel_bar->maximum(), 0);
  const Record links = f.stock->links;

  // Over "Çizim birimi": the panel scrolls, the unit stays.
  QComboBox* unit = f.ui().cable_unit_combo;
  f.ui()._right_scroll->ensureWidgetVisible(unit);
  const int unit_index = unit->currentIndex();
  int before = panel_bar->value();
  wheel_at(f.win.get(), centre_of(unit));
  EXPECT_EQ(unit->currentIndex(), unit_index);
  EXPECT_GT(panel_bar->value(), before);

  // Over a linked group's stock-link combo: the rows scroll (or the panel), the link stays.
  f.ui()._right_scroll->ensureWidgetVisible(f.ui()._selection_scroll);
  auto* combo = f.rows()[0]->findChild<GroupMatchCombo*>();
  ASSERT_NE(combo, nullptr);
  f.ui()._selection_scroll->ensureWidgetVisible(combo);
  const QString shown = combo->lineEdit()->text();
  ASSERT_FALSE(shown.isEmpty());
  QScrollBar* rows_bar = f.ui()._selection_scroll->verticalScrollBar();
  // A notch up (towards "(eşleşme yok)") and one down.
  for (int delta : {120, -120}) {
    SCOPED_TRACE(delta);
    const int rows_before = rows_bar->value();
    before = panel_bar->value();
    wheel_at(f.win.get(), centre_of(combo), delta);
    EXPECT_EQ(f.stock->links, links);
    EXPECT_EQ(combo->lineEdit()->text(), shown);
    EXPECT_TRUE(rows_bar->value() != rows_before || panel_bar->value() != before);
  }

  // With the keyboard focus the field takes the wheel.
  f.ui()._right_scroll->ensureWidgetVisible(unit);
  unit->setFocus(Qt::TabFocusReason);
  wheel_at(f.win.get(), centre_of(unit));
  EXPECT_NE(unit->currentIndex(), unit_index);

  // The rows of the "Hesapla" dialog scroll the same way over their multipliers.
  for (int i = 0; i < 24; ++i) f.scene()._region_defs.push_back({"Kat " + std::to_string(i), {0, 0, 1, 1}, 2, 3});
  _MetrajCalculationDialog dialog(*f.win);
  dialog.show();
  f.settle();
  auto* rows_area = dialog.findChild<QScrollArea*>();
  ASSERT_NE(rows_area, nullptr);
  ASSERT_GT(rows_area->verticalScrollBar()->maximum(), 0);
  QSpinBox* spin = dialog.region_rows()[1].floor;
  wheel_at(&dialog, centre_of(spin), -120);
  EXPECT_EQ(spin->value(), 2);
  EXPECT_GT(rows_area->verticalScrollBar()->value(), 0);
}

TEST(SelectionRowsWindow, AClickOnTheDrawingLeavesCtrlZToTheTakeoff) {
  TakeoffWindow f(0);
  // Two long cables far apart and a third: clicks at their middles at an ordinary zoom.
  SceneInput in;
  in.arr = test::flat7({{0, 0, 1000, 0, 1, 0, 0}, {0, 600, 1000, 600, 1, 0, 0}, {0, 300, 1000, 300, 1, 0, 0}});
  in.layers = test::column({"KABLO", "KABLO", "KABLO"});
  in.name = "kablo.dxf";
  in.source = "disk (worker)";
  in.ins_units = "mm";
  f.win->scene_install()._set_loaded_scene(in);
  f.win->resize(1280, 800);
  f.win->show();
  QApplication::setActiveWindow(f.win.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(f.win.get()));
  f.ui().cable_line_btn->setChecked(true);
  BootstrapGLView* gl = f.win->_gl();
  // The pixel at the middle of a segment, as the view draws it.
  const auto middle = [&](int seg) {
    const auto& buf = *f.scene()._norm_buf_full;
    const std::size_t o = static_cast<std::size_t>(seg) * 7;
    return gl->norm_to_widget((buf[o] + buf[o + 2]) / 2.0, (buf[o + 1] + buf[o + 3]) / 2.0).toPoint();
  };
  const auto names = [&] {
    std::vector<std::string> out;
    for (const auto& e : f.scene()._selection_groups) out.push_back(e.group.name_or("?"));
    return out;
  };

  // The user names the bundle, then clicks two lines on the drawing.
  QLineEdit* name = f.ui()._cable_bundle_name_edit;
  QTest::mouseClick(name, Qt::LeftButton);
  name->selectAll();
  QTest::keyClicks(name, "Hat");
  QTest::mouseClick(gl, Qt::LeftButton, {}, middle(0));
  QTest::mouseClick(gl, Qt::LeftButton, {}, middle(1));
  ASSERT_EQ(names(), std::vector<std::string>{"Hat · 2 çizgi"});
  EXPECT_EQ(QApplication::focusWidget(), gl);

  // Ctrl+Z takes back the last click and leaves the name; the next click goes on with "Hat".
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(names(), std::vector<std::string>{"Hat · 1 çizgi"});
  EXPECT_EQ(name->text(), "Hat");
  QTest::mouseClick(gl, Qt::LeftButton, {}, middle(2));
  EXPECT_EQ(names(), std::vector<std::string>{"Hat · 2 çizgi"});

  // While the user types in the field, Ctrl+Z is the field's.
  QTest::mouseClick(name, Qt::LeftButton);
  name->selectAll();
  QTest::keyClicks(name, "Priz");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(name->text(), "Hat");
  EXPECT_EQ(names(), std::vector<std::string>{"Hat · 2 çizgi"});
}
