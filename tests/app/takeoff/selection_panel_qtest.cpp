// The "Seçim grupları" box and what hangs on it: the rows by group form (names shown as typed),
// the empty-list hint, the totals line and status counters over the visible groups, the feed of
// the groups into the overlay, colour changes, and removal with its guard keys, stale results and
// single-line undo entries.
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/home_env.h"
#include "app/shell/canvas_host.h"
#include "app/shell/highlight_overlay.h"
#include "app/shell/text_util.h"
#include "app/takeoff/cable_tools.h"
#include "app/takeoff/group_overlay_feed.h"
#include "app/takeoff/group_summary.h"
#include "app/takeoff/selection_groups.h"
#include "app/takeoff/selection_rows.h"
#include "app/takeoff_window.h"
#include "cad_engine/view/gl_view.h"

using namespace velkora;
using namespace velkora::app;
using takeoff::Rgba;
using test::TakeoffWindow;

namespace {

auto* const g_home = static_cast<test::TempHomeEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new test::TempHomeEnvironment));

SelectionGroup symbol(const std::string& name, std::size_t points, Rgba colour = Rgba{10, 20, 30, 255}) {
  SelectionGroup g;
  g.name = name;
  g.color = colour;
  g.handles = std::vector<std::string>{};
  g.points = std::vector<takeoff::GroupPoint>{};
  for (std::size_t i = 0; i < points; ++i) {
    g.handles->push_back("H" + std::to_string(i));
    g.points->push_back({static_cast<double>(i), 1.0});
  }
  g.visible = true;
  return g;
}

SelectionGroup cable(const std::string& name, std::vector<std::int64_t> idx, double metres, bool bundle = false) {
  SelectionGroup g;
  g.kind = "cable";
  g.name = name;
  g.color = Rgba{200, 0, 0, 255};
  g.seg_idx = std::move(idx);
  g.length_raw = metres * 100.0;
  g.length_m = metres;
  g.visible = true;
  if (bundle) {
    g.cable_line_bundle = true;
    g.bundle_name = "Kablo";
  }
  return g;
}

SelectionGroup loose(std::vector<std::int64_t> idx) {
  SelectionGroup g;
  g.kind = "exploded";
  g.name = "Patlak · 3 segment";
  g.color = Rgba{0, 0, 200, 255};
  g.seg_idx = std::move(idx);
  g.visible = true;
  g.component_count = 1;
  return g;
}

// Rows that are in the layout now (old ones wait for deletion outside it).
std::vector<QWidget*> rows(TakeoffWindow& f) {
  std::vector<QWidget*> out;
  QVBoxLayout* lay = f.ui()._selection_rows_layout;
  for (int i = 0; i < lay->count(); ++i)
    if (QWidget* w = lay->itemAt(i)->widget()) out.push_back(w);
  return out;
}

