// The cable tools through the window: clicks reported by the view in bucket and single-line
// mode, the bundles with their name field and Ctrl+Z, the duplicate guard and the active region,
// and the unit combo recomputing every cable group; and the tools built with their services
// alone, changing the scene's group list and asking the rest through their hooks.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <optional>

#include "app/drawing/load_flow.h"
#include "app/fixture_drawing.h"
#include "app/home_env.h"
#include "app/scripted_prompts.h"
#include "app/takeoff/cable_tools.h"
#include "app/takeoff/selection_groups.h"
#include "app/takeoff_window.h"
#include "app/wait_for_load.h"
#include "cad_engine/view/gl_view.h"
#include "takeoff/scene_builders.h"

using namespace velkora;
using namespace velkora::app;
using test::TakeoffWindow;

namespace {

auto* const g_home = static_cast<test::TempHomeEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new test::TempHomeEnvironment));

// Segments 0-2 red on "KABLO": 2500, 1000 and 500 units, the last far away; 3-4 blue on "AYD":
// 1000 and 400 units.
void install_cables(TakeoffWindow& f, const std::string& units = "mm") {
  SceneInput in;
  in.arr = test::flat7({{0, 0, 2500, 0, 1, 0, 0},
                        {2500, 0, 2500, 1000, 1, 0, 0},
                        {9000, 9000, 9300, 9400, 1, 0, 0},
                        {5000, 5000, 5000, 6000, 0, 0, 1},
                        {0, 0, 0, 400, 0, 0, 1}});
  in.layers = test::column({"KABLO", "KABLO", "KABLO", "AYD", "AYD"});
  in.name = "kablo.dxf";
  in.source = "disk (worker)";
  in.ins_units = units;
  f.win->scene_install()._set_loaded_scene(in);
}

void click(TakeoffWindow& f, int index) { emit f.win->_gl()->segment_picked(index); }

void ctrl_z(TakeoffWindow& f) { QTest::keyClick(f.win.get(), Qt::Key_Z, Qt::ControlModifier); }

void choose_unit(TakeoffWindow& f, const char* data) {
  QComboBox* combo = f.ui().cable_unit_combo;
  combo->setCurrentIndex(combo->findData(QString::fromLatin1(data)));
}

std::vector<std::string> names(TakeoffWindow& f) {
  std::vector<std::string> out;
  for (const auto& e : f.scene()._selection_groups) out.push_back(e.group.name_or("?"));
  return out;
}

const SelectionGroup& group(TakeoffWindow& f, std::size_t i) { return f.scene()._selection_groups.entries().at(i).group; }

// The cable tools with only what they are handed: the cable widgets of a frame, a scene with the
// lines of `install_cables` (in millimetres), a view, scripted dialogs, a status sink and hooks
// that write down what the tools ask of the rest of the window. The buttons and the view's
// clicks reach the handlers as the window wires them.
struct LoneCables {
  QWidget host;
  FrameWidgets ui;
  SceneState scene;
  BootstrapGLView* view = new BootstrapGLView(&host);
  test::ScriptedPrompts prompts;
  std::vector<QString> messages;
  std::vector<std::string> asked;  // the hooks called, in order
  std::vector<std::string> tour;
  std::vector<GroupListChange::Kind> changes;  // what the scene's list announced
  std::unique_ptr<CableTools> tools;

