// The appearance record applied to the main window: panel widths, mode buttons, the extra style
// sheet rules, the window's start-up record and the panel opened from the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QTest>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/home_env.h"
#include "app/main_window.h"
#include "app/scripted_prompts.h"
#include "app/shell/appearance.h"
#include "app/shell/mode_button_flow.h"
#include "platform/env.h"
#include "support/temp_dir.h"

using namespace velkora;
using namespace velkora::app;
using velkora::ui::AdminSettings;

namespace {

// Registered during static initialisation, before the tests start; GoogleTest takes ownership, so
// nothing deletes it here.
auto* const g_home = static_cast<test::TempHomeEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new test::TempHomeEnvironment));

// Each case gets its own empty portable settings folder.
class Appearance : public ::testing::Test {
 protected:
  // Runs before any window exists. QSettings::setPath has no effect on settings objects already
  // created, so the redirection must come before the window reads its record.
  void SetUp() override {
    portable_ = platform::env_get("QIRANA_PORTABLE");
    platform::env_set("QIRANA_PORTABLE", "1");
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QString::fromStdString(dir_.path().string()));
  }
  void TearDown() override {
    // The window goes first, while the portable setting and its folder are still in place, so
    // anything it stores on the way out lands in the temporary folder.
    win_.reset();
    // A variable that was unset before must be unset again, since an empty value is not the same
    // thing; the optional keeps the two apart.
    if (portable_) platform::env_set("QIRANA_PORTABLE", *portable_);
    else platform::env_unset("QIRANA_PORTABLE");
  }
  // Created on first use, so a test can store a record beforehand and see the window start with
  // it. Later calls return the same window.
  MainWindow& window() {
    if (!win_) win_ = std::make_unique<MainWindow>(std::make_shared<test::ScriptedPrompts>());
    return *win_;
  }

  // Declared before the window and so destroyed after it, should the window still exist at that
  // point. GoogleTest builds a new fixture for each test, which gives each its own folder.
  test::TempDir dir_;
  std::optional<std::string> portable_;
  std::unique_ptr<MainWindow> win_;
};

// The buttons belong to the window; the pointers hold only while it lives.
std::vector<QPushButton*> mode_buttons(FrameWidgets& w) {
  return {w.magic_btn, w.box_pick_btn, w.cable_btn, w.cable_line_btn};
}

}  // namespace

TEST(AdminStyleSheet, RulesFromTheRecord) {
  const QString css = _build_admin_stylesheet(AdminSettings::defaults());
  const QString expect =
      "QWidget#toolSidePanel QPushButton, QWidget#toolSidePanel QToolButton {\n"
      "  min-height: 22px;\n  padding: 4px 8px;\n  font-size: 12px;\n}\n"
      "QWidget#metrajSidePanel QPushButton#metrajHesaplaBtn, "
      "QWidget#metrajSidePanel QPushButton#metrajReportBtn {\n"
      "  min-height: 22px;\n  padding: 4px 8px;\n  font-size: 12px;\n}\n"
      "QWidget#toolSidePanel QGroupBox, QWidget#metrajSidePanel QGroupBox {\n"
      "  margin-top: 14px;\n  padding: 12px 10px 8px 10px;\n}\n"
      "QTabWidget#mainTabs > QTabBar::tab {\n  font-size: 12px;\n  padding: 6px 14px;\n}\n"
      "QWidget#metrajSidePanel QLabel {\n  font-size: 11px;\n}\n"
      "QTabWidget#mainTabs > QTabBar {\n  font-size: 12px;\n  font-weight: 600;\n}\n";
  // The whole text is compared, spaces and line breaks included, so a change to any generated rule
  // has to be repeated in the expected string.
  EXPECT_EQ(css, expect);

  // Small values show how the numbers are derived. Group box padding p gives p, p − 2, p − 4, p −
  // 2, so 4 yields 4, 2, 0, 2, the lowest padding before the bottom turns negative. Panel labels
  // are one pixel smaller than the base font: 9 gives 8.
  AdminSettings s;
  s.groupbox_padding = 4;
  s.side_btn_min_height = 40;
  s.base_font_px = 9;
  const QString small = _build_admin_stylesheet(s);
  EXPECT_TRUE(small.contains("padding: 4px 2px 0px 2px;"));
  EXPECT_TRUE(small.contains("QPushButton#metrajReportBtn {\n  min-height: 40px;"));
  EXPECT_TRUE(small.contains("QLabel {\n  font-size: 8px;"));
}