QPushButton* row_button(QWidget* row, const QString& text) {
  for (auto* b : row->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

GroupId add(TakeoffWindow& f, SelectionGroup g) {
  std::vector<GuardKey> keys = commit_keys_for(g);
  return f.win->selection_groups()._append_group(std::move(g), std::move(keys));
}

// Clicks the middle of segment `i` of the window's lines on the canvas at the view's own framing.
void click_segment(TakeoffWindow& f, std::size_t i) {
  BootstrapGLView* gl = f.win->_gl();
  const double* s = f.scene()._norm_buf_full->data() + 7 * i;
  QTest::mouseClick(gl, Qt::LeftButton, {}, gl->norm_to_widget((s[0] + s[2]) / 2, (s[1] + s[3]) / 2).toPoint());
}

// The panels show what they would show rebuilt from the list now: a row per group with its label
// in list order, the overlay's markers and strokes, and the totals; the results are stale.
void expect_panels_follow_the_list(TakeoffWindow& f) {
  std::vector<QString> labels, want;
  for (QWidget* row : rows(f))
    if (auto* label = row->findChild<RowLabel*>()) labels.push_back(label->full_text());
  for (const auto& e : f.scene()._selection_groups) want.push_back(row_label_text(e.group));
  EXPECT_EQ(labels, want);
  const OverlayContent& overlay = f.ui()._canvas_host->overlay->content();
  const std::size_t markers = overlay.markers.size(), strokes = overlay.strokes.size();
  const QString totals = f.ui()._lbl_total_summary->text(), cables = f.ui()._sb_cable_label->text();
  f.win->overlay_feed()._refresh_overlay_groups();
  f.win->group_summary()._refresh_total_summary();
  EXPECT_EQ(overlay.markers.size(), markers);
  EXPECT_EQ(overlay.strokes.size(), strokes);
  EXPECT_EQ(f.ui()._lbl_total_summary->text(), totals);
  EXPECT_EQ(f.ui()._sb_cable_label->text(), cables);
  EXPECT_EQ(f.scene()._calculated_results, nullptr);
}

}  // namespace

TEST(SelectionPanel, EmptyListShowsTheHintAndZeroTotals) {
  TakeoffWindow f;
  const auto r = rows(f);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0]->objectName(), "metrajEmptyHint");
  EXPECT_EQ(static_cast<QLabel*>(r[0])->text(),
            "Henüz seçim yok.\n\n• Sihirli seçim → sembole tek tıkla\n• Kutu eşleşme → sembolün etrafını çevirin\n"
            "• Kat tanımla → bir alanı sınırla, sonra seç");
  EXPECT_EQ(f.ui()._lbl_total_summary->text(), "Toplam: 0 sembol · 0.0 cm kablo (0 kablo grubu)");
  EXPECT_EQ(f.ui()._sb_symbols_label->text(), "◯ 0 sembol / 0 grup");
  EXPECT_EQ(f.ui()._sb_cable_label->text(), "∿ 0.0 cm kablo");
}

TEST(SelectionPanel, TotalsTexts) {
  struct Case {
    double metres;
    const char* text;
  };
  const Case lengths[] = {{0.5, "50.0 cm"}, {0.0, "0.0 cm"}, {0.999, "99.9 cm"}, {1.0, "1.00 m"}, {1234.5, "1234.50 m"}};
  for (const auto& c : lengths) EXPECT_EQ(cable_length_text(c.metres), c.text) << c.metres;

  SelectionGroupList list;
  list.append(symbol("Priz", 3));
  list.append(symbol("Boş", 0));  // no points: no symbol group in the counter
  list.append(cable("K1", {1}, 2.5));
  list.append(cable("K2", {2}, 0.25));
  list.append(loose({3, 4}));  // counts nowhere
  SelectionGroup hidden = symbol("Gizli", 7);
  hidden.visible = false;
  list.append(hidden);
  const GroupTotals t = sum_visible_groups(list);
  EXPECT_EQ(total_summary_text(t), "Toplam: 3 sembol · 2.75 m kablo (2 kablo grubu)");
  EXPECT_EQ(symbols_counter_text(t), "◯ 3 sembol / 1 grup");
  EXPECT_EQ(cable_counter_text(t), "∿ 2.75 m kablo · 2");
}