  LoneCables() {
    for (QPushButton** b : {&ui.cable_btn, &ui.cable_line_btn, &ui.magic_btn}) {
      *b = new QPushButton(&host);
      (*b)->setCheckable(true);
    }
    ui.cable_color_label = new QLabel(&host);
    ui._cable_bundle_name_lbl = new QLabel(&host);
    ui._cable_bundle_name_lbl->hide();
    ui._cable_bundle_name_edit = new QLineEdit(QStringLiteral("Kablo"), &host);
    ui._cable_bundle_name_edit->hide();
    ui.cable_unit_combo = new QComboBox(&host);
    for (const char* unit : {"auto", "mm", "cm", "m"}) ui.cable_unit_combo->addItem(unit, QString(unit));
    scene._norm_buf_full = test::flat7({{0, 0, 2500, 0, 1, 0, 0}, {2500, 0, 2500, 1000, 1, 0, 0}});
    scene._last_ins_units = "mm";
    scene._selection_groups.changed.subscribe([this](const GroupListChange& c) { changes.push_back(c.kind); });
    tools = std::make_unique<CableTools>(
        ui, scene, *view, prompts, &host, [this](const QString& m, int) { messages.push_back(m); },
        CableToolHooks{[this](std::string_view keep) { asked.push_back("others off but " + std::string(keep)); },
                       [this] { asked.push_back("status"); }, [this] { asked.push_back("totals"); },
                       [this](const std::string& e) { tour.push_back(e); }});
    QObject::connect(ui.cable_line_btn, &QPushButton::toggled, [this](bool on) { tools->_on_cable_line_mode_toggled(on); });
    QObject::connect(ui.cable_unit_combo, qOverload<int>(&QComboBox::currentIndexChanged),
                     [this](int) { tools->_on_cable_units_changed(); });
    QObject::connect(view, &BootstrapGLView::segment_picked, [this](int i) { tools->_on_cable_segment_picked(i); });
  }

  void click(int index) { emit view->segment_picked(index); }
  void clear() {
    messages.clear();
    asked.clear();
    tour.clear();
    changes.clear();
  }
};

TEST(CableToolsWindow, SingleLineClicksAndCtrlZ) {
  TakeoffWindow f(0);
  install_cables(f);
  f.ui().cable_line_btn->setChecked(true);
  f.clear_messages();
  f.events.clear();

  for (int i : {0, 1, 2}) click(f, i);
  EXPECT_EQ(f.messages, (std::vector<QString>{"Grup \"Kablo\" başladı · 1 çizgi · 2.50 m (aynı isimle tıklamaya devam)",
                                              "\"Kablo\" · 2 çizgi · 3.50 m", "\"Kablo\" · 3 çizgi · 4.00 m"}));
  ASSERT_EQ(names(f), std::vector<std::string>{"Kablo · 3 çizgi"});
  const SelectionGroup& g = group(f, 0);
  EXPECT_TRUE(g.is_bundle());
  EXPECT_EQ(g.bundle_name, "Kablo");
  EXPECT_EQ(g.seg_idx, (std::vector<std::int64_t>{0, 1, 2}));
  EXPECT_DOUBLE_EQ(*g.length_raw, 4000.0);
  EXPECT_FALSE(g.region().has_value());

  // Each Ctrl+Z takes back the newest click; the first line's click removes the bundle.
  const struct {
    std::vector<std::string> names;
    double metres;
    const char* status;
  } undos[] = {{{"Kablo · 2 çizgi"}, 3.5, "Son çizgi tıklaması geri alındı (Ctrl+Z)."},
               {{"Kablo · 1 çizgi"}, 2.5, "Son çizgi tıklaması geri alındı (Ctrl+Z)."},
               {{}, 0.0, "Son tek çizgi grubu geri alındı (Ctrl+Z)."},
               {{}, 0.0, "Geri alınacak tek çizgi tıklaması yok (Ctrl+Z)."}};
  for (const auto& u : undos) {
    SCOPED_TRACE(u.status);
    f.clear_messages();
    ctrl_z(f);
    EXPECT_EQ(names(f), u.names);
    if (!u.names.empty()) {
      EXPECT_DOUBLE_EQ(*group(f, 0).length_m, u.metres);
    }
    EXPECT_EQ(f.messages, std::vector<QString>{u.status});
  }
  EXPECT_EQ(f.events, (std::vector<std::string>{"cable_line_pick", "cable_line_pick", "cable_line_pick", "cable_undo",
                                                "cable_undo", "cable_undo"}));
  // Every undone line left the guard: the same line is taken again.
  EXPECT_TRUE(f.scene()._selection_groups._seen_magic_groups().empty());
  click(f, 1);
  EXPECT_EQ(names(f), std::vector<std::string>{"Kablo · 1 çizgi"});
}

