/*
 * Holds the window's dark look as Qt style sheet texts and hands them out whole or for one kind of
 * widget. app_stylesheet joins the large base sheet with the tick image rule, while the small
 * sheets restyle single labels, rows and scroll areas. A sheet set on a widget itself wins over
 * the application's in Qt, whatever the selectors, so the small ones can stay this plain. Mode
 * button sheets are joined from a shared shape and a colour set picked by name. Apart from
 * check_tick_qss and mode_button_qss, the public functions build their text once and return a
 * reference to it.
 */
#include "app/shell/theme_style.h"

#include "app/shell/assets.h"
#include "cad_engine/ui/admin_panel.h"
#include "platform/text_forms.h"

namespace velkora::app {

namespace {

// Accent colours with opacity are written as rgba(); the base colours are
// #38bdf8 (56,189,248), #a78bfa (167,139,250) and #fbbf24 (251,191,36).
const char* const kAppSheet = R"QSS(
QMainWindow { background: #0a0f18; }
QWidget { background: #0a0f18; color: #e8edf5; }
QDialog { background: #0a0f18; }
QMessageBox { background: #121a2e; }
QMessageBox QLabel { color: #e2e8f0; background: transparent; }

QFrame#canvasShell {
  background: #0d1320;
  border: 1px solid #38bdf8;
  border-radius: 14px;
}
QWidget#toolSidePanel {
  background: #0f1629;
  border: 1px solid rgba(56,189,248,0.22);
  border-radius: 12px;
}
QWidget#metrajSidePanel {
  background: #0f1629;
  border: 1px solid rgba(167,139,250,0.28);
  border-radius: 12px;
}
QScrollArea {
  background: #0f1629;
  border: 1px solid rgba(56,189,248,0.25);
  border-radius: 10px;
}
QScrollArea > QWidget > QWidget { background: #0f1629; }
/* The side scroll areas and their viewports are see-through; the panels inside them paint
   their own background and border (rules above). */
QScrollArea#toolSideScroll, QScrollArea#metrajSideScroll,
QScrollArea#toolSideScroll > QWidget#qt_scrollarea_viewport,
QScrollArea#metrajSideScroll > QWidget#qt_scrollarea_viewport {
  background: transparent;
  border: none;
}
QScrollBar:vertical {
  background: #0f1629;
  width: 11px;
  margin: 0px;
  border-radius: 5px;
}
QScrollBar::handle:vertical {
  background: #334155;
  border-radius: 5px;
  min-height: 28px;
}
QScrollBar::handle:vertical:hover { background: #38bdf8; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }
/* A page that scrolls sideways (the stock tab in a small window) gets the same slim bar. */
QScrollBar:horizontal {
  background: #0f1629;
  height: 11px;
  margin: 0px;
  border-radius: 5px;
}
QScrollBar::handle:horizontal {
  background: #334155;
  border-radius: 5px;
  min-width: 28px;
}
QScrollBar::handle:horizontal:hover { background: #38bdf8; }
QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0px; }
QStatusBar {
  background: #0f1629;
  color: #94a3b8;
  border-top: 1px solid rgba(56,189,248,0.25);
}
QWidget#depoTabRoot { background: #080c14; }
QWidget#depoListPanel {
  background: #0c1220;
  border: 1px solid rgba(251,191,36,0.20);
  border-radius: 12px;
  padding: 4px;
}

QGroupBox {
  background: #121a2e;
  font-weight: bold;
  color: #bae6fd;
  border: 1px solid rgba(56,189,248,0.2);
  border-radius: 10px;
  margin-top: 14px;
  padding: 14px 12px 12px 12px;
}
QGroupBox::title {
  subcontrol-origin: margin;
  left: 14px;
  padding: 0 8px;
  color: #7dd3fc;
}
QWidget#metrajSidePanel QGroupBox {
  margin-top: 18px;
  padding: 18px 12px 12px 12px;
}
QWidget#metrajSidePanel QGroupBox::title {
  subcontrol-origin: margin;
  subcontrol-position: top left;
  left: 12px;
  top: 2px;
  padding: 0 8px;
  background: #0f1629;
}
QWidget#toolSidePanel QGroupBox {
  font-size: 11px;
  margin-top: 12px;
  padding: 10px 6px 6px 6px;
}
QGroupBox#metrajPickCard {
  background: #0f1629;
  border: 1px solid rgba(56,189,248,0.45);
}
QGroupBox#metrajPickCard::title { color: #7dd3fc; }
QGroupBox#metrajCableCard {
  background: #0f1629;
  border: 1px solid rgba(251,191,36,0.35);
}
QGroupBox#metrajCableCard::title { color: #fcd34d; }
QGroupBox#depoFormCard {
  background: #10192e;
  border: 1px solid rgba(56,189,248,0.35);
}
QGroupBox#depoFormCard::title { color: #38bdf8; }
QGroupBox#depoMovCard {
  background: #10192e;
  border: 1px solid rgba(167,139,250,0.35);
}
QGroupBox#depoMovCard::title { color: #c4b5fd; }