TEST(SelectionPanel, RowsByFormWithNamesAsTyped) {
  TakeoffWindow f;
  add(f, symbol("<b>Priz</b> & co", 2));
  add(f, cable("Kablo · A · (255,0,0)", {0, 1}, 0.5));
  add(f, loose({2, 3, 4}));
  SelectionGroup unnamed = symbol("", 1);
  unnamed.name.reset();
  add(f, unnamed);

  const auto r = rows(f);
  ASSERT_EQ(r.size(), 4u);
  const char* labels[] = {"<b>Priz</b> & co: 2", "Kablo · A · (255,0,0): 50.0 cm", "Patlak · 3 segment",
                          "Sembol: 1"};
  const char* tips[] = {"<b>Priz</b> & co · 2 adet", "Kablo · A · (255,0,0)\n2 segment · raw: 50.000 DXF birim",
                        "Patlatılmış (INSERT olmayan) ham çizgi grubu · 3 segment", "Sembol · 1 adet"};
  for (std::size_t i = 0; i < r.size(); ++i) {
    SCOPED_TRACE(i);
    auto* label = r[i]->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), labels[i]);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // The tool tip shows the name as typed: its markup is escaped, not rendered.
    EXPECT_EQ(label->toolTip(), plain_tooltip(tips[i]));
    EXPECT_NE(row_button(r[i], "Renk"), nullptr);
    EXPECT_NE(row_button(r[i], "Sil"), nullptr);
    EXPECT_TRUE(r[i]->findChild<QCheckBox*>()->isChecked());
  }
  EXPECT_TRUE(plain_tooltip("<b>x</b>\ny").contains("&lt;b&gt;x&lt;/b&gt;<br/>y"));
  // With the window's stock still empty each row's stock-link combo is a disabled "Depo boş".
  ASSERT_NE(r[0]->findChild<QComboBox*>(), nullptr);
  EXPECT_FALSE(r[0]->findChild<QComboBox*>()->isEnabled());

  // The stock-link combo's place: under the row's buttons, built per group name.
  std::vector<std::string> asked;
  f.win->selection_rows().set_match_combo_factory([&](const std::string& name, QWidget* parent) {
    asked.push_back(name);
    return new QComboBox(parent);
  });
  f.win->selection_rows()._rebuild_selection_rows();
  EXPECT_EQ(asked, (std::vector<std::string>{"<b>Priz</b> & co", "Kablo · A · (255,0,0)", "Patlak · 3 segment", ""}));
  auto* row_layout = rows(f)[0]->layout();
  ASSERT_EQ(row_layout->count(), 2);
  auto* buttons = row_layout->itemAt(0)->layout();
  ASSERT_NE(buttons, nullptr);
  EXPECT_EQ(buttons->itemAt(2)->widget(), row_button(rows(f)[0], "Renk"));
  EXPECT_EQ(buttons->itemAt(3)->widget(), row_button(rows(f)[0], "Sil"));
  EXPECT_NE(qobject_cast<QComboBox*>(row_layout->itemAt(1)->widget()), nullptr);
}

TEST(SelectionPanel, HiddenGroupsLeaveOverlayAndTotalsButStayCounted) {
  TakeoffWindow f;
  const GroupId sym = add(f, symbol("Priz", 2));
  add(f, cable("K", {1, 2}, 3.0));
  f.scene()._calculated_results = std::make_shared<const nlohmann::ordered_json>(nlohmann::ordered_json::object());
  const OverlayContent& overlay = f.ui()._canvas_host->overlay->content();
  ASSERT_EQ(overlay.markers.size(), 2u);
  ASSERT_EQ(overlay.strokes.size(), 1u);
  // The strokes are the segments' end points from the line buffer, in the group's colour.
  EXPECT_EQ(*overlay.strokes[0].segments, (std::vector<double>{10, 0, 15, 6, 20, 0, 25, 7}));
  EXPECT_EQ(overlay.strokes[0].colour, QColor(200, 0, 0));

  rows(f)[0]->findChild<QCheckBox*>()->setChecked(false);
  EXPECT_FALSE(*f.scene()._selection_groups.find(sym)->visible);
  EXPECT_TRUE(overlay.markers.empty());
  EXPECT_EQ(overlay.strokes.size(), 1u);
  EXPECT_EQ(f.ui()._lbl_total_summary->text(), "Toplam: 0 sembol · 3.00 m kablo (1 kablo grubu)");
  EXPECT_EQ(f.ui()._sb_cable_label->text(), "∿ 3.00 m kablo · 1");
  EXPECT_NE(f.scene()._calculated_results, nullptr);  // visibility does not touch the results
  EXPECT_EQ(f.scene()._selection_groups.size(), 2u);
}

TEST(SelectionPanel, OverlayFeedSkipsGroupsItCannotDraw) {
  SelectionGroupList list;
  SelectionGroup no_colour = symbol("S", 1);
  no_colour.color.reset();
  list.append(no_colour);
  list.append(cable("outside the buffer", {1, 8}, 1.0));  // a group restored with another drawing
  list.append(cable("negative", {-1}, 1.0));
  SelectionGroup no_idx = cable("no indices", {}, 1.0);
  no_idx.seg_idx.reset();
  list.append(no_idx);  // neither strokes nor points
  list.append(loose({7}));
  const GroupHighlights h = collect_group_highlights(list, test::takeoff_lines(8));
  EXPECT_TRUE(h.markers.empty());
  ASSERT_EQ(h.strokes.size(), 1u);
  EXPECT_EQ(h.strokes[0].colour, QColor(0, 0, 200));
  // Without a scene the line groups give nothing.
  EXPECT_TRUE(collect_group_highlights(list, nullptr).strokes.empty());
}