TEST(CableToolsWindow, BundlesFollowTheNameFieldAndUndoSkipsRemovedBundles) {
  TakeoffWindow f(0);
  install_cables(f);
  f.ui().cable_line_btn->setChecked(true);
  QLineEdit* name = f.ui()._cable_bundle_name_edit;

  click(f, 0);
  name->setText("  Priz hattı ");
  click(f, 3);
  click(f, 4);
  name->setText("   ");  // blank: the default name, whose bundle goes on
  click(f, 1);
  EXPECT_EQ(names(f), (std::vector<std::string>{"Kablo · 2 çizgi", "Priz hattı · 2 çizgi"}));
  EXPECT_EQ(group(f, 1).bundle_name, "Priz hattı");
  // Each bundle took a palette colour of its own.
  EXPECT_NE(group(f, 0).color, group(f, 1).color);

  // Removing the "Priz hattı" bundle drops its undo entries: Ctrl+Z acts on "Kablo" only.
  f.win->selection_groups()._remove_group(f.scene()._selection_groups.entries().at(1).id);
  ctrl_z(f);
  ctrl_z(f);
  EXPECT_TRUE(names(f).empty());
  EXPECT_FALSE(f.win->cable_tools()._undo_last_cable_line_pick());

  // Switching the mode off and on keeps collecting under the name, but the undo stack starts anew.
  click(f, 0);
  f.ui().cable_line_btn->setChecked(false);
  f.ui().cable_line_btn->setChecked(true);
  click(f, 1);
  EXPECT_EQ(names(f), std::vector<std::string>{"Kablo · 2 çizgi"});
  EXPECT_TRUE(f.win->cable_tools()._undo_last_cable_line_pick());
  EXPECT_FALSE(f.win->cable_tools()._undo_last_cable_line_pick());
  EXPECT_EQ(names(f), std::vector<std::string>{"Kablo · 1 çizgi"});
}

TEST(CableToolsWindow, LinesAlreadyCountedAreRefused) {
  TakeoffWindow f(0);
  install_cables(f);
  // A one-line bucket (AYD's far line alone inside the region) holds the same key as a bundle's
  // line would.
  f.scene()._region_defs = {{"Kat 1", {4000, 4000, 6000, 7000}}};
  f.scene()._region_active_idx = 0;
  f.ui().cable_btn->setChecked(true);
  click(f, 3);
  ASSERT_EQ(names(f), std::vector<std::string>{"Kablo · AYD · (0,0,255)"});
  f.ui().cable_line_btn->setChecked(true);
  EXPECT_FALSE(f.win->cable_tools()._commit_single_cable_segment(3));
  ASSERT_EQ(f.prompts->shown.size(), 1u);
  EXPECT_EQ(f.prompts->shown[0].kind, "information");
  EXPECT_EQ(f.prompts->shown[0].title, "Kablo");
  EXPECT_EQ(f.prompts->shown[0].text, "Bu çizgi zaten başka bir seçimde veya bu grupta sayılmış.");

  // A bundle restored from a project holds its lines without guarding them.
  f.scene()._region_active_idx = -1;
  SelectionGroup restored = SelectionGroup::from_record(nlohmann::ordered_json::parse(
      R"({"kind": "cable", "name": "Kablo · 2 çizgi", "color": "#ff00ff00", "seg_idx": [0, 1],
          "length_raw": 3500.0, "length_m": 3.5, "visible": true, "region_idx": null,
          "cable_line_bundle": true, "bundle_name": "Kablo"})"));
  f.scene()._selection_groups.replace_all({restored});
  EXPECT_FALSE(f.win->cable_tools()._commit_single_cable_segment(1));
  EXPECT_EQ(f.prompts->shown.back().text, "Bu çizgi zaten bu grupta.");
  EXPECT_TRUE(f.win->cable_tools()._commit_single_cable_segment(2));
  EXPECT_EQ(names(f), std::vector<std::string>{"Kablo · 3 çizgi"});
  EXPECT_DOUBLE_EQ(*group(f, 0).length_m, 4.0);
  EXPECT_FALSE(f.win->cable_tools()._commit_single_cable_segment(5));  // past the last segment
  EXPECT_FALSE(f.win->cable_tools()._commit_single_cable_segment(-1));
}

