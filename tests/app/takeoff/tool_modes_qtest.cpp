// The five tool modes as the user drives them: one mode after another (checked states, the
// view's pick switches and cursor, exactly one status message), Escape closing one mode per
// press, Ctrl+Z reaching the single-line undo also from the panel's text field, and drags on the
// view becoming region and box rectangles; and the modes built with their services alone, asking
// the other tools only through their hooks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include <map>

#include "app/home_env.h"
#include "app/shell/canvas_host.h"
#include "app/shell/highlight_overlay.h"
#include "app/takeoff/cable_tools.h"
#include "app/takeoff/region_tools.h"
#include "app/takeoff/tool_modes.h"
#include "app/takeoff_window.h"
#include "cad_engine/view/gl_view.h"

using namespace velkora;
using namespace velkora::app;
using test::TakeoffWindow;

namespace {

auto* const g_home = static_cast<test::TempHomeEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new test::TempHomeEnvironment));

const char* const kModes[] = {"region", "magic", "box", "cable", "cable_line"};

const std::map<std::string, QString> kOnMessage = {
    {"region", "Kat tanımla açık — tuvalde dikdörtgen sürükleyin (ESC: iptal)."},
    {"magic", "Sihirli seçim açık — sembole tıklayın (ESC: iptal)."},
    {"box", "Kutu eşleşme açık — sembolü çevreleyen küçük bir kare çizin (ESC: iptal)."},
    {"cable", "Kablo metrajı açık — bir kablo çizgisine tıklayın (aynı katman+renk grubu seçilir; ESC: iptal)."},
    {"cable_line",
     "Tek çizgi kablo: çizgiye tıklayın (yalnızca o segment). Ctrl+Z: son tıklamayı geri alır. Birim: Çizim "
     "birimi (mm/cm/m). ESC: kapat."},
};

QPushButton* button(TakeoffWindow& f, const std::string& mode) {
  FrameWidgets& w = f.ui();
  if (mode == "region") return w._btn_define_region;
  if (mode == "magic") return w.magic_btn;
  if (mode == "box") return w.box_pick_btn;
  if (mode == "cable") return w.cable_btn;
  return w.cable_line_btn;
}

bool cross_cursor(BootstrapGLView* gl) {
  return gl->testAttribute(Qt::WA_SetCursor) && gl->cursor().shape() == Qt::CrossCursor;
}

void mouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButton b = Qt::LeftButton) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(b);
  QMouseEvent e(type, pos, target->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : b, held,
                Qt::NoModifier);
  QApplication::sendEvent(target, &e);
}

void drag(QWidget* target, QPoint from, QPoint to) {
  mouse(target, QEvent::MouseButtonPress, from);
  mouse(target, QEvent::MouseMove, to);
  mouse(target, QEvent::MouseButtonRelease, to);
}

void key(ToolModes& modes, int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent e(QEvent::KeyPress, k, mods);
  modes.keyPressEvent(&e);
}

// Counts the key presses of the objects it watches.
struct KeyCounter : QObject {
  int presses = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyPress) ++presses;
    return false;
  }
};

// The tool modes with only what they are handed: the mode buttons of a frame, a scene with a few
// lines, a view with its overlay, a status sink and hooks that write down what the modes ask of
// the region, symbol and cable tools. The buttons reach the handlers as the window wires them; the
// cable tools' own on-handlers are stood in for by their exclusion step.
struct LoneModes {
  QWidget host;
  FrameWidgets ui;
  SceneState scene;
  BootstrapGLView* view = new BootstrapGLView(&host);
  HighlightOverlay* overlay = new HighlightOverlay(view, &host);
  KeyCounter keys;
  std::vector<QString> messages;
  std::vector<std::string> asked;  // the hooks called, in order
  std::vector<Rect> rects;         // the rectangles handed to the region and box hooks
  std::unique_ptr<ToolModes> modes;