TEST_F(Appearance, WindowStartsWithTheDefaultsWhenNothingIsStored) {
  MainWindow& win = window();
  FrameWidgets& w = win.widgets();
  EXPECT_EQ(win._admin_settings(), AdminSettings::defaults());
  EXPECT_EQ(win._admin_dialog(), nullptr);
  // The extra rules must stand last: between rules of equal specificity the later one wins in a Qt
  // style sheet.
  EXPECT_TRUE(qApp->styleSheet().endsWith(_build_admin_stylesheet(AdminSettings::defaults())));
  for (QPushButton* b : mode_buttons(w)) {
    // Equal minimum and maximum sizes fix the button, so no layout can stretch or squeeze it.
    EXPECT_EQ(b->minimumSize(), QSize(100, 84));
    EXPECT_EQ(b->maximumSize(), QSize(100, 84));
  }
  EXPECT_EQ(w._left_scroll->minimumWidth(), 200);
  EXPECT_EQ(w._right_panel->maximumWidth(), 450);
}

TEST_F(Appearance, WindowStartsWithTheStoredRecord) {
  AdminSettings s;
  s.right_panel_width = 500;
  s.show_mode_buttons = false;
  // Stored before the first call of window(), because the record is read while the window starts.
  ui::save_admin_settings(s);
  MainWindow& win = window();
  EXPECT_EQ(win._admin_settings(), s);
  EXPECT_EQ(win.widgets()._right_scroll->maximumWidth(), 500);
  // isHidden tells whether the button itself was hidden. isVisible would be false for every child
  // here, as the window is not shown.
  EXPECT_TRUE(win.widgets().cable_btn->isHidden());
}

TEST_F(Appearance, ApplyingChangesWidthsModeButtonsAndSheet) {
  MainWindow& win = window();
  FrameWidgets& w = win.widgets();
  // Actual widths are measured below, so the window has to be shown and wide enough for both
  // panels plus the drawing between them.
  win.resize(1600, 900);
  win.show();

  AdminSettings s;
  s.left_panel_width = 420;
  s.right_panel_width = 300;
  s.mode_btn_width = 60;
  s.mode_btn_height = 120;
  s.mode_btn_font_px = 15;
  s.mode_btn_radius = 3;
  s.mode_btn_layout_horizontal = false;
  s.show_mode_buttons = false;
  s.left_btn_font_px = 17;
  s.side_btn_font_px = 14;
  s.base_font_px = 16;
  s.tab_font_px = 16;
  win.apply_admin_settings(s);
  // Layout and style changes are partly carried out through posted events; without this the widths
  // read below could still be the old ones.
  QApplication::processEvents();

  EXPECT_EQ(win._admin_settings(), s);
  EXPECT_EQ(w._left_scroll->width(), 420);
  EXPECT_EQ(w._right_scroll->width(), 300);
  // Each panel fills its column, less the scroll bar while one shows.
  EXPECT_EQ(w._left_panel->width(), w._left_scroll->viewport()->width());
  EXPECT_EQ(w._right_panel->width(), w._right_scroll->viewport()->width());
  EXPECT_EQ(w._left_panel->maximumWidth(), 420);
  EXPECT_EQ(w._right_panel->maximumWidth(), 300);
  // The pointer is used again after the second apply, so switching the direction must change this
  // layout and not replace it.
  auto* row = dynamic_cast<ModeButtonFlow*>(w._mode_btn_row->layout());
  ASSERT_NE(row, nullptr);
  EXPECT_FALSE(row->side_by_side());
  for (QPushButton* b : mode_buttons(w)) {
    EXPECT_TRUE(b->isHidden());
    // Hidden buttons take the new size too, so they are right as soon as they are shown again.
    EXPECT_EQ(b->minimumSize(), QSize(60, 120));
    EXPECT_EQ(b->maximumSize(), QSize(60, 120));
    EXPECT_TRUE(b->styleSheet().contains("border-radius: 3px;"));
    EXPECT_TRUE(b->styleSheet().contains("font-size: 15px;"));
  }
  // The buttons share size, radius and font but each keeps an accent of its own, so two different
  // colours are checked.
  EXPECT_TRUE(w.magic_btn->styleSheet().contains("QPushButton:checked { background: #e94560; color: #ffffff; }"));
  EXPECT_TRUE(w.cable_line_btn->styleSheet().contains("background: #14b8a6;"));
  // The extra rules reach the widgets through the application-wide sheet.
  EXPECT_EQ(w._btn_fit->font().pixelSize(), 17);
  EXPECT_EQ(w._btn_project_recent->font().pixelSize(), 17);
  EXPECT_EQ(w._btn_metraj_hesapla->font().pixelSize(), 14);
  EXPECT_EQ(w._btn_metraj_report->font().pixelSize(), 14);
  // One below base_font_px: 16 gives 15, by the same rule as in the style sheet test.
  EXPECT_EQ(w._cable_bundle_name_lbl->font().pixelSize(), 15);

  // Back to side by side and visible.
  s.mode_btn_layout_horizontal = true;
  // The same record is applied again with two fields changed, which shows that hiding and stacking
  // can be undone in a running window.
  s.show_mode_buttons = true;
  win.apply_admin_settings(s);
  QApplication::processEvents();
  EXPECT_TRUE(row->side_by_side());
  for (QPushButton* b : mode_buttons(w)) EXPECT_TRUE(b->isVisible());
  EXPECT_LT(w.magic_btn->x(), w.box_pick_btn->x());
}

