#pragma once
// A text field for names users type (a stock card's name, a project description), in a form
// narrower than some of them. While it has the focus it edits as any field does; without it, it
// shows the text from its start, ended with "…" where it does not fit, and the whole text in its
// tooltip; a placeholder that does not fit is held whole in the tooltip too.
#include <QLineEdit>

namespace velkora::ui {

// Dynamic property, true on a widget that ends its text in "…" on purpose (the window's eliding
// combos carry the same one).
inline constexpr const char* kElidesTextProperty = "velkoraElidesText";

class ElidingLineEdit : public QLineEdit {
 public:
  explicit ElidingLineEdit(QWidget* parent = nullptr);

  // Whether the text, or the placeholder of an empty field, is wider than the field shows.
  bool text_cut() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The rectangle the field draws its text in.
  QRect text_rect() const;
  void update_tooltip();
};

}  // namespace velkora::ui
