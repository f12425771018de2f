#include "app/shell/appearance.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPushButton>
#include <QScrollArea>

#include "app/shell/mode_button_flow.h"
#include "app/shell/theme_style.h"
#include "app/shell/window_frame.h"
#include "platform/log_ignored.h"
#include "platform/text_forms.h"

namespace velkora::app {

namespace {

QString px(int v) { return QString::fromStdString(platform::format_int(v)) + QStringLiteral("px"); }

struct ModeColours {
  const char* which;
  const char* background;
  const char* text;
  const char* hover;
  const char* checked;
  const char* checked_text;
};

const ModeColours kModeColours[] = {
    {"magic", "#00d9ff", "#000000", "#00bcd4", "#e94560", "#ffffff"},
    {"box", "#06b6d4", "#002b34", "#0891b2", "#7c3aed", "#ffffff"},
    {"cable", "#ffb74d", "#1a1005", "#ffa726", "#ff6f00", "#ffffff"},
    {"cable_line", "#14b8a6", "#042f2e", "#0d9488", "#0f766e", "#ffffff"},
};

// Vertical and horizontal padding of a mode button.
constexpr int kModePadV = 6;
constexpr int kModePadH = 4;

}  // namespace

QString _build_admin_stylesheet(const ui::AdminSettings& s) {
  const int p = s.groupbox_padding;
  QString css;
  css += QStringLiteral("QWidget#toolSidePanel QPushButton, QWidget#toolSidePanel QToolButton {\n");
  css += QStringLiteral("  min-height: %1;\n  padding: %2 %3;\n  font-size: %4;\n}\n")
             .arg(px(s.left_btn_min_height), px(s.left_btn_padding_v), px(s.left_btn_padding_h),
                  px(s.left_btn_font_px));
  css += QStringLiteral(
      "QWidget#metrajSidePanel QPushButton#metrajHesaplaBtn, "
      "QWidget#metrajSidePanel QPushButton#metrajReportBtn {\n");
  css += QStringLiteral("  min-height: %1;\n  padding: %2 %3;\n  font-size: %4;\n}\n")
             .arg(px(s.side_btn_min_height), px(s.side_btn_padding_v), px(s.side_btn_padding_h),
                  px(s.side_btn_font_px));
  css += QStringLiteral("QWidget#toolSidePanel QGroupBox, QWidget#metrajSidePanel QGroupBox {\n");
  css += QStringLiteral("  margin-top: %1;\n  padding: %2 %3 %4 %5;\n}\n")
             .arg(px(s.groupbox_margin_top), px(p), px(p - 2), px(p - 4), px(p - 2));
  css += QStringLiteral("QTabWidget#mainTabs > QTabBar::tab {\n");
  css += QStringLiteral("  font-size: %1;\n  padding: %2 %3;\n}\n")
             .arg(px(s.tab_font_px), px(s.tab_padding_v), px(s.tab_padding_h));
  css += QStringLiteral("QWidget#metrajSidePanel QLabel {\n  font-size: %1;\n}\n")
             .arg(px(s.base_font_px - 1));
  // The tab bar measures its tabs in its own font: it gets the tabs' size and weight, or a
  // title in the larger tab font would be cut.
  css += QStringLiteral("QTabWidget#mainTabs > QTabBar {\n  font-size: %1;\n  font-weight: 600;\n}\n")
             .arg(px(s.tab_font_px));
  return css;
}

QString admin_mode_button_qss(const QString& which, const ui::AdminSettings& s) {
  const ModeColours* c = &kModeColours[0];
  for (const auto& m : kModeColours)
    if (which == QLatin1String(m.which)) c = &m;
  // A style sheet's sizes count the content box: the padding is taken off so that the button
  // itself is exactly the width and height the panel shows.
  const int content_w = std::max(0, s.mode_btn_width - 2 * kModePadH);
  const int content_h = std::max(0, s.mode_btn_height - 2 * kModePadV);
  QString css;
  css += QStringLiteral("QPushButton {\n  background: %1;\n  color: %2;\n  border: none;\n")
             .arg(QLatin1String(c->background), QLatin1String(c->text));
  css += QStringLiteral("  border-radius: %1;\n  padding: %2 %3;\n  font-weight: bold;\n")
             .arg(px(s.mode_btn_radius), px(kModePadV), px(kModePadH));
  css += QStringLiteral("  font-size: %1;\n  text-align: center;\n").arg(px(s.mode_btn_font_px));
  css += QStringLiteral("  min-width: %1; max-width: %1;\n  min-height: %2; max-height: %2;\n}\n")
             .arg(px(content_w), px(content_h));
  css += QStringLiteral("QPushButton:hover { background: %1; }\n").arg(QLatin1String(c->hover));
  css += QStringLiteral("QPushButton:checked { background: %1; color: %2; }\n")
             .arg(QLatin1String(c->checked), QLatin1String(c->checked_text));
  // Last, so a disabled button looks disabled even while it is ticked.
  css += QStringLiteral("QPushButton:disabled { background: #3d5a6b; color: #888888; }\n");
  return css;
}

QString mode_button_text(const QString& icon, const QString& label, const QFont& font, int room) {
  const QFontMetrics fm(font);
  QStringList lines{icon};
  QString line;
  for (const QString& word : label.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
    if (!line.isEmpty() && fm.horizontalAdvance(longer) > room) {
      lines << line;
      line = word;
    } else {
      line = longer;
    }
  }
  if (!line.isEmpty()) lines << line;
  return lines.join(QLatin1Char('\n'));
}

void apply_admin_settings(QWidget* window, FrameWidgets& w, const ui::AdminSettings& s) {
  if (w._left_scroll && w._left_panel) {
    set_side_column_width(w._left_scroll, w._left_panel, s.left_panel_width);
  }
  if (w._right_scroll && w._right_panel) {
    set_side_column_width(w._right_scroll, w._right_panel, s.right_panel_width);
  }

  const std::pair<QPushButton*, const char*> buttons[] = {{w.magic_btn, "magic"},
                                                          {w.box_pick_btn, "box"},
                                                          {w.cable_btn, "cable"},
                                                          {w.cable_line_btn, "cable_line"}};
  for (const auto& [b, which] : buttons) {
    if (!b) continue;
    b->setStyleSheet(admin_mode_button_qss(QLatin1String(which), s));
    // The frame fixed the constructor-time size on the widget; the new one replaces it.
    b->setFixedSize(s.mode_btn_width, s.mode_btn_height);
    // A label wider than the button breaks between its words instead of being cut.
    const QVariant icon = b->property(kModeIconProperty);
    if (icon.isValid()) {
      QFont f = b->font();
      f.setPixelSize(s.mode_btn_font_px);
      f.setBold(true);
      b->setText(mode_button_text(icon.toString(), b->property(kModeLabelProperty).toString(), f,
                                  s.mode_btn_width - 2 * kModePadH));
    }
    b->setVisible(s.show_mode_buttons);
  }

  if (w._mode_btn_row) {
    // Side by side (wrapping where the row is too narrow for all) or one under the other.
    if (auto* flow = dynamic_cast<ModeButtonFlow*>(w._mode_btn_row->layout())) {
      flow->set_side_by_side(s.mode_btn_layout_horizontal);
    }
  }

  // The style sheet reads the program's asset folder: a failure there leaves the sizes above
  // applied.
  try {
    const QString sheet = app_stylesheet() + _build_admin_stylesheet(s);
    qApp->setStyleSheet(sheet);
    // A widget's own sheet outranks the application's, so the window's copy of the application
    // sheet would hide the extra rules from every widget inside it.
    if (window && !window->styleSheet().isEmpty()) window->setStyleSheet(sheet);
  } catch (const std::exception& error) {
    platform::log_ignored("appearance: apply the style sheet", error);
  }
}

}  // namespace velkora::app
