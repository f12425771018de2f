/*
 * Asks the user whether to run the guided tour and turns the answer into a bool. Each offer builds
 * its dialog on the stack, passes it through run_dialog, which uses the installed runner or the
 * default one, and then reads both the dialog's result code and result_choice. The dialog's slots
 * set result_choice before they close it, so the choice is final once the runner returns. The
 * runner is one value shared by both offers. Only the start-up offer records a refusal.
 */
#include "cad_engine/ui/learning_mode/welcome_dialogs.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "cad_engine/services/tour_flags.h"
#include "platform/text_forms.h"

namespace velkora::ui {

namespace {

// Serves as both window title and large heading; the restart dialog replaces only the title, so
// its heading still shows this text.
const QString kHeading = QStringLiteral("Velkora'e hoş geldiniz");

// Qt style sheets know no line height; the paragraph's own CSS in rich text does. The texts are
// fixed and hold no markup characters.
QString paragraph(const QString& text, int line_height_percent) {
  // Both values go in through one arg() call, so a percent sequence inside the text is not taken
  // for a placeholder. With 150 the style reads "line-height:150%;", the last percent sign being
  // literal.
  return QStringLiteral("<p style=\"line-height:%1%;\">%2</p>")
      .arg(QString::fromStdString(platform::format_int(line_height_percent)), text.toHtmlEscaped());
}

QLabel* wrapped_label(const QString& rich, const QString& style, QWidget* parent) {
  auto* label = new QLabel(rich, parent);
  label->setTextFormat(Qt::RichText);
  label->setWordWrap(true);
  label->setStyleSheet(style);
  return label;
}

// The box's own sheet is nearer to its labels than the dialog's, so its QFrame rule wins over the
// dialog's transparent QLabel background.
QFrame* steps_box(QWidget* parent) {
  auto* box = new QFrame(parent);
  box->setObjectName(QStringLiteral("learningWelcomeSteps"));
  // A rule for QFrame on purpose: the labels inside are frames too and share the box's look.
  box->setStyleSheet(QStringLiteral(
      "QFrame { background: #1e293b; border: 1px solid #334155; border-radius: 10px; }"));
  auto* rows = new QVBoxLayout(box);
  rows->setContentsMargins(14, 12, 14, 12);
  rows->setSpacing(8);
  const QString texts[] = {
      QStringLiteral("DXF planını açarsınız."),
      QStringLiteral("Sembol ve kabloları seçip sayarsınız."),
      QStringLiteral("Depo stoklarıyla eşleştirip metraj hesaplarsınız."),
      QStringLiteral("İsterseniz stoktan otomatik düşersiniz."),
  };
  // Numbers follow the position in `texts`, here "1." to "4.", so adding or reordering entries
  // renumbers the rows.
  int n = 0;
  for (const QString& text : texts) {
    ++n;
    auto* row = new QHBoxLayout();
    auto* number = new QLabel(QString::fromStdString(platform::format_int(n) + "."), box);
    // 22 px wide, or as wide as the number needs with the box's frame around it.
    number->setMinimumWidth(22);
    number->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    number->setStyleSheet(QStringLiteral("color: #60a5fa; font-weight: 700; font-size: 13px;"));
    auto* body = new QLabel(text, box);
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setStyleSheet(QStringLiteral("color: #e2e8f0; font-size: 12px;"));
    row->addWidget(number);
    // Stretch 1 gives the text all width left beside the fixed number, which lets it wrap while
    // the numbers stay in a column.
    row->addWidget(body, 1);
    rows->addLayout(row);
  }
  return box;
}

// exec() returns only after the dialog has closed, so the caller can read result_choice straight
// away.
int default_run(QDialog& dialog) {
  dialog.raise();
  dialog.activateWindow();
  return dialog.exec();
}

// Created empty on first use; an empty runner means default_run.
WelcomeDialogRunner& runner() {
  static WelcomeDialogRunner r;
  return r;
}

int run_dialog(QDialog& dialog) { return runner() ? runner()(dialog) : default_run(dialog); }

// Both conditions must hold. A replacement runner that returns Accepted without going through
// _on_start leaves result_choice at "skip", and the tour does not start.
bool started(LearningWelcomeDialog& dialog) {
  return run_dialog(dialog) == QDialog::Accepted && dialog.result_choice == QLatin1String("start");
}

}  // namespace

LearningWelcomeDialog::LearningWelcomeDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(kHeading);
  setModal(true);
  setMinimumWidth(520);
  setStyleSheet(QStringLiteral("QDialog { background: #0f172a; } QLabel { background: transparent; }"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 22, 24, 20);
  layout->setSpacing(12);

  auto* badge = new QLabel(QStringLiteral("YENİ KULLANICI"), this);
  badge->setTextFormat(Qt::PlainText);
  QFont badge_font = badge->font();
  // The letter spacing is carried by the font; the sheet set below names only colour, size, weight
  // and padding.
  badge_font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
  badge->setFont(badge_font);
  badge->setStyleSheet(QStringLiteral(
      "color: #93c5fd; font-size: 10px; font-weight: 700; padding-top: 4px; padding-bottom: 4px;"));
  layout->addWidget(badge);

  auto* heading = new QLabel(kHeading, this);
  heading->setTextFormat(Qt::PlainText);
  heading->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 700; color: #f8fafc;"));
  layout->addWidget(heading);

  layout->addWidget(wrapped_label(
      paragraph(QStringLiteral("Henüz hiçbir şey bilmeniz gerekmiyor. Bu kısa turda programın ne işe "
                               "yaradığını ve temel metraj akışını birlikte göreceğiz."),
                150),
      QStringLiteral("color: #cbd5e1; font-size: 13px;"), this));

  layout->addWidget(steps_box(this));

  layout->addWidget(wrapped_label(
      paragraph(QStringLiteral("Tur yaklaşık 3–5 dakika sürer. Sistem adımları otomatik gösterir; siz "
                               "yalnızca «İleri» ile izlersiniz. İstediğiniz zaman «Atla» diyebilirsiniz."),
                145),
      QStringLiteral("color: #94a3b8; font-size: 11px;"), this));

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto* skip = new QPushButton(QStringLiteral("Atla"), this);
  skip->setFlat(true);
  // Buttons in a dialog are auto-default and would take over Enter when focused; switching that
  // off here leaves Enter with the start button.
  skip->setAutoDefault(false);
  skip->setCursor(Qt::PointingHandCursor);
  skip->setStyleSheet(QStringLiteral(
      "QPushButton { color: #94a3b8; font-size: 12px; padding: 8px 14px; border: none; }"));
  auto* start = new QPushButton(QStringLiteral("Öğrenimi başlat"), this);
  start->setDefault(true);
  start->setCursor(Qt::PointingHandCursor);
  start->setStyleSheet(QStringLiteral(
      "QPushButton { background: #2563eb; color: white; font-weight: 600; padding: 10px 20px; "
      "border-radius: 8px; font-size: 13px; border: none; }"
      " QPushButton:hover { background: #1d4ed8; }"));
  buttons->addWidget(skip);
  buttons->addWidget(start);
  layout->addLayout(buttons);

  connect(skip, &QPushButton::clicked, this, &LearningWelcomeDialog::_on_skip);
  connect(start, &QPushButton::clicked, this, &LearningWelcomeDialog::_on_start);
}

// Atla arrives through _on_skip, while Escape and the close button reach this override through
// QDialog. The choice is written first because the base call closes the dialog and emits its
// signals.
void LearningWelcomeDialog::reject() {
  result_choice = QStringLiteral("skip");
  QDialog::reject();
}

void LearningWelcomeDialog::_on_skip() { reject(); }

void LearningWelcomeDialog::_on_start() {
  result_choice = QStringLiteral("start");
  accept();
}

LearningRestartConfirmDialog::LearningRestartConfirmDialog(QWidget* parent) : LearningWelcomeDialog(parent) {
  setWindowTitle(QStringLiteral("Hızlı Öğrenim"));
}

// The old runner is moved out before the new one is stored, so a caller can put it back by passing
// the returned value in again.
WelcomeDialogRunner set_welcome_dialog_runner(WelcomeDialogRunner r) {
  WelcomeDialogRunner prev = std::move(runner());
  runner() = std::move(r);
  return prev;
}

// Starting stores nothing here; every other outcome, including closing the window, calls
// record_learning_skipped().
bool offer_startup_welcome(QWidget* parent) {
  LearningWelcomeDialog dialog(parent);
  if (started(dialog)) return true;
  record_learning_skipped();
  return false;
}

bool offer_manual_restart(QWidget* parent) {
  LearningRestartConfirmDialog dialog(parent);
  return started(dialog);
}

}  // namespace velkora::ui