TEST(CableToolsWindow, BucketClicksTheGuardAndTheActiveRegion) {
  TakeoffWindow f(0);
  install_cables(f);
  f.ui().cable_btn->setChecked(true);
  f.clear_messages();
  f.events.clear();

  // Misses in either mode.
  for (QPushButton* mode : {f.ui().cable_line_btn, f.ui().cable_btn}) {
    mode->setChecked(true);
    f.clear_messages();
    click(f, -1);
    EXPECT_EQ(f.messages, std::vector<QString>{"Tıklanan yerde kablo yok — LINE/POLYLINE çizgisinin üzerine tıklayın."});
  }

  f.clear_messages();
  click(f, 1);
  ASSERT_EQ(names(f), std::vector<std::string>{"Kablo · KABLO · (255,0,0)"});
  EXPECT_EQ(f.messages, std::vector<QString>{"Kablo eklendi: KABLO · 3 segment · 4.00 m"});
  EXPECT_EQ(group(f, 0).seg_idx, (std::vector<std::int64_t>{0, 1, 2}));
  EXPECT_EQ(f.events, std::vector<std::string>{"cable_bucket"});

  click(f, 0);
  EXPECT_EQ(f.scene()._selection_groups.size(), 1u);
  ASSERT_EQ(f.prompts->shown.size(), 1u);
  EXPECT_EQ(f.prompts->shown[0].kind, "warning");
  EXPECT_EQ(f.prompts->shown[0].title, "Metraj");
  EXPECT_EQ(f.prompts->shown[0].text, "Bu kablo grubu zaten seçili.");

  // In a region the bucket keeps its lines wholly inside, and the group records the region; the
  // same bucket in another region is another group of the same name.
  f.scene()._region_defs = {{"Kat 1", {2600, 1100, -1, -1}}, {"Kat 2", {8000, 8000, 9500, 9500}}, {"Boş", {7000, 0, 7100, 10}}};
  for (int r : {0, 1}) {
    f.scene()._region_active_idx = r;
    click(f, 0);
  }
  ASSERT_EQ(f.scene()._selection_groups.size(), 3u);
  EXPECT_EQ(group(f, 1).seg_idx, (std::vector<std::int64_t>{0, 1}));
  EXPECT_EQ(group(f, 1).region(), 0);
  EXPECT_DOUBLE_EQ(*group(f, 1).length_m, 3.5);
  EXPECT_EQ(group(f, 2).seg_idx, (std::vector<std::int64_t>{2}));
  EXPECT_EQ(group(f, 2).name, group(f, 0).name);
  f.clear_messages();
  f.scene()._region_active_idx = 2;
  click(f, 0);
  f.ui().cable_line_btn->setChecked(true);
  click(f, 0);
  EXPECT_EQ(f.messages, (std::vector<QString>{"Bu kablo aktif kat dışında — 'Tüm çizim' moduna geçip tekrar deneyin.",
                                              "Tek çizgi kablo: çizgiye tıklayın (yalnızca o segment). Ctrl+Z: son "
                                              "tıklamayı geri alır. Birim: Çizim birimi (mm/cm/m). ESC: kapat.",
                                              "Bu çizgi aktif kat dışında — 'Tüm çizim' moduna geçip tekrar deneyin."}));
  EXPECT_EQ(f.scene()._selection_groups.size(), 3u);
  EXPECT_TRUE(f.win->cable_tools()._cable_line_undo_stack.empty());

  // Past the last segment: ignored in both modes.
  f.clear_messages();
  click(f, 5);
  EXPECT_TRUE(f.messages.empty());
}