QPushButton {
  background: #1e3a5f;
  color: #f1f5f9;
  font-weight: bold;
  border: 1px solid rgba(56,189,248,0.35);
  border-radius: 8px;
  padding: 10px 14px;
}
QPushButton:hover {
  background: #2563eb;
  border-color: #38bdf8;
  color: #ffffff;
}
QPushButton:pressed { background: #1d4ed8; }
QPushButton#primaryButton {
  background: #0891b2;
  color: #ecfeff;
  border: 1px solid #22d3ee;
}
QPushButton#primaryButton:hover { background: #06b6d4; border-color: #67e8f9; }
QPushButton#dangerButton {
  background: #7f1d1d;
  color: #fecaca;
  border: 1px solid #f87171;
}
QPushButton#dangerButton:hover { background: #b91c1c; }
QPushButton#accentAmberButton {
  background: #b45309;
  color: #fffbeb;
  border: 1px solid #fbbf24;
}
QPushButton#accentAmberButton:hover { background: #d97706; }
QPushButton#accentVioletButton {
  background: #5b21b6;
  color: #ede9fe;
  border: 1px solid #c4b5fd;
}
QPushButton#accentVioletButton:hover { background: #6d28d9; }
QPushButton#stockBarcodeBtn { font-size: 11px; padding: 4px 8px; }
QPushButton#metrajReportBtn, QPushButton#metrajAnalyticsBtn {
  background: #1e293b;
  color: #f1f5f9;
  font-weight: 600;
  border: 1px solid rgba(56,189,248,0.55);
}
QPushButton#metrajReportBtn:hover, QPushButton#metrajAnalyticsBtn:hover {
  background: #334155;
  border: 1px solid rgba(56,189,248,0.85);
}
QPushButton#projectSaveBtn, QPushButton#projectOpenBtn {
  background: #0d2438;
  color: #e2e8f0;
  font-weight: 600;
  border: 1px solid rgba(56,189,248,0.35);
}
QPushButton#projectSaveBtn:hover, QPushButton#projectOpenBtn:hover {
  background: #143657;
  border: 1px solid rgba(56,189,248,0.7);
}
QWidget#metrajSidePanel QPushButton {
  font-size: 11px;
  min-height: 18px;
  padding: 2px 6px;
}
QWidget#toolSidePanel QPushButton, QWidget#toolSidePanel QToolButton {
  font-size: 11px;
  min-height: 18px;
  padding: 2px 6px;
}

QLabel#insetLabel {
  background: #0c1220;
  color: #cbd5e1;
  border: 1px solid rgba(56,189,248,0.15);
  border-radius: 8px;
  padding: 8px 12px;
}
QLabel#brandTitle { font-weight: bold; font-size: 14px; color: #38bdf8; }
QLabel#metrajPanelTitle { font-weight: bold; font-size: 13px; color: #e0e7ff; padding: 4px 0px; }
QWidget#metrajSidePanel QLabel#metrajPanelTitle {
  font-size: 12px;
  padding: 4px 4px 2px 4px;
  margin-bottom: 0px;
}
QLabel#symbolBlockName { font-weight: bold; font-size: 12px; color: #38bdf8; }
QLabel#symbolCount { font-weight: bold; font-size: 14px; color: #22d3ee; }
QLabel#symbolHint { font-size: 11px; color: #94a3b8; }
QLabel#layerName { font-size: 12px; color: #cbd5e1; }
QWidget#metrajSidePanel QLabel { font-size: 11px; padding: 1px 0px; }
QWidget#toolSidePanel QLabel { font-size: 11px; }
QLabel#depoHeroTitle { font-weight: bold; font-size: 20px; color: #fef3c7; padding: 4px 0px 8px 0px; }
QLabel#depoHeroSub { font-size: 12px; color: #94a3b8; padding-bottom: 8px; }
QLabel#depoFieldLabel {
  font-weight: bold;
  font-size: 12px;
  color: #bae6fd;
  min-width: 9em;
  padding-top: 4px;
}
QLabel#depoSummaryBanner {
  background: #1c1917;
  font-weight: bold;
  font-size: 13px;
  color: #fef3c7;
  border: 1px solid rgba(251,191,36,0.40);
  border-radius: 10px;
  padding: 12px 16px;
}

