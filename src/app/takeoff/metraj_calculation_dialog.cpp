/*
 * Builds a form of floor and apartment spin boxes from the scene's regions and stores the numbers
 * back once the user presses the OK button. The constructor copies the scene's multipliers into
 * the boxes and notes each region by its position in the list, not by pointer. _on_accept goes the
 * other way, from the boxes to the regions at those positions. The scene is not written in
 * between, so Cancel has nothing to undo.
 */
#include "app/takeoff/metraj_calculation_dialog.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/main_window.h"
#include "app/shell/text_util.h"
#include "cad_engine/takeoff/metraj_report.h"
#include "cad_engine/ui/wheel_guard.h"

namespace velkora::app {

namespace {

// Both ends belong to the spin boxes and to the values put into them. With a lower end of 1, a
// floor × apartment product is at least 1, so a stored pair cannot turn a count into 0.
constexpr int kMinMultiplier = 1;
constexpr int kMaxMultiplier = 999;

// A stored multiplier as the spin box can hold it: none or 0 start at 1, and values outside the
// box's range (a store edited by hand) are held at its ends.
int spin_start(std::optional<std::int64_t> v) {
  // None and 0 give 1, -5 is raised to 1, 48 stays 48 and 1500 becomes 999. The clamp works on 64
  // bits, so the cast to int afterwards cannot cut off digits.
  if (!v || *v == 0) return kMinMultiplier;
  return static_cast<int>(std::clamp<std::int64_t>(*v, kMinMultiplier, kMaxMultiplier));
}

// The range has to be set before the value: QSpinBox holds setValue to its current range, which
// starts as 0 to 99, so a stored 150 would otherwise show as 99.
QSpinBox* multiplier_spin(const QString& suffix, int value, QWidget* parent) {
  auto* spin = new QSpinBox(parent);
  spin->setRange(kMinMultiplier, kMaxMultiplier);
  spin->setMinimumWidth(96);
  spin->setSuffix(suffix);
  spin->setValue(value);
  return spin;
}

// The field of one row: floor spin, "×", apartment spin, then the rest of the row empty.
QWidget* pair_field(int floor, int apartment, QSpinBox*& floor_spin, QSpinBox*& apartment_spin, QWidget* parent) {
  auto* field = new QWidget(parent);
  auto* row = new QHBoxLayout(field);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  // The spins go back to the caller through the reference parameters but are children of the
  // field, so those pointers are valid only as long as the field lives.
  floor_spin = multiplier_spin(QStringLiteral(" kat"), floor, field);
  apartment_spin = multiplier_spin(QStringLiteral(" daire"), apartment, field);
  auto* times = new QLabel(QStringLiteral("×"), field);
  times->setAlignment(Qt::AlignCenter);
  times->setStyleSheet(QStringLiteral("color: #475569; font-weight: bold; padding: 0 4px;"));
  row->addWidget(floor_spin);
  row->addWidget(times);
  row->addWidget(apartment_spin);
  row->addStretch(1);
  return field;
}

// The text is read as markup, so a caller that puts user text into it must escape that part first;
// a name with < in it would otherwise be taken for a tag.
QLabel* rich_label(const QString& html, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::RichText);
  label->setText(html);
  return label;
}

}  // namespace

