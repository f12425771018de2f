#pragma once
// The guided tour's step tooltip: a compact dark card with the step counter, the step's title and
// text, and the buttons "Atla" and the step's Next button. It is a plain child of the main window
// that the tour overlay places beside the ringed widget; it blocks nothing around it.
#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;

namespace velkora::ui {

// Width limits of the tooltip in pixels.
inline constexpr int kTooltipMinWidth = 210;
inline constexpr int kTooltipMaxWidth = 248;

class LearningTooltipWidget : public QFrame {
  Q_OBJECT

 public:
  // Created hidden, labels empty, with "Atla" and "İleri ▶".
  explicit LearningTooltipWidget(QWidget* parent);

  // Counter "step_no/total" (3/14), title and body; the Next button reads `next_label` and is
  // shown only when `show_next` holds.
  void set_content(int step_no, int total, const QString& title, const QString& body, bool show_next,
                   const QString& next_label = QStringLiteral("İleri ▶"));

  // Enables or disables Next and Atla together, so neither can be pressed while a step runs.
  void set_next_enabled(bool enabled);

  QLabel* _step_lbl = nullptr;
  QLabel* _title_lbl = nullptr;
  QLabel* _body_lbl = nullptr;
  QPushButton* skip_btn = nullptr;
  QPushButton* next_btn = nullptr;
};

}  // namespace velkora::ui