TEST(CableToolsWindow, BucketClicksWithoutIndexOrLayers) {
  // No layer column: no index, and the bucket button refuses to switch on.
  TakeoffWindow f(0);
  SceneInput in;
  in.arr = test::flat7({{0, 0, 10, 0}});
  f.win->scene_install()._set_loaded_scene(in);
  f.ui().cable_btn->setChecked(true);
  EXPECT_FALSE(f.ui().cable_btn->isChecked());
  EXPECT_EQ(f.status(), "Kablo metrajı için DXF açın — kablo indeksi henüz hazır değil.");

  // An index built, but no layers to key the click by (a scene changed under the tool).
  install_cables(f);
  f.ui().cable_btn->setChecked(true);
  f.scene()._layer_per_segment = nullptr;
  click(f, 0);
  EXPECT_EQ(f.status(), "Katman bilgisi eksik — kablo gruplanamadı.");
  f.scene()._cable_index = std::make_shared<const takeoff::CableIndex>();
  f.scene()._layer_per_segment = test::column({"KABLO", "KABLO", "KABLO", "AYD", "AYD"});
  click(f, 0);
  EXPECT_EQ(f.status(), "Bu kablo için eşleşen başka segment bulunamadı.");
  f.scene()._cable_index = nullptr;
  click(f, 0);
  EXPECT_EQ(f.status(), "Kablo verisi hazır değil — DXF'i yeniden yükleyin.");
  EXPECT_TRUE(f.scene()._selection_groups.empty());
}

TEST(CableToolsWindow, TheUnitComboConvertsEveryCableGroup) {
  TakeoffWindow f(0);
  install_cables(f, "mm");
  f.ui().cable_btn->setChecked(true);
  click(f, 3);  // AYD: 1400 units
  f.ui().cable_line_btn->setChecked(true);
  click(f, 0);  // a bundle of the 2500-unit line
  ASSERT_EQ(f.scene()._selection_groups.size(), 2u);
  EXPECT_DOUBLE_EQ(*group(f, 1).length_m, 2.5);

  // A restored group whose length in drawing units is not a number keeps its metres.
  std::vector<SelectionGroup> groups;
  for (const auto& e : f.scene()._selection_groups) groups.push_back(e.group);
  groups.push_back(SelectionGroup::from_record(nlohmann::ordered_json::parse(
      R"({"kind": "cable", "name": "Eski", "seg_idx": [4], "length_raw": "400", "length_m": 7.0})")));
  f.scene()._selection_groups.replace_all(groups);

  f.scene()._calculated_results = std::make_shared<const nlohmann::ordered_json>(nlohmann::ordered_json::object());
  f.ui()._metraj_report_group->show();
  f.events.clear();
  choose_unit(f, "cm");
  EXPECT_DOUBLE_EQ(*group(f, 0).length_m, 14.0);
  EXPECT_DOUBLE_EQ(*group(f, 1).length_m, 25.0);
  EXPECT_DOUBLE_EQ(*group(f, 2).length_m, 7.0);
  EXPECT_EQ(f.events, std::vector<std::string>{"cable_unit_set"});
  EXPECT_FALSE(f.scene()._calculated_results);
  EXPECT_TRUE(f.ui()._metraj_report_group->isHidden());
  EXPECT_EQ(f.ui()._lbl_total_summary->text(), "Toplam: 0 sembol · 46.00 m kablo (3 kablo grubu)");

  // Going back to the automatic item reports nothing; the drawing's "mm" holds again. Further
  // clicks measure by the choice in force.
  choose_unit(f, "auto");
  EXPECT_DOUBLE_EQ(*group(f, 1).length_m, 2.5);
  EXPECT_EQ(f.events, std::vector<std::string>{"cable_unit_set"});
  choose_unit(f, "m");
  click(f, 1);
  EXPECT_DOUBLE_EQ(*group(f, 1).length_m, 3500.0);
  EXPECT_EQ(f.status(), "\"Kablo\" · 2 çizgi · 3500.00 m");

  // Under the automatic item a drawing without a unit of its own measures in centimetres.
  for (const char* label : {"birimsiz", "—"}) {
    TakeoffWindow g(0);
    install_cables(g, label);
    g.ui().cable_line_btn->setChecked(true);
    click(g, 0);
    EXPECT_DOUBLE_EQ(*group(g, 0).length_m, 25.0) << label;
    EXPECT_EQ(g.ui().cable_unit_combo->itemText(0), QString("Otomatik (DXF: ") + label + ")");
  }
}