TEST(SelectionPanel, ColourChangeRecolours) {
  TakeoffWindow f;
  std::vector<std::string> recorded;
  f.win->selection_groups().record_palette_colour = [&](const SelectionGroup& g) {
    recorded.push_back(*g.name);
    throw std::runtime_error("palette unwritable");  // must not undo the change
  };
  const GroupId id = add(f, cable("K", {1}, 1.0));
  f.scene()._calculated_results = std::make_shared<const nlohmann::ordered_json>(nlohmann::ordered_json::object());

  row_button(rows(f)[0], "Renk")->click();  // cancelled
  EXPECT_EQ(f.prompts->shown.back().title, "Seçim rengi");
  EXPECT_EQ(f.prompts->shown.back().text, "#ffc80000");
  EXPECT_EQ(*f.scene()._selection_groups.find(id)->color, (Rgba{200, 0, 0, 255}));
  EXPECT_TRUE(recorded.empty());

  f.prompts->colors.push_back(QColor(1, 2, 3, 128));
  row_button(rows(f)[0], "Renk")->click();
  EXPECT_EQ(*f.scene()._selection_groups.find(id)->color, (Rgba{1, 2, 3, 128}));
  EXPECT_EQ(f.ui()._canvas_host->overlay->content().strokes[0].colour, QColor(1, 2, 3, 128));
  EXPECT_EQ(recorded, std::vector<std::string>{"K"});
  EXPECT_NE(f.scene()._calculated_results, nullptr);

  // A group without a colour opens the dialog on the default one.
  f.scene()._selection_groups.find(id)->color.reset();
  row_button(rows(f)[0], "Renk")->click();
  EXPECT_EQ(f.prompts->shown.back().text, "#ff22d3ee");
}

TEST(SelectionPanel, RemovalFreesKeysMarksStaleAndPrunesUndoEntries) {
  TakeoffWindow f;
  // Line 5 counted by a single-line bundle and inside a bucket group; a second bundle.
  const GroupId bundle_a = add(f, cable("Kablo · 1 çizgi", {5}, 0.1, true));
  const GroupId bucket = add(f, cable("Kablo · A", {1, 3, 5, 7}, 0.4));
  const GroupId bundle_b = add(f, cable("Hat · 1 çizgi", {2}, 0.1, true));
  auto& undo = f.win->cable_tools()._cable_line_undo_stack;
  undo = {{CableUndoEntry::Op::New, bundle_a, -1},
          {CableUndoEntry::Op::New, bundle_b, -1},
          {CableUndoEntry::Op::Append, bundle_a, 6}};
  f.scene()._calculated_results = std::make_shared<const nlohmann::ordered_json>(nlohmann::ordered_json::object());
  f.ui()._metraj_report_group->show();
  f.ui()._btn_metraj_depodan_dus->setEnabled(true);

  // Removing the bucket keeps the single-line guard of the line it shared.
  row_button(rows(f)[1], "Sil")->click();
  const GroupGuard& guard = f.scene()._selection_groups._seen_magic_groups();
  EXPECT_FALSE(f.scene()._selection_groups.contains(bucket));
  EXPECT_TRUE(guard.contains(GuardKey::of_index(5)));
  EXPECT_FALSE(guard.contains(GuardKey::of_indices({1, 3, 5, 7})));
  EXPECT_EQ(f.scene()._calculated_results, nullptr);
  EXPECT_TRUE(f.ui()._metraj_report_group->isHidden());
  EXPECT_TRUE(f.ui()._btn_metraj_depodan_dus->isEnabled());  // its handler refuses without results
  EXPECT_EQ(undo.size(), 3u);

  // Removing a bundle drops all of its undo entries; the other bundle's stay.
  ASSERT_EQ(rows(f).size(), 2u);
  row_button(rows(f)[0], "Sil")->click();
  ASSERT_EQ(undo.size(), 1u);
  EXPECT_EQ(undo[0].group, bundle_b);
  EXPECT_FALSE(guard.contains(GuardKey::of_index(5)));
  EXPECT_EQ(rows(f).size(), 1u);
  EXPECT_EQ(f.ui()._lbl_total_summary->text(), "Toplam: 0 sembol · 10.0 cm kablo (1 kablo grubu)");
  EXPECT_EQ(f.ui()._canvas_host->overlay->content().strokes.size(), 1u);

  // An id that has gone is ignored.
  f.win->selection_groups()._remove_group(bucket);
  EXPECT_EQ(f.scene()._selection_groups.size(), 1u);
}