// Buttons in each row of the mode buttons, top to bottom, and whether every button lies whole
// inside the row widget.
std::vector<int> mode_rows(FrameWidgets& w, bool* whole) {
  // Keyed by the y position, so buttons on one height share an entry and the map's order runs from
  // top to bottom. Positions 0, 0, 90, 90 give {2, 2}.
  std::map<int, int> per_row;
  *whole = true;
  for (QPushButton* b : mode_buttons(w)) {
    ++per_row[b->y()];
    // Both rectangles are in the row widget's coordinates: rect() starts at (0, 0) and a child's
    // geometry is relative to its parent.
    if (!w._mode_btn_row->rect().contains(b->geometry())) *whole = false;
  }
  std::vector<int> counts;
  for (const auto& [y, n] : per_row) counts.push_back(n);
  return counts;
}

TEST_F(Appearance, ModeButtonsWrapIntoEvenRowsWhereOneRowIsTooNarrow) {
  MainWindow& win = window();
  FrameWidgets& w = win.widgets();
  win.resize(1600, 1000);
  win.show();
  struct Case {
    int panel, button;
    bool side_by_side;
    std::vector<int> rows;
  } cases[] = {
      {450, 100, true, {2, 2}},  // the defaults: four of 100 px need more than the card holds
      {520, 100, true, {4}},     // the widest panel holds them in one row
      {300, 60, true, {2, 2}},   // room for three: two rows of two, never three over one
      {450, 100, false, {1, 1, 1, 1}},
  };
  // The cases run in one window, so the layout has to regroup both ways: two rows, one row, two
  // rows again, then a column.
  for (const Case& c : cases) {
    AdminSettings s;
    s.right_panel_width = c.panel;
    s.mode_btn_width = c.button;
    s.mode_btn_layout_horizontal = c.side_by_side;
    win.apply_admin_settings(s);
    QApplication::processEvents();
    bool whole = false;
    EXPECT_EQ(mode_rows(w, &whole), c.rows) << c.panel << " / " << c.button;
    // Read in a statement of its own, after mode_rows has filled it.
    EXPECT_TRUE(whole) << c.panel << " / " << c.button;
    // Wrapping must not shrink the buttons. The height stays at the default 84, since the cases
    // set only the width.
    for (QPushButton* b : mode_buttons(w)) EXPECT_EQ(b->size(), QSize(c.button, 84));
  }
}