  LoneModes() {
    for (QPushButton** b : {&ui._btn_define_region, &ui.magic_btn, &ui.box_pick_btn, &ui.cable_btn, &ui.cable_line_btn}) {
      *b = new QPushButton(&host);
      (*b)->setCheckable(true);
    }
    scene._norm_buf_full = test::takeoff_lines(4);
    view->resize(400, 300);
    modes = std::make_unique<ToolModes>(
        ui, scene, *view, *overlay, [this](const QString& m, int) { messages.push_back(m); }, keys,
        ToolModeHooks{[this] { asked.push_back("region overlay"); },
                      [this](const Rect& r) {
                        asked.push_back("region drawn");
                        rects.push_back(r);
                      },
                      [this](const Rect& r) {
                        asked.push_back("box drawn");
                        rects.push_back(r);
                      },
                      [this] { asked.push_back("leave single line"); },
                      [this] {
                        asked.push_back("undo single line");
                        return false;
                      }});
    QObject::connect(ui._btn_define_region, &QPushButton::toggled, [this](bool on) { modes->_on_region_define_toggled(on); });
    QObject::connect(ui.magic_btn, &QPushButton::toggled, [this](bool on) { modes->_on_magic_mode_toggled(on); });
    QObject::connect(ui.box_pick_btn, &QPushButton::toggled, [this](bool on) { modes->_on_box_mode_toggled(on); });
    view->installEventFilter(&filter);
  }

  // Hands the view's mouse events to the modes first, as the window's event filter does.
  struct ViewFilter : QObject {
    explicit ViewFilter(LoneModes& f) : f(f) {}
    LoneModes& f;
    bool eventFilter(QObject*, QEvent* e) override { return f.modes->filter_view_event(e); }
  } filter{*this};

  void turn_on_cable_line() {
    ui.cable_line_btn->setChecked(true);
    modes->_disable_other_tool_modes("cable_line");
  }
  void clear() {
    messages.clear();
    asked.clear();
    rects.clear();
  }
};

}  // namespace

TEST(ToolModes, EachModeTurnsTheOthersOffWithOneMessage) {
  for (const std::string first : kModes) {
    for (const std::string second : kModes) {
      if (first == second) continue;
      SCOPED_TRACE(first + " then " + second);
      TakeoffWindow f;
      SceneState& s = f.scene();
      BootstrapGLView* gl = f.win->_gl();
      button(f, first)->setChecked(true);
      // A draft and undo entries of the first mode that the second must not inherit.
      s._region_drag_start = Point{0, 0};
      s._region_drag_end = Point{1, 1};
      f.win->region_tools()._refresh_region_overlay();
      f.win->cable_tools()._cable_line_undo_stack.push_back({CableUndoEntry::Op::New, 1, -1});

      f.clear_messages();
      button(f, second)->setChecked(true);
      EXPECT_EQ(f.messages, std::vector<QString>{kOnMessage.at(second)});
      for (const std::string m : kModes) EXPECT_EQ(button(f, m)->isChecked(), m == second) << m;

      const bool cable = second == "cable" || second == "cable_line";
      EXPECT_EQ(gl->magic_pick_enabled(), second == "magic");
      EXPECT_EQ(gl->cable_pick_enabled(), cable);
      EXPECT_EQ(cross_cursor(gl), cable || second == "box");
      EXPECT_EQ(s._region_mode_on, second == "region");
      EXPECT_EQ(s._box_pick_mode_on, second == "box");
      EXPECT_EQ(s._cable_pick_mode_on, cable);
      EXPECT_EQ(s._cable_single_line_mode, second == "cable_line");
      if (first == "region") {
        EXPECT_FALSE(f.win->widgets()._canvas_host->overlay->content().region_draft);
      }
      if (first == "cable_line") {
        EXPECT_TRUE(f.win->cable_tools()._cable_line_undo_stack.empty());
        EXPECT_EQ(f.ui().cable_color_label->text(), "Renk (RGB): —");
        EXPECT_TRUE(f.ui()._cable_bundle_name_edit->isHidden());
      }
      EXPECT_EQ(f.ui()._cable_bundle_name_edit->isHidden(), second != "cable_line");
    }
  }
}