TEST(SelectionPanel, SceneResetAndInstallEmptyTheTakeoffState) {
  TakeoffWindow f;
  add(f, symbol("Priz", 1));
  f.scene()._selection_groups.next_palette_colour();
  f.install(4);
  EXPECT_TRUE(f.scene()._selection_groups.empty());
  EXPECT_TRUE(f.scene()._selection_groups._seen_magic_groups().empty());
  EXPECT_EQ(f.scene()._selection_groups._magic_palette_i, 0);
  EXPECT_EQ(rows(f)[0]->objectName(), "metrajEmptyHint");
  EXPECT_TRUE(f.ui()._btn_define_region->isEnabled());  // region drawing needs only a line buffer

  add(f, cable("K", {1}, 1.0));
  f.win->cable_tools()._cable_line_undo_stack.push_back({CableUndoEntry::Op::New, 1, -1});
  f.win->_clear_scene_geometry_state();
  EXPECT_TRUE(f.scene()._selection_groups.empty());
  EXPECT_TRUE(f.win->cable_tools()._cable_line_undo_stack.empty());
  EXPECT_EQ(f.ui()._lbl_total_summary->text(), "Toplam: 0 sembol · 0.0 cm kablo (0 kablo grubu)");
  EXPECT_TRUE(f.ui()._canvas_host->overlay->content().strokes.empty());
  EXPECT_FALSE(f.ui()._btn_define_region->isEnabled());
}

// Whatever tool changes the groups, the list's announcement brings rows, overlay and totals up to
// date and marks the results stale, in a window with a drawing open and a group made.
TEST(SelectionPanel, EveryChangeThroughAToolRefreshesRowsOverlayAndTotals) {
  TakeoffWindow f;
  f.win->_gl()->resize(400, 300);
  f.win->_gl()->reset_camera_view();
  add(f, symbol("Priz", 2));
  const struct {
    const char* name;
    std::function<void()> act;
    std::vector<std::string> groups;  // the group names after it
  } steps[] = {
      {"a single-line click starts a bundle",
       [&] {
         f.ui().cable_line_btn->setChecked(true);
         click_segment(f, 1);
       },
       {"Priz", "Kablo · 1 çizgi"}},
      {"a further line of the bundle", [&] { click_segment(f, 3); }, {"Priz", "Kablo · 2 çizgi"}},
      {"Ctrl+Z gives the line back", [&] { QTest::keyClick(f.win.get(), Qt::Key_Z, Qt::ControlModifier); },
       {"Priz", "Kablo · 1 çizgi"}},
      {"the unit combo", [&] {
         QComboBox* units = f.ui().cable_unit_combo;
         units->setCurrentIndex(units->findData(QString("m")));
       },
       {"Priz", "Kablo · 1 çizgi"}},
      {"a bucket click",
       [&] {
         f.ui().cable_btn->setChecked(true);
         click_segment(f, 0);
       },
       {"Priz", "Kablo · 1 çizgi", "Kablo · A · (255,0,0)"}},
      {"a row's delete button", [&] { row_button(rows(f)[0], "Sil")->click(); },
       {"Kablo · 1 çizgi", "Kablo · A · (255,0,0)"}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    f.scene()._calculated_results = std::make_shared<const nlohmann::ordered_json>(nlohmann::ordered_json::object());
    const QString totals_before = f.ui()._lbl_total_summary->text();
    step.act();
    std::vector<std::string> names;
    for (const auto& e : f.scene()._selection_groups) names.push_back(e.group.name_or("?"));
    EXPECT_EQ(names, step.groups);
    EXPECT_NE(f.ui()._lbl_total_summary->text(), totals_before);
    expect_panels_follow_the_list(f);
  }
}