// The window is the Qt parent and is also kept by reference for _on_accept, so it must outlive the
// dialog.
_MetrajCalculationDialog::_MetrajCalculationDialog(MainWindow& w) : QDialog(&w), w_(w) {
  setObjectName(QStringLiteral("metrajCalculationDialog"));
  setWindowTitle(QStringLiteral("Metraj hesabı — kat × daire"));
  setModal(true);
  setMinimumWidth(420);
  setStyleSheet(w.styleSheet());

  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(14, 14, 14, 14);
  col->setSpacing(10);

  QLabel* intro = rich_label(
      QStringLiteral("<b>Her bölge için kat sayısı × daire çarpanı girin.</b><br>"
                     "<span style=\"color:#64748b\">Çarpan, o bölgedeki ham seçim sayısıyla çarpılarak gerçek "
                     "metraj bulunur.</span><br>"
                     "<span style=\"color:#64748b\">Örn: 1 dairelik tip katta 12 kat × 4 daire = 48 "
                     "katlama.</span>"),
      this);
  intro->setWordWrap(true);
  col->addWidget(intro);

  // The height stays between 220 and 420 whatever the number of regions; further rows are reached
  // by scrolling instead of making the dialog taller.
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setMinimumHeight(220);
  scroll->setMaximumHeight(420);
  auto* host = new QWidget(scroll);
  auto* form = new QFormLayout(host);
  form->setContentsMargins(4, 4, 4, 4);
  form->setSpacing(8);
  form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  const SceneState& s = w.scene();
  for (std::size_t i = 0; i < s._region_defs.size(); ++i) {
    const RegionDef& r = s._region_defs[i];
    // The substitute name counts from 1, so an unnamed region at index 2 is shown as "Bölge 3". It
    // is used for the label only, and the region's own name stays empty.
    const std::string name = r.name.empty() ? "Bölge " + std::to_string(i + 1) : r.name;
    RegionRow row;
    row.region_idx = static_cast<int>(i);
    // pair_field fills row.floor and row.apartment, so the row may be copied into rows_ only after
    // this call; copied earlier it would hold null spins.
    QWidget* field = pair_field(spin_start(r.floor_multiplier), spin_start(r.apartment_multiplier), row.floor,
                                row.apartment, host);
    // Region names are the user's own text: escaped for the rich-text label.
    form->addRow(rich_label(QStringLiteral("<b>") + qs(takeoff::html_escaped(name)) + QStringLiteral("</b>"), host),
                 field);
    rows_.push_back(row);
  }

  // The general multipliers are held to the same range as the region ones: 0 or a negative number
  // starts at 1, and 1500 starts at 999.
  QWidget* general = pair_field(std::max(kMinMultiplier, std::min(s._general_floor_mult, kMaxMultiplier)),
                                std::max(kMinMultiplier, std::min(s._general_apartment_mult, kMaxMultiplier)),
                                general_floor_, general_apartment_, host);
  form->addRow(rich_label(QStringLiteral("<b>Genel</b> <span style=\"color:#94a3b8; font-weight:normal\">(bölge "
                                         "dışı seçimler)</span>"),
                          host),
               general);

  // The general row above is added in either case, so a drawing without regions still has one pair
  // to fill in; the hint only explains why it is alone.
  if (s._region_defs.empty()) {
    QLabel* hint = rich_label(
        QStringLiteral("<i>Bu çizim için tanımlı bölge yok — sadece 'Genel' üzerinden hesap yapılır. İstersen "
                       "tuvalde <b>'Kat tanımla'</b> ile bölgeleri çiz, sonra tekrar 'Hesapla'ya bas.</i>"),
        host);
    hint->setObjectName(QStringLiteral("metrajNoRegionHint"));
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #475569; padding: 6px 4px;"));
    form->addRow(hint);
  }
  // The host is handed over after its layout has been set and filled, as QScrollArea requires for
  // a widget to show properly. The scroll area owns it from here on.
  scroll->setWidget(host);
  // The rows scroll under the wheel; a multiplier changes only in the field with the focus.
  ui::guard_wheel_under(host);
  col->addWidget(scroll);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // Only the captions change. The buttons keep their standard roles, which is what makes the box
  // emit accepted and rejected below.
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Hesapla"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("İptal"));
  // OK is routed through _on_accept and not straight to QDialog::accept, which would close the
  // dialog without storing the numbers.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { _on_accept(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  col->addWidget(buttons);
}

void _MetrajCalculationDialog::_on_accept() {
  SceneState& s = w_.scene();
  // The region list may have changed while the dialog was open; rows of regions gone are dropped.
  for (const RegionRow& row : rows_) {
    // With three rows and a list that has shrunk to two regions, row index 2 fails the size test
    // and is skipped, while rows 0 and 1 are written.
    if (row.region_idx < 0 || static_cast<std::size_t>(row.region_idx) >= s._region_defs.size()) continue;
    RegionDef& r = s._region_defs[static_cast<std::size_t>(row.region_idx)];
    r.floor_multiplier = std::max(kMinMultiplier, row.floor->value());
    r.apartment_multiplier = std::max(kMinMultiplier, row.apartment->value());
  }
  s._general_floor_mult = std::max(kMinMultiplier, general_floor_->value());
  s._general_apartment_mult = std::max(kMinMultiplier, general_apartment_->value());
  // Closing comes last, so code that reacts to the accepted dialog finds the new multipliers
  // already in the scene.
  accept();
}

}  // namespace velkora::app