QTabWidget#mainTabs::pane {
  background: #0a0f18;
  border: 1px solid rgba(56,189,248,0.25);
  border-radius: 8px;
  top: -1px;
}
/* The bar carries the tabs' font too: it measures each tab's width with its own font, so a
   bar in a lighter or smaller font than its tabs would cut their titles. */
QTabWidget#mainTabs QTabBar {
  background: #0a0f18;
  qproperty-drawBase: 0;
  font-weight: 600;
  font-size: 10px;
}
QTabWidget#mainTabs QTabBar::tab {
  background: #121a2e;
  color: #cbd5e1;
  font-weight: 600;
  font-size: 10px;
  border: 1px solid rgba(56,189,248,0.25);
  border-bottom: none;
  border-top-left-radius: 6px;
  border-top-right-radius: 6px;
  padding: 4px 10px;
  margin-right: 3px;
  min-width: 120px;
}
QTabWidget#mainTabs QTabBar::tab:hover { background: #1e293b; color: #f1f5f9; }
QTabWidget#mainTabs QTabBar::tab:selected {
  background: #1e3a5f;
  color: #ffffff;
  border: 1px solid #38bdf8;
  border-bottom: none;
}
QTabWidget#mainTabs QTabBar::tab:!selected { margin-top: 3px; }

QCheckBox { color: #cbd5e1; spacing: 10px; }
QCheckBox::indicator { width: 18px; height: 18px; border-radius: 5px; }
QCheckBox::indicator:unchecked { background: #0c1220; border: 2px solid #475569; }
QCheckBox::indicator:checked { background: #0891b2; border: 2px solid #22d3ee; }
QWidget#toolSidePanel QCheckBox { font-size: 11px; padding: 1px 0px; }
QWidget#metrajSidePanel QComboBox, QWidget#toolSidePanel QComboBox {
  font-size: 11px;
  padding: 2px 6px;
  min-height: 18px;
}

QTableWidget {
  background: #0c1220;
  alternate-background-color: #111b2e;
  color: #e2e8f0;
  border: 1px solid rgba(56,189,248,0.2);
  border-radius: 8px;
  gridline-color: rgba(56,189,248,0.12);
  selection-background-color: #1d4ed8;
  selection-color: #ffffff;
}
QTableWidget::item { background: #0c1220; color: #e2e8f0; padding: 4px; }
QTableWidget::item:selected { background: #1d4ed8; color: #ffffff; }
QHeaderView::section {
  background: #1e3a5f;
  color: #e0f2fe;
  font-weight: bold;
  border: none;
  border-bottom: 2px solid #38bdf8;
  padding: 8px;
}
QTableView#depoInventoryTable, QTableWidget#depoInventoryTable {
  background: #0a0f18;
  alternate-background-color: #0f172a;
  border: 1px solid rgba(251,191,36,0.25);
  gridline-color: rgba(251,191,36,0.12);
}
QTableView#depoInventoryTable QHeaderView::section, QTableWidget#depoInventoryTable QHeaderView::section {
  background: #422006;
  color: #fef3c7;
  font-weight: bold;
  border: none;
  border-bottom: 2px solid #fbbf24;
  padding: 8px;
}
QTableWidget#depoHistoryTable, QTableView#depoHistoryTable {
  background: #0c1220;
  alternate-background-color: #111b2e;
  border: 1px solid rgba(167,139,250,0.30);
  gridline-color: rgba(167,139,250,0.18);
}
QTableWidget#depoHistoryTable QHeaderView::section, QTableView#depoHistoryTable QHeaderView::section {
  background: #1e1b4b;
  color: #e0e7ff;
  font-weight: bold;
  border: none;
  border-bottom: 2px solid #a78bfa;
  padding: 6px;
}
)QSS";

// A type selector in Qt also matches subclasses, and QLabel derives from QFrame, so the rule
// reaches labels inside a row as well as the row's own frame, unless they carry a sheet of their
// own.
const char* const kLayerRow = R"QSS(
QFrame {
  background: #0c1220;
  border: 1px solid rgba(56,189,248,0.25);
  border-radius: 8px;
}
)QSS";

