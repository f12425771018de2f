#pragma once
// The question the loose-line box asks when the boxed symbol has similar copies elsewhere in the
// drawing: add them all, take only the boxed segments, or cancel; with a check box that makes the
// answer stand for the rest of the session.
#include <cstddef>

#include <QDialog>

class QCheckBox;
class QPushButton;

namespace velkora::app {

class ExplodedExpansionDialog : public QDialog {
 public:
  enum class Answer { all, template_only, cancel };

  // n_template boxed segments, n_extra segments of the copies, n_components copies in all (the
  // boxed one included).
  ExplodedExpansionDialog(std::size_t n_template, std::size_t n_extra, std::size_t n_components,
                          QWidget* parent = nullptr);

  // The button pressed; `cancel` for "İptal" and for a dialog closed without a button.
  Answer answer() const { return answer_; }
  // "Bundan sonra sormadan ekle (bu oturum için)" ticked.
  bool remember() const;

  QPushButton* all_button() const { return all_; }
  QPushButton* template_button() const { return template_; }
  QPushButton* cancel_button() const { return cancel_; }
  QCheckBox* remember_box() const { return remember_; }

 private:
  void finish(Answer a);

  Answer answer_ = Answer::cancel;
  QCheckBox* remember_ = nullptr;
  QPushButton* all_ = nullptr;
  QPushButton* template_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace velkora::app
