/*
 * Builds a small fixed-look card from three labels and two buttons, then lets callers refill it
 * for each step. The constructor creates every child widget once and leaves the card hidden;
 * set_content only swaps texts and the visibility of the Next button, and set_next_enabled only
 * switches the two buttons on or off. Neither one resizes or moves the card, and no clicks are
 * connected here, so placing it and reacting to its buttons is up to the caller.
 */
#include "cad_engine/ui/learning_mode/tour_tooltip.h"

#include <QColor>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/text_forms.h"

namespace velkora::ui {

namespace {

// The frame's look is keyed by object name so that the labels and buttons inside keep their own
// rules and do not inherit the border.
constexpr const char* kFrameQss =
    "QFrame#learningTooltip { background: #0f172a; border: 1px solid #475569;"
    " border-left: 3px solid #2563eb; border-radius: 8px; }";

// `look` holds bare declarations and must end with a semicolon, because the background and border
// resets are appended straight after it.
QLabel* make_label(QWidget* parent, const char* look, bool wrap) {
  auto* l = new QLabel(parent);
  l->setStyleSheet(QString::fromUtf8(look) + QStringLiteral(" background: transparent; border: none;"));
  l->setWordWrap(wrap);
  // Step texts are shown as written; a "<" in a file or card name must not turn into markup.
  l->setTextFormat(Qt::PlainText);
  return l;
}

}  // namespace

LearningTooltipWidget::LearningTooltipWidget(QWidget* parent) : QFrame(parent) {
  // Must match the selector in kFrameQss; with another name the frame would lose its background
  // and border.
  setObjectName(QStringLiteral("learningTooltip"));
  setStyleSheet(QString::fromUtf8(kFrameQss));
  setMinimumWidth(kTooltipMinWidth);
  setMaximumWidth(kTooltipMaxWidth);

  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(18);
  shadow->setOffset(0, 3);
  shadow->setColor(QColor(0, 0, 0, 90));
  setGraphicsEffect(shadow);

  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(10, 8, 10, 8);
  col->setSpacing(4);

  _step_lbl = make_label(this, "color: #93c5fd; font-size: 10px; font-weight: 700;", false);
  _title_lbl = make_label(this, "color: #f1f5f9; font-size: 13px; font-weight: 700;", true);
  _body_lbl = make_label(this, "color: #cbd5e1; font-size: 11px;", true);
  col->addWidget(_step_lbl);
  col->addWidget(_title_lbl);
  col->addWidget(_body_lbl);

  auto* row = new QHBoxLayout();
  row->setSpacing(6);
  // The stretch pushes the buttons to the right; when Next is hidden, Atla moves into its place at
  // the edge.
  row->addStretch(1);
  skip_btn = new QPushButton(QStringLiteral("Atla"), this);
  skip_btn->setFlat(true);
  skip_btn->setCursor(Qt::PointingHandCursor);
  skip_btn->setStyleSheet(QStringLiteral(
      "QPushButton { color: #94a3b8; font-size: 11px; padding: 2px 6px; border: none; background: transparent; }"));
  next_btn = new QPushButton(QStringLiteral("İleri ▶"), this);
  next_btn->setCursor(Qt::PointingHandCursor);
  next_btn->setStyleSheet(QStringLiteral(
      "QPushButton { background: #2563eb; color: white; padding: 4px 12px; border-radius: 6px;"
      " font-weight: 600; font-size: 11px; border: none; }"));
  row->addWidget(skip_btn);
  row->addWidget(next_btn);
  col->addLayout(row);

  // An explicit hide keeps the card hidden when its parent window is shown later.
  hide();
}

void LearningTooltipWidget::set_content(int step_no, int total, const QString& title, const QString& body,
                                        bool show_next, const QString& next_label) {
  const std::string counter = platform::format_int(step_no) + "/" + platform::format_int(total);
  _step_lbl->setText(QString::fromStdString(counter));
  _title_lbl->setText(title);
  _body_lbl->setText(body);
  next_btn->setText(next_label);
  next_btn->setVisible(show_next);
}

// The enabled state is separate from the content: set_content does not touch it, so buttons
// disabled here stay disabled across a step change until this is called with true.
void LearningTooltipWidget::set_next_enabled(bool enabled) {
  next_btn->setEnabled(enabled);
  skip_btn->setEnabled(enabled);
}

}  // namespace velkora::ui