// The mode buttons' default shape: a style sheet's sizes count the content box, so the padding
// (6 / 4) is taken off; without them the panel's button rule (min-height 18) would win over the
// widget size.
QString mode_base_sheet() {
  // The sizes come from the built-in defaults and not from a settings object passed in, so the
  // text is the same on every call and can be cached by mode_button_base_qss.
  const ui::AdminSettings d = ui::AdminSettings::defaults();
  // The 8 is the horizontal padding of 4 on the left and 4 on the right. A default width of 100
  // would give a content box of 92px, which the padding brings back to 100.
  const QString content_w = QString::fromStdString(platform::format_int(d.mode_btn_width - 8));
  // The 12 is the vertical padding of 6 above and 6 below: a default height of 40 would give 28px.
  // When the padding in the sheet below changes, both subtractions have to change with it.
  const QString content_h = QString::fromStdString(platform::format_int(d.mode_btn_height - 12));
  // Equal minimum and maximum pin the button to one size. Each placeholder stands twice, and arg
  // replaces both places with the same number. There is no border to account for, as the sheet
  // sets it to none.
  return QStringLiteral(
             "QPushButton {\n"
             "  border: none;\n"
             "  border-radius: 8px;\n"
             "  padding: 6px 4px;\n"
             "  font-weight: bold;\n"
             "  font-size: 11px;\n"
             "  text-align: center;\n"
             "  min-width: %1px; max-width: %1px;\n"
             "  min-height: %2px; max-height: %2px;\n"
             "}\n"
             "QPushButton:disabled { background: #3d5a6b; color: #888888; }\n")
      .arg(content_w, content_h);
}

// One mode's entry in the colour table. Entries carry colours only; the shape comes from the base
// sheet, so all modes keep the same size and a new mode needs just one more entry.
struct ModeColours {
  // The key that mode_button_qss compares with its argument, exact to the letter case.
  const char* name;
  // The rules for the four states plain, hover, checked and checked with hover. The last one is
  // needed because hover and checked are equally specific, so without it a ticked button under the
  // mouse would take its colours from whichever rule stands later.
  const char* colours;
};

// The disabled rule comes after the colour rules: a disabled button keeps the grey look even
// when it is ticked.
const ModeColours kModeColours[] = {
    {"magic",
     "QPushButton { background: #00d9ff; color: #000000; }\n"
     "QPushButton:hover { background: #00bcd4; }\n"
     "QPushButton:checked { background: #e94560; color: #ffffff; }\n"
     "QPushButton:checked:hover { background: #ff6b81; color: #ffffff; }\n"},
    {"box",
     "QPushButton { background: #06b6d4; color: #002b34; }\n"
     "QPushButton:hover { background: #0891b2; color: #ffffff; }\n"
     "QPushButton:checked { background: #7c3aed; color: #ffffff; }\n"
     "QPushButton:checked:hover { background: #6d28d9; }\n"},
    {"cable",
     "QPushButton { background: #ffb74d; color: #1a1005; }\n"
     "QPushButton:hover { background: #ffa726; }\n"
     "QPushButton:checked { background: #ff6f00; color: #ffffff; }\n"
     "QPushButton:checked:hover { background: #ff8f00; }\n"},
    {"cable_line",
     "QPushButton { background: #14b8a6; color: #042f2e; }\n"
     "QPushButton:hover { background: #0d9488; color: #ecfdf5; }\n"
     "QPushButton:checked { background: #0f766e; color: #ffffff; }\n"
     "QPushButton:checked:hover { background: #115e59; }\n"},
};

}  // namespace

// The scope is put directly in front of the selector, so one that names an ancestor has to end in
// a blank: "#velkoraTermsDialog " gives "#velkoraTermsDialog QCheckBox::indicator:checked".
// Without the blank the two names would run together and match nothing.
QString check_tick_qss(const QString& scope) {
  // Style sheets take forward slashes on every system; the path is quoted for blanks and
  // letters outside ASCII in the program's folder.
  QString path = QString::fromStdString(_asset_path("theme/check_tick.svg").generic_string());
  // Backslashes are doubled before quotes are escaped. The other way round, the backslash added in
  // front of a quote would itself be doubled, and the quote would end the url early. A backslash
  // can still occur here where the system allows it in file names, since generic_string turns only
  // the system's own separators into slashes.
  path.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
  // Only the image is set. Style rules are merged property by property, so the fill, border and
  // size of the indicator still come from the other rules that match it.
  return scope + QStringLiteral("QCheckBox::indicator:checked { image: url(\"") + path + QStringLiteral("\"); }\n");
}