// A drawing opened as a user opens it, its cable clicked on the canvas in bucket mode: the
// labels, point crosses and filled dots on the cable's layer are drawn but not measured, whether
// the scene comes from the worker, the in-memory cache or the disk cache.
void expect_cable_of_ten_lines(TakeoffWindow& f, const std::string& source) {
  SCOPED_TRACE(source);
  EXPECT_EQ(f.scene()._last_source, source);
  const F64Array& buf = f.scene()._norm_buf_full;
  ASSERT_TRUE(buf);
  ASSERT_TRUE(f.scene()._segment_kind_full);
  EXPECT_EQ(f.scene()._segment_kind_full->size(), buf->size() / 7);
  // The first cable line: the segment of 500 units.
  std::optional<std::size_t> cable;
  for (std::size_t k = 0; k < buf->size() / 7 && !cable; ++k) {
    const double* s = buf->data() + 7 * k;
    if (std::abs(std::hypot(s[2] - s[0], s[3] - s[1]) - 500.0) < 1e-9) cable = k;
  }
  ASSERT_TRUE(cable);
  BootstrapGLView* gl = f.win->_gl();
  gl->resize(400, 300);
  gl->reset_camera_view();
  f.ui().cable_btn->setChecked(true);
  f.clear_messages();
  const double* s = buf->data() + 7 * *cable;
  const QPointF at = gl->norm_to_widget((s[0] + s[2]) / 2, (s[1] + s[3]) / 2);
  QTest::mouseClick(gl, Qt::LeftButton, {}, at.toPoint());
  ASSERT_EQ(f.scene()._selection_groups.size(), 1u);
  ASSERT_TRUE(group(f, 0).seg_idx);
  EXPECT_EQ(group(f, 0).seg_idx->size(), 10u);
  // 10 lines x 500 cm in a drawing in centimetres.
  EXPECT_NEAR(group(f, 0).length_m.value_or(0.0), 50.00, 1e-9);
  EXPECT_EQ(f.messages, std::vector<QString>{"Kablo eklendi: KABLO · 10 segment · 50.00 m"});
}

TEST(CableToolsWindow, ABucketOfALoadedDrawingMeasuresItsLinesOnly) {
  test::TempDir dir;
  const QString path = QString::fromStdString(test::write_labelled_cable_dxf(dir.path()).string());
  {
    TakeoffWindow f(0);
    f.win->load_flow()._open_dxf_path(path);
    ASSERT_TRUE(test::wait_for_load(*f.win));
    expect_cable_of_ten_lines(f, "disk (worker)");
    f.win->load_flow().wait_for_disk_save();
    f.win->load_flow()._open_dxf_path(path);
    ASSERT_TRUE(test::wait_for_load(*f.win));
    expect_cable_of_ten_lines(f, "RAM önbellek");
  }
  TakeoffWindow fresh(0);
  fresh.win->load_flow()._open_dxf_path(path);
  ASSERT_TRUE(test::wait_for_load(*fresh.win));
  expect_cable_of_ten_lines(fresh, "disk önbellek");
}

