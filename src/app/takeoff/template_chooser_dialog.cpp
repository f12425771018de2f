/*
 * Builds a question with one tick box per kind of symbol and reads the ticked kinds back out. The
 * constructor moves the groups into groups_ and fills boxes_ in one pass over the entries made
 * from them, so box i stands for group i, and chosen() relies on that pairing. Reading the result
 * does not look at how the dialog was closed, so a caller has to check for acceptance itself.
 */
#include "app/takeoff/template_chooser_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/shell/text_util.h"

namespace velkora::app {

TemplateChooserDialog::TemplateChooserDialog(std::vector<takeoff::BlockGroup> groups, QWidget* parent)
    : QDialog(parent), groups_(std::move(groups)) {
  setWindowTitle(QStringLiteral("Kutuda birden fazla sembol türü"));
  setMinimumWidth(480);
  auto* root = new QVBoxLayout(this);

  auto* intro = new QLabel(QStringLiteral("Kutuda farklı sembol türleri var. Eklenecek olanları seç — her biri AYRI "
                                          "grup olarak panele eklenecek (kendi adı + rengi)."),
                           this);
  intro->setWordWrap(true);
  root->addWidget(intro);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setMinimumHeight(140);
  // The limit follows the number of kinds; a list taller than this scrolls inside the area instead
  // of stretching the dialog.
  scroll->setMaximumHeight(takeoff::chooser_scroll_height(groups_.size()));
  auto* list = new QWidget(scroll);
  auto* list_layout = new QVBoxLayout(list);
  list_layout->setContentsMargins(6, 4, 6, 4);
  list_layout->setSpacing(6);
  // Block names come from the drawing; a check box shows its text as plain text.
  for (const takeoff::ChooserEntry& e : takeoff::chooser_entries(groups_)) {
    auto* box = new QCheckBox(qs(e.text), list);
    box->setChecked(true);
    list_layout->addWidget(box);
    // These are plain pointers. The parent widgets own the boxes and delete them along with the
    // dialog.
    boxes_.push_back(box);
  }
  // The stretch takes the spare height, so a short list stays together at the top.
  list_layout->addStretch(1);
  scroll->setWidget(list);
  root->addWidget(scroll);

  auto* select_row = new QHBoxLayout();
  auto* all = new QPushButton(QStringLiteral("Hepsini seç"), this);
  auto* none = new QPushButton(QStringLiteral("Hiçbirini seçme"), this);
  connect(all, &QPushButton::clicked, this, [this] { set_all(true); });
  connect(none, &QPushButton::clicked, this, [this] { set_all(false); });
  select_row->addWidget(all);
  select_row->addWidget(none);
  select_row->addStretch(1);
  root->addLayout(select_row);

  auto* button_row = new QHBoxLayout();
  button_row->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("İptal"), this);
  auto* ok = new QPushButton(QStringLiteral("Tamam (her biri ayrı grup)"), this);
  // Enter in the dialog confirms the ticked kinds, as the last button of the row suggests.
  ok->setDefault(true);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  button_row->addWidget(cancel);
  button_row->addWidget(ok);
  root->addLayout(button_row);
}

void TemplateChooserDialog::set_all(bool on) {
  for (QCheckBox* b : boxes_) b->setChecked(on);
}

std::vector<takeoff::BlockGroup> TemplateChooserDialog::chosen() const {
  std::vector<takeoff::BlockGroup> out;
  // Both sizes bound the loop, so neither vector is read past its end. With kinds A, B and C and
  // only B unticked, the result is A, C.
  for (std::size_t i = 0; i < boxes_.size() && i < groups_.size(); ++i)
    if (boxes_[i]->isChecked()) out.push_back(groups_[i]);
  return out;
}

}  // namespace velkora::app