// Built on the first call and kept for the rest of the run, so the path of the tick image is
// worked out once and a later change of the asset folder would not show. The reference stays valid
// for callers that keep it.
const QString& app_stylesheet() {
  // The tick follows the indicator's rules, so that it is drawn over the ticked fill.
  static const QString sheet = QString::fromUtf8(kAppSheet) + check_tick_qss();
  return sheet;
}

// The sheet for the frame of one layer row: a darker box with a thin border and round corners. It
// is shared by all rows, so the text is converted from UTF-8 only once.
const QString& layer_row_qss() {
  static const QString sheet = QString::fromUtf8(kLayerRow);
  return sheet;
}

// The shape without any mode colours, apart from the grey of a disabled button. mode_button_qss
// starts each of its results with this text and also returns it alone for an unknown mode.
const QString& mode_button_base_qss() {
  static const QString sheet = mode_base_sheet();
  return sheet;
}

// For "box" the result is the base sheet, the four colour rules of that entry and the disabled
// rule, in this order. The order matters because a checked and a disabled rule are equally
// specific, and of two such rules the later one wins. A new string is built on each call.
QString mode_button_qss(const QString& which) {
  for (const auto& m : kModeColours) {
    if (which == QLatin1String(m.name)) {
      // Base first for the geometry, colours, then the disabled look again so it wins.
      return mode_button_base_qss() + QString::fromUtf8(m.colours) +
             QStringLiteral("QPushButton:disabled { background: #3d5a6b; color: #888888; }\n");
    }
  }
  // A name that is not in the table is no error: the button gets the right shape and the grey
  // disabled look, and takes its other colours from the sheets above it.
  return mode_button_base_qss();
}

// The left border works as a divider between labels that stand side by side, and the 8px padding
// on both sides keeps the text away from it.
const QString& status_label_qss() {
  static const QString s = QStringLiteral(
      "QLabel { color: #cbd5e1; font-size: 11px; padding: 0px 8px; "
      "border-left: 1px solid #1e293b; }");
  return s;
}

const QString& similarity_label_qss() {
  static const QString s =
      QStringLiteral("QLabel { color: #93a1ad; font-size: 10px; padding: 0px; margin-top: -2px; }");
  return s;
}

// Small grey text for side information, with 2px of air above and below so that several lines in a
// column stay apart.
const QString& meta_label_qss() {
  static const QString s =
      QStringLiteral("QLabel { color: #93a1ad; font-size: 10px; padding: 2px 0px; }");
  return s;
}

// The same font size and padding as meta_label_qss, so both kinds of line keep one rhythm in a
// column; only the colour differs, a muted amber in place of the grey.
const QString& skip_label_qss() {
  static const QString s =
      QStringLiteral("QLabel { color: #c9a96e; font-size: 10px; padding: 2px 0px; }");
  return s;
}

// Takes away the border and fill that the application sheet gives to scroll areas. The rows host
// needs a rule of its own: it sits inside the viewport, where the application's "QScrollArea >
// QWidget > QWidget" rule would paint it #0f1629. The rule finds the host by its object name, so
// renaming the host brings that fill back.
const QString& selection_scroll_qss() {
  static const QString s = QStringLiteral(
      "QScrollArea { border: none; background: transparent; }\n"
      "QWidget#metrajSelectionRowsHost { background: transparent; }");
  return s;
}

// Padding is 6px above and none below, so the line keeps its distance from what comes before it
// and sits close to what follows. No font size is set here.
const QString& total_summary_qss() {
  static const QString s = QStringLiteral(
      "QLabel { color: #cbd5e1; font-weight: 600; padding: 6px 4px 0px 4px; }");
  return s;
}

// Unlike selection_scroll_qss, this one is opaque. The area and the rows host get the same
// #0c1220, so no edge shows between the rows and the free space below them. Here too the host is
// found by its object name, and both colours have to be changed together.
const QString& report_scroll_qss() {
  static const QString s = QStringLiteral(
      "QScrollArea { border: none; background: #0c1220; border-radius: 8px; }\n"
      "QWidget#metrajReportRowsHost { background: #0c1220; }");
  return s;
}

}  // namespace velkora::app