TEST(ToolModes, OffMessagesAndRefusalsWithoutAScene) {
  TakeoffWindow f;
  const std::pair<const char*, const char*> offs[] = {
      {"region", "Kat tanımla kapalı."}, {"magic", "Sihirli seçim kapalı."}, {"box", "Kutu eşleşme kapalı."}};
  for (const auto& [mode, message] : offs) {
    button(f, mode)->setChecked(true);
    button(f, mode)->setChecked(false);
    EXPECT_EQ(f.status(), message);
  }
  // Turning the bucket off leaves the single-line picking alone, and the other way round.
  f.ui().cable_btn->setChecked(true);
  f.ui().cable_btn->setChecked(false);
  EXPECT_FALSE(f.win->_gl()->cable_pick_enabled());
  EXPECT_FALSE(f.scene()._cable_pick_mode_on);

  // No scene: the cable modes refuse and their buttons stay off, without running a handler twice.
  TakeoffWindow empty(0);
  empty.ui().cable_btn->setEnabled(true);
  empty.ui().cable_line_btn->setEnabled(true);
  empty.ui().cable_btn->setChecked(true);
  EXPECT_FALSE(empty.ui().cable_btn->isChecked());
  EXPECT_EQ(empty.status(), "Kablo metrajı için DXF açın — kablo indeksi henüz hazır değil.");
  empty.ui().cable_line_btn->setChecked(true);
  EXPECT_FALSE(empty.ui().cable_line_btn->isChecked());
  EXPECT_EQ(empty.status(), "Önce DXF açın — kablo çizgisi (renkli segment) bulunamadı.");
}

TEST(ToolModes, EscapeClosesOneModePerPress) {
  const std::pair<const char*, const char*> cases[] = {
      {"box", "Kutu eşleşme iptal edildi."},
      {"region", "Kat tanımla iptal edildi."},
      {"magic", "Sihirli seçim iptal edildi."},
      {"cable", "Kablo modu kapatıldı."},
      {"cable_line", "Kablo modu kapatıldı."},
  };
  for (const auto& [mode, message] : cases) {
    SCOPED_TRACE(mode);
    TakeoffWindow f;
    button(f, mode)->setChecked(true);
    f.win->cable_tools()._cable_line_undo_stack.push_back({CableUndoEntry::Op::New, 1, -1});
    f.clear_messages();
    QTest::keyClick(f.win.get(), Qt::Key_Escape);
    EXPECT_EQ(f.messages, std::vector<QString>{message});
    for (const std::string m : kModes) EXPECT_FALSE(button(f, m)->isChecked()) << m;
    BootstrapGLView* gl = f.win->_gl();
    EXPECT_FALSE(gl->magic_pick_enabled());
    EXPECT_FALSE(gl->cable_pick_enabled());
    EXPECT_FALSE(cross_cursor(gl));
    EXPECT_FALSE(f.scene()._region_mode_on || f.scene()._box_pick_mode_on || f.scene()._cable_pick_mode_on ||
                 f.scene()._cable_single_line_mode);
    if (std::string(mode).rfind("cable", 0) == 0) {
      EXPECT_TRUE(f.win->cable_tools()._cable_line_undo_stack.empty());
      EXPECT_TRUE(f.ui()._cable_bundle_name_edit->isHidden());
    }
    // A second Escape with no mode on does nothing of its own.
    QTest::keyClick(f.win.get(), Qt::Key_Escape);
    EXPECT_EQ(f.messages.size(), 1u);
  }
}