TEST_F(Appearance, ModeButtonLabelsBreakBetweenWordsToFitTheWidth) {
  MainWindow& win = window();
  FrameWidgets& w = win.widgets();
  // At the default width every label stands on one line under its icon.
  EXPECT_EQ(w.magic_btn->text(), "✨\nSihirli seçim");
  EXPECT_EQ(w.cable_btn->text(), "🔌\nKablo metrajı");

  AdminSettings s;
  s.mode_btn_width = 60;
  win.apply_admin_settings(s);
  // Measured with the record's pixel size in bold, because the font a widget reports may not yet
  // reflect its style sheet.
  QFont f = w.magic_btn->font();
  f.setPixelSize(s.mode_btn_font_px);
  f.setBold(true);
  const QFontMetrics fm(f);
  const int room = 60 - 8;  // the padding of 4 px on each side
  for (QPushButton* b : mode_buttons(w)) {
    const QStringList lines = b->text().split('\n');
    // The icon takes the first line, so three lines mean that the label itself was broken at least
    // once.
    ASSERT_GE(lines.size(), 3) << b->text().toStdString();
    // Joining the lines with spaces must give back the full label, so breaks replace spaces and no
    // word is cut or lost.
    EXPECT_EQ(lines.mid(1).join(' '), b->property(kModeLabelProperty).toString());
    for (const QString& line : lines.mid(1)) {
      // A single word wider than the 52 px of room may stand out, because there is no space to
      // break it at.
      EXPECT_TRUE(fm.horizontalAdvance(line) <= room || !line.contains(' ')) << line.toStdString();
    }
  }
  // Wide again: one line again.
  win.apply_admin_settings(AdminSettings::defaults());
  EXPECT_EQ(w.box_pick_btn->text(), "🔲\nKutu eşleşme");
}

TEST_F(Appearance, ShortcutOpensOnePanelThatDrivesTheWindow) {
  MainWindow& win = window();
  FrameWidgets& w = win.widgets();
  win.show();
  win.activateWindow();
  // Key shortcuts reach a window only while it is active, so the key press has to wait for that.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&win));
  QTest::keyClick(&win, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
  // No panel exists until it is first opened; the shortcut creates it, and the pointer is kept to
  // compare with the later opening.
  ui::AdminPanelDialog* dlg = win._admin_dialog();
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(dlg->parent(), &win);
  EXPECT_EQ(dlg->settings(), win._admin_settings());

  // Moving the slider changes the record and the window at once, with no confirming step in
  // between.
  dlg->row("left_panel_width")->slider()->setValue(420);
  EXPECT_EQ(win._admin_settings().left_panel_width, 420);
  EXPECT_EQ(w._left_scroll->maximumWidth(), 420);
  dlg->visible_check()->setChecked(false);
  for (QPushButton* b : mode_buttons(w)) EXPECT_TRUE(b->isHidden());
  // Reset must undo both changes made above, in the record as well as in the widgets: the left
  // column returns to 200 and the mode buttons reappear.
  dlg->reset_button()->click();
  EXPECT_EQ(win._admin_settings(), AdminSettings::defaults());
  EXPECT_EQ(w._left_scroll->maximumWidth(), 200);
  for (QPushButton* b : mode_buttons(w)) EXPECT_FALSE(b->isHidden());

  // Closed and opened again: the same panel, its record kept.
  dlg->row("tab_padding_h")->spin()->setValue(20);
  // Closing only hides the panel. If it were deleted on close, the pointer used below would dangle
  // and the record would be lost.
  dlg->close();
  win._open_admin_panel();
  EXPECT_EQ(win._admin_dialog(), dlg);
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(dlg->settings().tab_padding_h, 20);
  // The panel is a child of the window, so a second one made by reopening would be found here.
  EXPECT_EQ(win.findChildren<ui::AdminPanelDialog*>().size(), 1);
}
