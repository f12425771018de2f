/*
 * Asks one modal question built from three counts and turns the pressed button into an answer that
 * the caller reads once the dialog has closed. The constructor lays out two text labels, the check
 * box and a row of three buttons, and each button's click goes through finish(), which stores the
 * answer and then closes the dialog. The tick is only reported through remember(); acting on it is
 * left to the caller.
 */
#include "app/takeoff/exploded_expansion_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/shell/text_util.h"

namespace velkora::app {

namespace {

QString count_text(std::size_t n) { return qint(static_cast<long long>(n)); }

QLabel* wrapped_rich_label(const QString& html, QWidget* parent) {
  auto* l = new QLabel(html, parent);
  // Only counts go into these texts, so they can be read as markup.
  l->setTextFormat(Qt::RichText);
  l->setWordWrap(true);
  return l;
}

}  // namespace

ExplodedExpansionDialog::ExplodedExpansionDialog(std::size_t n_template, std::size_t n_extra,
                                                 std::size_t n_components, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("explodedExpansionDialog"));
  setWindowTitle(QStringLiteral("Patlak benzerlik bulundu"));
  setModal(true);
  setMinimumWidth(420);
  auto* lay = new QVBoxLayout(this);
  lay->setSpacing(10);
  lay->setContentsMargins(16, 14, 16, 14);

  lay->addWidget(wrapped_rich_label(
      QStringLiteral("<b>") + count_text(n_components) + QStringLiteral(" adet benzer patlak sembol bulundu</b>"), this));
  // The total is summed here, so n_extra must leave out the boxed segments. With 12 boxed, 24
  // extra and 3 components the text reads 12, then 24, then "36 segment, 3 kopya".
  lay->addWidget(wrapped_rich_label(
      QStringLiteral("Kutuyla şablon: <b>") + count_text(n_template) + QStringLiteral(" segment</b><br/>") +
          QStringLiteral("Benzer kopyalar: <b>") + count_text(n_extra) + QStringLiteral(" ek segment</b><br/>") +
          QStringLiteral("Toplam: <b>") + count_text(n_template + n_extra) + QStringLiteral(" segment, ") +
          count_text(n_components) + QStringLiteral(" kopya</b><br/><br/>") +
          QStringLiteral("Tümünü seçim grubuna eklemek ister misiniz?"),
      this));

  remember_ = new QCheckBox(QStringLiteral("Bundan sonra sormadan ekle (bu oturum için)"), this);
  lay->addWidget(remember_);

  auto* row = new QHBoxLayout();
  all_ = new QPushButton(QStringLiteral("Hepsini ekle"), this);
  template_ = new QPushButton(QStringLiteral("Sadece kutudaki"), this);
  cancel_ = new QPushButton(QStringLiteral("İptal"), this);
  // Enter therefore adds all copies, unless another button has the focus.
  all_->setDefault(true);
  all_->setAutoDefault(true);
  row->addWidget(all_);
  row->addWidget(template_);
  row->addWidget(cancel_);
  lay->addLayout(row);

  connect(all_, &QPushButton::clicked, this, [this] { finish(Answer::all); });
  connect(template_, &QPushButton::clicked, this, [this] { finish(Answer::template_only); });
  connect(cancel_, &QPushButton::clicked, this, [this] { finish(Answer::cancel); });
}

bool ExplodedExpansionDialog::remember() const { return remember_->isChecked(); }

// The answer is stored before accept() or reject(), because these end the modal loop and the
// caller reads it right after. Escape and the window's close button do not come through here, so
// answer_ then keeps its initial cancel.
void ExplodedExpansionDialog::finish(Answer a) {
  answer_ = a;
  if (a == Answer::cancel) {
    reject();
  } else {
    accept();
  }
}

}  // namespace velkora::app