TEST(ToolModes, CtrlZReachesTheSingleLineUndo) {
  TakeoffWindow f;
  const QString none = "Geri alınacak tek çizgi tıklaması yok (Ctrl+Z).";
  QTest::keyClick(f.win.get(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(f.messages.empty());  // single-line mode is off

  f.ui().cable_line_btn->setChecked(true);
  f.clear_messages();
  QTest::keyClick(f.win.get(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(f.messages, std::vector<QString>{none});
  f.clear_messages();
  QTest::keyClick(f.win.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(f.messages, std::vector<QString>{none});

  // In the bundle-name field, Ctrl+Z first undoes the typing, then reaches the tools.
  QLineEdit* edit = f.ui()._cable_bundle_name_edit;
  QTest::keyClicks(edit, " hat");
  ASSERT_EQ(edit->text(), "Kablo hat");
  f.clear_messages();
  QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(edit->text(), "Kablo");
  EXPECT_TRUE(f.messages.empty());
  ASSERT_FALSE(edit->isUndoAvailable());
  QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(f.messages, std::vector<QString>{none});
  EXPECT_EQ(edit->text(), "Kablo");
  // Ctrl+Shift+Z redoes the field's typing while it has some to redo.
  QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(edit->text(), "Kablo hat");
  EXPECT_EQ(f.messages.size(), 1u);
}

TEST(ToolModes, RegionDragsBecomeNormalizedRectangles) {
  TakeoffWindow f;
  BootstrapGLView* gl = f.win->_gl();
  HighlightOverlay* overlay = f.ui()._canvas_host->overlay;
  gl->resize(400, 300);
  f.ui()._btn_define_region->setChecked(true);

  // A drag that starts and ends on one point adds nothing and asks nothing.
  drag(gl, {120, 80}, {120, 80});
  EXPECT_EQ(f.prompts->count("get_text"), 0u);
  EXPECT_TRUE(f.scene()._region_defs.empty());
  EXPECT_FALSE(overlay->content().region_draft);

  // Corners in any order; the draft follows the drawing while the wheel zooms mid-drag.
  const QPointF a = gl->widget_to_norm({300, 200}), b = gl->widget_to_norm({100, 50});
  mouse(gl, QEvent::MouseButtonPress, {300, 200});
  mouse(gl, QEvent::MouseMove, {100, 50});
  const NormRect expected{std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::max(a.x(), b.x()),
                          std::max(a.y(), b.y())};
  ASSERT_TRUE(overlay->content().region_draft);
  EXPECT_EQ(*overlay->content().region_draft, expected);
  const double zoom_before = gl->camera_state().zoom;
  QWheelEvent wheel(QPointF(200, 150), gl->mapToGlobal(QPoint(200, 150)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(gl, &wheel);
  EXPECT_GT(gl->camera_state().zoom, zoom_before);  // the wheel still reaches the view
  EXPECT_EQ(*overlay->content().region_draft, expected);

  f.prompts->texts.push_back(QString("  Kat 1 "));
  mouse(gl, QEvent::MouseButtonRelease, gl->norm_to_widget(b.x(), b.y()).toPoint());
  ASSERT_EQ(f.prompts->count("get_text"), 1u);
  EXPECT_EQ(f.prompts->shown.back().title, "Kat/Bölge adı");
  ASSERT_EQ(f.scene()._region_defs.size(), 1u);
  EXPECT_EQ(f.scene()._region_defs[0].name, "Kat 1");
  const Rect r = f.scene()._region_defs[0].rect;
  EXPECT_LE(r[0], r[2]);
  EXPECT_LE(r[1], r[3]);
  EXPECT_EQ(f.scene()._region_active_idx, 0);
  EXPECT_EQ(f.ui()._cmb_regions->currentText(), "Kat 1");
  EXPECT_EQ(f.ui()._sb_region_label->text(), "📐 Kat 1");
  EXPECT_FALSE(overlay->content().region_draft);
  ASSERT_EQ(overlay->content().regions.size(), 1u);
  EXPECT_TRUE(overlay->content().regions[0].active);
  EXPECT_EQ(f.events, std::vector<std::string>{"region_defined"});

  // The mode stays on; a cancelled name adds nothing.
  EXPECT_TRUE(f.scene()._region_mode_on);
  drag(gl, {10, 10}, {60, 60});
  EXPECT_EQ(f.scene()._region_defs.size(), 1u);
  EXPECT_EQ(f.prompts->count("get_text"), 2u);
}

TEST(ToolModes, BoxDragsReachTheBoxHandlerAtAnySize) {
  TakeoffWindow f;
  BootstrapGLView* gl = f.win->_gl();
  HighlightOverlay* overlay = f.ui()._canvas_host->overlay;
  gl->resize(400, 300);
  f.ui().box_pick_btn->setChecked(true);

  mouse(gl, QEvent::MouseButtonPress, {50, 60});
  mouse(gl, QEvent::MouseMove, {70, 40});
  ASSERT_TRUE(overlay->content().box_draft);
  const NormRect d = *overlay->content().box_draft;
  EXPECT_LT(d[0], d[2]);
  EXPECT_LT(d[1], d[3]);
  // Other buttons during a box drag go to the view; moves belong to the drag.
  mouse(gl, QEvent::MouseButtonRelease, {70, 40}, Qt::MiddleButton);
  EXPECT_TRUE(f.scene()._box_drag_start);
  mouse(gl, QEvent::MouseButtonRelease, {70, 40});
  EXPECT_FALSE(overlay->content().box_draft);

  f.clear_messages();
  drag(gl, {90, 90}, {90, 90});
  EXPECT_EQ(f.messages, std::vector<QString>{"Kutu çok küçük — daha geniş çizin."});
  EXPECT_FALSE(overlay->content().box_draft);
  EXPECT_TRUE(f.scene()._box_pick_mode_on);  // box pick stays on after a release

  // Outside the drag modes the window lets every mouse event through.
  f.ui().box_pick_btn->setChecked(false);
  drag(gl, {10, 10}, {80, 80});
  EXPECT_FALSE(overlay->content().box_draft);
  EXPECT_FALSE(f.scene()._box_drag_start);
}

TEST(ToolModes, WithItsServicesAloneTheModesAskTheOtherToolsThroughTheirHooks) {
  LoneModes f;
  // Region mode: the region overlay follows every change, a drag hands its rectangle over, a drag
  // on one point hands over nothing.
  f.ui._btn_define_region->setChecked(true);
  EXPECT_EQ(f.messages, std::vector<QString>{kOnMessage.at("region")});
  EXPECT_EQ(f.asked, std::vector<std::string>{"region overlay"});
  f.clear();
  drag(f.view, {120, 80}, {120, 80});
  drag(f.view, {300, 200}, {100, 50});
  EXPECT_EQ(f.asked, (std::vector<std::string>{"region overlay", "region overlay", "region overlay", "region overlay",
                                               "region overlay", "region drawn", "region overlay"}));
  ASSERT_EQ(f.rects.size(), 1u);
  EXPECT_LT(f.rects[0][0], f.rects[0][2]);
  EXPECT_LT(f.rects[0][1], f.rects[0][3]);

  // Box mode turns region mode off (its overlay refreshed once); a box drag of any size is handed
  // over and its draft leaves the overlay.
  f.clear();
  f.ui.box_pick_btn->setChecked(true);
  EXPECT_FALSE(f.ui._btn_define_region->isChecked());
  EXPECT_EQ(f.asked, std::vector<std::string>{"region overlay"});
  EXPECT_EQ(f.messages, std::vector<QString>{kOnMessage.at("box")});
  EXPECT_TRUE(cross_cursor(f.view));
  f.clear();
  drag(f.view, {90, 90}, {90, 90});
  EXPECT_EQ(f.asked, std::vector<std::string>{"box drawn"});
  EXPECT_FALSE(f.overlay->content().box_draft);

  // Single-line mode: Ctrl+Z asks the cable tools, and says so when they had nothing to take back;
  // a watched field's keys reach the filter it was handed.
  f.clear();
  f.turn_on_cable_line();
  EXPECT_FALSE(f.ui.box_pick_btn->isChecked());
  EXPECT_FALSE(f.scene._box_pick_mode_on);
  EXPECT_TRUE(f.scene._cable_single_line_mode);
  EXPECT_TRUE(f.view->cable_pick_enabled());
  key(*f.modes, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(f.asked, std::vector<std::string>{"undo single line"});
  EXPECT_EQ(f.messages, std::vector<QString>{"Geri alınacak tek çizgi tıklaması yok (Ctrl+Z)."});
  QLineEdit edit;
  f.modes->watch_line_edit(&edit);
  QTest::keyClick(&edit, Qt::Key_A);
  EXPECT_EQ(f.keys.presses, 1);

  // Escape closes the cable modes and leaves the single-line panel through the cable tools.
  f.clear();
  key(*f.modes, Qt::Key_Escape);
  EXPECT_EQ(f.asked, std::vector<std::string>{"leave single line"});
  EXPECT_EQ(f.messages, std::vector<QString>{"Kablo modu kapatıldı."});
  EXPECT_FALSE(f.ui.cable_line_btn->isChecked());
  EXPECT_FALSE(f.view->cable_pick_enabled());
  EXPECT_FALSE(f.scene._cable_pick_mode_on || f.scene._cable_single_line_mode);
}