TEST(CableTools, WithItsServicesAloneClicksChangeTheSceneListAndAskTheRestThroughHooks) {
  using Kind = GroupListChange::Kind;
  LoneCables f;
  f.ui.cable_line_btn->setChecked(true);
  EXPECT_EQ(f.asked, std::vector<std::string>{"others off but cable_line"});
  EXPECT_TRUE(f.view->cable_pick_enabled());
  EXPECT_FALSE(f.ui._cable_bundle_name_edit->isHidden());

  // Each click enters the scene's list once: a new bundle, then a further line of it.
  f.clear();
  f.click(0);
  f.click(1);
  EXPECT_EQ(f.changes, (std::vector<Kind>{Kind::added, Kind::edited}));
  ASSERT_EQ(f.scene._selection_groups.size(), 1u);
  EXPECT_EQ(f.scene._selection_groups.entries()[0].group.name_or("?"), "Kablo · 2 çizgi");
  EXPECT_EQ(f.messages, (std::vector<QString>{"Grup \"Kablo\" başladı · 1 çizgi · 2.50 m (aynı isimle tıklamaya devam)",
                                              "\"Kablo\" · 2 çizgi · 3.50 m"}));
  EXPECT_EQ(f.tour, (std::vector<std::string>{"cable_line_pick", "cable_line_pick"}));
  // A line counted already is refused in the dialogs handed in, and changes nothing.
  f.clear();
  f.click(1);
  EXPECT_TRUE(f.changes.empty());
  ASSERT_EQ(f.prompts.count("information"), 1u);
  EXPECT_EQ(f.prompts.shown.back().text, "Bu çizgi zaten başka bir seçimde veya bu grupta sayılmış.");

  // Each undo is one change again: the line given back, then the bundle removed.
  EXPECT_TRUE(f.tools->_undo_last_cable_line_pick());
  EXPECT_TRUE(f.tools->_undo_last_cable_line_pick());
  EXPECT_EQ(f.changes, (std::vector<Kind>{Kind::edited, Kind::removed}));
  EXPECT_TRUE(f.scene._selection_groups.empty());
  EXPECT_TRUE(f.scene._selection_groups._seen_magic_groups().empty());
  EXPECT_EQ(f.tour, (std::vector<std::string>{"cable_undo", "cable_undo"}));

  // A unit change without cable groups asks for the totals alone; with one, the list announces
  // the recomputed metres (its refresh shows the totals) and the tour hears of the explicit unit.
  f.clear();
  f.ui.cable_unit_combo->setCurrentIndex(f.ui.cable_unit_combo->findData(QString("cm")));
  EXPECT_EQ(f.asked, std::vector<std::string>{"totals"});
  EXPECT_TRUE(f.changes.empty());
  f.click(0);
  f.clear();
  f.ui.cable_unit_combo->setCurrentIndex(f.ui.cable_unit_combo->findData(QString("m")));
  EXPECT_TRUE(f.asked.empty());
  EXPECT_EQ(f.changes, std::vector<Kind>{Kind::lengths});
  EXPECT_DOUBLE_EQ(*f.scene._selection_groups.entries()[0].group.length_m, 2500.0);
  EXPECT_EQ(f.tour, std::vector<std::string>{"cable_unit_set"});

  // Off: the panel state goes, the view stops picking cables, and the status line is asked for.
  f.clear();
  f.ui.cable_line_btn->setChecked(false);
  EXPECT_EQ(f.asked, std::vector<std::string>{"status"});
  EXPECT_FALSE(f.view->cable_pick_enabled());
  EXPECT_TRUE(f.ui._cable_bundle_name_edit->isHidden());
  EXPECT_TRUE(f.tools->_cable_line_undo_stack.empty());
}

}  // namespace
