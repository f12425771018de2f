#pragma once
// Number and date fields as a Turkish user reads and types them. Quantities and prices show the
// Turkish form ("1.234,50") and take "12,5" as well as "12.5" for twelve and a half; a comma is
// never taken for a thousands separator, whatever the process locale says. Whole-number fields
// show "2.500". Date fields show "05.01.2027" and open a calendar with Turkish month and day
// names.
#include <QDoubleSpinBox>
#include <QSpinBox>

class QDateEdit;

namespace velkora::ui {

class DecimalSpinBox : public QDoubleSpinBox {
 public:
  explicit DecimalSpinBox(QWidget* parent = nullptr) : QDoubleSpinBox(parent) {}

  QString textFromValue(double value) const override;
  double valueFromText(const QString& text) const override;
  QValidator::State validate(QString& text, int& pos) const override;
  void fixup(QString& text) const override;
};

class WholeSpinBox : public QSpinBox {
 public:
  explicit WholeSpinBox(QWidget* parent = nullptr) : QSpinBox(parent) {}

  QString textFromValue(int value) const override;
  int valueFromText(const QString& text) const override;
  QValidator::State validate(QString& text, int& pos) const override;
};

// Numeric dd.MM.yyyy text in the field and Turkish names in its calendar popup.
void use_turkish_dates(QDateEdit* edit);

}  // namespace velkora::ui
