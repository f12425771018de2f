#include "cad_engine/ui/stock/stock_layout.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "cad_engine/ui/eliding_line_edit.h"
#include "cad_engine/ui/number_fields.h"
#include "cad_engine/ui/stock/inventory_table.h"
#include "cad_engine/ui/stock/stock_style.h"
#include "cad_engine/ui/wheel_guard.h"

namespace velkora::ui {

namespace {

constexpr double kAmountMax = 1e15;
// The forms' column is at least this wide.
constexpr int kFormColumnWidth = 520;

QDoubleSpinBox* amount_spin(QWidget* parent, double min, int min_width, const QString& suffix = {}) {
  auto* s = new DecimalSpinBox(parent);
  s->setRange(min, kAmountMax);
  s->setDecimals(2);
  s->setGroupSeparatorShown(true);
  if (!suffix.isEmpty()) s->setSuffix(suffix);
  s->setMinimumWidth(min_width);
  return s;
}

// A button at least `min_height` high that never gets less height than its text needs. A plain
// minimum height would take the place of the text's own minimum, and a tight layout would then
// squeeze the button down to it.
class TallButton : public QPushButton {
 public:
  TallButton(const QString& text, int min_height, QWidget* parent)
      : QPushButton(text, parent), min_height_(min_height) {}
  QSize sizeHint() const override {
    QSize s = QPushButton::sizeHint();
    s.setHeight(std::max(s.height(), min_height_));
    return s;
  }
  QSize minimumSizeHint() const override {
    QSize s = QPushButton::minimumSizeHint();
    s.setHeight(sizeHint().height());
    return s;
  }

 private:
  int min_height_;
};

QPushButton* form_button(const QString& text, const QString& object_name, QWidget* parent) {
  auto* b = new TallButton(text, 34, parent);
  if (!object_name.isEmpty()) b->setObjectName(object_name);
  return b;
}

// Report and history buttons keep their text's width and never stretch with the panel.
QPushButton* fixed_amber_button(const QString& text, const QString& tip, QWidget* parent) {
  auto* b = new TallButton(text, 32, parent);
  b->setObjectName(QStringLiteral("accentAmberButton"));
  b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  b->setToolTip(tip);
  return b;
}

// Both forms share the box measures; the grid's value columns take the spare width.
QGridLayout* form_box_layout(QGroupBox* box) {
  auto* col = new QVBoxLayout(box);
  col->setSpacing(18);
  col->setContentsMargins(16, 22, 16, 16);
  auto* grid = new QGridLayout();
  grid->setHorizontalSpacing(20);
  grid->setVerticalSpacing(16);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  col->addLayout(grid);
  return grid;
}

QGroupBox* _build_form_group(QWidget* parent, DepoWidgets& w) {
  auto* box = new QGroupBox(QStringLiteral("📦 Stok kartı"), parent);
  box->setObjectName(QStringLiteral("depoFormCard"));
  QGridLayout* grid = form_box_layout(box);

  w.stock_code_edit = new ElidingLineEdit(box);
  w.stock_code_edit->setPlaceholderText(QStringLiteral("Kod (boş bırakılırsa malzeme adı kullanılır)"));
  w.stock_name_edit = new ElidingLineEdit(box);
  w.stock_name_edit->setPlaceholderText(QStringLiteral("Malzeme adı"));
  grid->addWidget(_depo_lbl(QStringLiteral("Kod"), box), 0, 0);
  grid->addWidget(w.stock_code_edit, 0, 1);
  grid->addWidget(_depo_lbl(QStringLiteral("Malzeme adı"), box), 0, 2);
  grid->addWidget(w.stock_name_edit, 0, 3);

  w.stock_barcode_edit = new ElidingLineEdit(box);
  w.stock_barcode_edit->setPlaceholderText(QStringLiteral("Barkod"));
  auto make_barcode_btn = [&](const QString& text, const QString& tip) {
    auto* b = new QPushButton(text, box);
    b->setObjectName(QStringLiteral("stockBarcodeBtn"));
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(126, 32);
    b->setToolTip(tip);
    return b;
  };
  w.btn_barcode_generate = make_barcode_btn(QStringLiteral("Barkod üret"), QStringLiteral("Barkod üret"));
  w.btn_barcode_find = make_barcode_btn(QStringLiteral("Barkod bul"), QStringLiteral("Barkod ile bul"));
  auto* barcode_row = new QHBoxLayout();
  barcode_row->setSpacing(8);
  barcode_row->addWidget(w.btn_barcode_generate);
  barcode_row->addWidget(w.btn_barcode_find);
  barcode_row->addStretch(1);
  grid->addWidget(_depo_lbl(QStringLiteral("Barkod"), box), 1, 0);
  grid->addWidget(w.stock_barcode_edit, 1, 1);
  grid->addLayout(barcode_row, 1, 2, 1, 2);

  w.stock_unit_combo = new QComboBox(box);
  w.stock_unit_combo->addItems({QStringLiteral("adet"), QStringLiteral("m"), QStringLiteral("kg"),
                                QStringLiteral("paket"), QStringLiteral("kutu")});
  w.stock_price_spin = amount_spin(box, 0.0, 130, QStringLiteral(" ₺"));
  grid->addWidget(_depo_lbl(QStringLiteral("Birim"), box), 2, 0);
  grid->addWidget(w.stock_unit_combo, 2, 1);
  grid->addWidget(_depo_lbl(QStringLiteral("Birim fiyat"), box), 2, 2);
  grid->addWidget(w.stock_price_spin, 2, 3);

  w.stock_min_spin = new WholeSpinBox(box);
  w.stock_min_spin->setRange(0, 2147483647);
  w.stock_min_spin->setGroupSeparatorShown(true);
  w.stock_min_spin->setMinimumWidth(130);
  w.stock_qty_spin = amount_spin(box, 0.0, 130);
  grid->addWidget(_depo_lbl(QStringLiteral("Min. stok uyarısı"), box), 3, 0);
  grid->addWidget(w.stock_min_spin, 3, 1);
  grid->addWidget(_depo_lbl(QStringLiteral("Başlangıç miktarı"), box), 3, 2);
  grid->addWidget(w.stock_qty_spin, 3, 3);

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(12);
  w.btn_stock_save = form_button(QStringLiteral("Kaydet / Güncelle"), QStringLiteral("primaryButton"), box);
  w.btn_stock_save->setToolTip(QStringLiteral("Kodu ve adı doldurun; listeye kaydeder ve depoya yazar."));
  w.btn_stock_clear = form_button(QStringLiteral("Formu temizle"), QString(), box);
  w.btn_stock_clear->setToolTip(QStringLiteral(
      "Yeni kart için alanları sıfırlar. Listeye eklemek için «Kaydet / Güncelle»ye basın."));
  w.btn_stock_delete = form_button(QStringLiteral("Seçili kartı sil"), QStringLiteral("dangerButton"), box);
  buttons->addWidget(w.btn_stock_save);
  buttons->addWidget(w.btn_stock_clear);
  buttons->addWidget(w.btn_stock_delete);
  buttons->addStretch(1);
  static_cast<QVBoxLayout*>(box->layout())->addLayout(buttons);
  return box;
}

QGroupBox* _build_movement_group(QWidget* parent, DepoWidgets& w) {
  auto* box = new QGroupBox(QStringLiteral("📋 Stok hareketi"), parent);
  box->setObjectName(QStringLiteral("depoMovCard"));
  QGridLayout* grid = form_box_layout(box);

  w.mov_date = new QDateEdit(QDate::currentDate(), box);
  w.mov_date->setCalendarPopup(true);
  use_turkish_dates(w.mov_date);
  w.mov_date->setMinimumHeight(36);
  w.mov_type = new QComboBox(box);
  w.mov_type->addItems({QStringLiteral("Giriş"), QStringLiteral("Çıkış")});
  grid->addWidget(_depo_lbl(QStringLiteral("Tarih"), box), 0, 0);
  grid->addWidget(w.mov_date, 0, 1);
  grid->addWidget(_depo_lbl(QStringLiteral("Tip"), box), 0, 2);
  grid->addWidget(w.mov_type, 0, 3);

  w.mov_qty = amount_spin(box, 0.01, 130);
  w.mov_price = amount_spin(box, 0.0, 130, QStringLiteral(" ₺"));
  grid->addWidget(_depo_lbl(QStringLiteral("Miktar"), box), 1, 0);
  grid->addWidget(w.mov_qty, 1, 1);
  grid->addWidget(_depo_lbl(QStringLiteral("Birim maliyet"), box), 1, 2);
  grid->addWidget(w.mov_price, 1, 3);

  w.mov_ref = new ElidingLineEdit(box);
  w.mov_ref->setPlaceholderText(QStringLiteral("Proje adı"));
  grid->addWidget(_depo_lbl(QStringLiteral("Açıklama"), box), 2, 0);
  grid->addWidget(w.mov_ref, 2, 1, 1, 3);

  auto* col = static_cast<QVBoxLayout*>(box->layout());
  auto* scan_row = new QHBoxLayout();
  // The check box keeps its whole text: the form's column is as wide as this row needs.
  w.scan_auto_apply_cb = new QCheckBox(QStringLiteral("Okutunca otomatik hareket"), box);
  w.scan_auto_type = new QComboBox(box);
  w.scan_auto_type->addItems({QStringLiteral("Çıkış"), QStringLiteral("Giriş")});
  w.scan_auto_qty = amount_spin(box, 0.01, 90);
  w.scan_auto_qty->setValue(1.0);
  scan_row->addWidget(w.scan_auto_apply_cb);
  scan_row->addStretch(1);
  scan_row->addWidget(new QLabel(QStringLiteral("Tip"), box));
  scan_row->addWidget(w.scan_auto_type);
  scan_row->addWidget(new QLabel(QStringLiteral("Miktar"), box));
  scan_row->addWidget(w.scan_auto_qty);
  col->addLayout(scan_row);

  w.btn_mov_add = form_button(QStringLiteral("Hareket ekle"), QStringLiteral("primaryButton"), box);
  col->addWidget(w.btn_mov_add);
  return box;
}

// The forms' column: 520 px wide, or as wide as the forms' grids need with the fonts in use
// (four columns of bold labels and fields of at least 130 px do not fit 520 px everywhere);
// below that the layout would lay labels over their fields. The rest of the tab gives way.
class FormColumn : public QWidget {
 public:
  using QWidget::QWidget;
  QSize sizeHint() const override {
    const QSize content = layout() ? layout()->minimumSize() : QSize();
    return QSize(std::max(kFormColumnWidth, content.width()), QWidget::sizeHint().height());
  }
};

QWidget* _build_left_panel(QWidget* parent, DepoWidgets& w) {
  auto* panel = new FormColumn(parent);
  panel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  auto* col = new QVBoxLayout(panel);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  w.form_group = _build_form_group(panel, w);
  w.movement_group = _build_movement_group(panel, w);
  col->addWidget(w.form_group, 1);
  col->addWidget(w.movement_group, 1);
  return panel;
}

// Columns share the width (at least 56 each), rows alternate, nothing is edited.
void share_width(QTableView* t) {
  t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  t->horizontalHeader()->setMinimumSectionSize(56);
  t->setAlternatingRowColors(true);
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void setup_shared_width_table(QTableWidget* t, const QStringList& headers) {
  t->setColumnCount(headers.size());
  t->setHorizontalHeaderLabels(headers);
  share_width(t);
}

QWidget* _build_right_panel(QWidget* parent, DepoWidgets& w) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(QStringLiteral("depoListPanel"));
  panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  w.list_panel = panel;
  auto* col = new QVBoxLayout(panel);
  col->setContentsMargins(10, 10, 10, 10);
  col->setSpacing(10);

  auto* search_row = new QHBoxLayout();
  w.stock_search = new ElidingLineEdit(panel);
  w.stock_search->setPlaceholderText(QStringLiteral("Ara (kod / barkod / ad) — yazdıkça öneriler açılır"));
  w.stock_low_only_cb = new QCheckBox(QStringLiteral("Sadece kritik stok"), panel);
  w.btn_export_pdf = fixed_amber_button(QStringLiteral("PDF rapor"),
                                        QStringLiteral("Stok raporunu PDF olarak dışa aktar"), panel);
  w.btn_export_excel = fixed_amber_button(
      QStringLiteral("Excel"), QStringLiteral("Stok raporunu Excel (.xlsx) olarak dışa aktar"), panel);
  w.btn_export_json = fixed_amber_button(QStringLiteral("JSON"),
                                         QStringLiteral("Stok verisini JSON olarak dışa aktar"), panel);
  search_row->addWidget(w.stock_search, 1);
  search_row->addWidget(w.stock_low_only_cb);
  search_row->addWidget(w.btn_export_pdf);
  search_row->addWidget(w.btn_export_excel);
  search_row->addWidget(w.btn_export_json);
  col->addLayout(search_row);

  w.stock_summary_label =
      new QLabel(QStringLiteral("Toplam kalem: 0 | Kritik: 0 | Stok değeri: 0.00 ₺"), panel);
  w.stock_summary_label->setObjectName(QStringLiteral("depoSummaryBanner"));
  w.stock_summary_label->setWordWrap(true);
  // The banner quotes the search text: never read it as markup.
  w.stock_summary_label->setTextFormat(Qt::PlainText);
  w.stock_summary_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  col->addWidget(w.stock_summary_label);

  // A view over its own model (the headers come from there): the store may hold 100 000 cards.
  w.stock_table = new InventoryTableView(panel);
  w.stock_table->setObjectName(QStringLiteral("depoInventoryTable"));
  share_width(w.stock_table);
  w.stock_table->setColumnHidden(kColId, true);
  col->addWidget(w.stock_table, 2);

  w.mov_table = new QTableWidget(panel);
  setup_shared_width_table(w.mov_table, {QStringLiteral("Tarih"), QStringLiteral("Kod"),
                                         QStringLiteral("Tip"), QStringLiteral("Miktar"),
                                         QStringLiteral("Birim ₺"), QStringLiteral("Proje")});
  col->addWidget(w.mov_table, 1);

  auto* history_row = new QHBoxLayout();
  history_row->setContentsMargins(0, 4, 0, 0);
  history_row->addStretch(1);
  w.btn_mov_pdf = fixed_amber_button(
      QStringLiteral("📄 Hareketleri PDF al"),
      QStringLiteral("Hareket geçmişini PDF olarak kaydet. Gün sonu çıktısı için ideal — "
                     "kaydettikten sonra 'Sıfırla' ile listeyi temizleyebilirsin."),
      panel);
  w.btn_mov_clear = new TallButton(QStringLiteral("🗑 Hareketleri sıfırla"), 32, panel);
  w.btn_mov_clear->setObjectName(QStringLiteral("dangerButton"));
  w.btn_mov_clear->setStyleSheet(clear_movements_button_qss());
  w.btn_mov_clear->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  w.btn_mov_clear->setToolTip(QStringLiteral(
      "Hareket geçmişini tamamen temizler. Stok miktarları korunur; yalnızca işlem kayıtları silinir."));
  // Centred, each at its own height: in a plain row the lower clear button would cap the
  // PDF button's height and cut its text.
  history_row->addWidget(w.btn_mov_pdf, 0, Qt::AlignVCenter);
  history_row->addWidget(w.btn_mov_clear, 0, Qt::AlignVCenter);
  col->addLayout(history_row);
  return panel;
}

}  // namespace

QLabel* _depo_lbl(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QStringLiteral("depoFieldLabel"));
  l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QFont f = l->font();
  if (f.pointSizeF() < 10.0) {
    f.setPointSize(10);
    l->setFont(f);
  }
  return l;
}

void build_depo_widgets(QWidget* root, DepoWidgets& w) {
  // The tab's content needs more room than the window's smallest size gives (two forms one
  // above the other, beside the lists): below that it scrolls instead of squeezing its widgets
  // over one another. Above it the scroll area is invisible.
  auto* root_col = new QVBoxLayout(root);
  root_col->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(root);
  scroll->setObjectName(QStringLiteral("depoTabScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setStyleSheet(QStringLiteral(
      "QScrollArea#depoTabScroll { background: transparent; border: none; }\n"
      "QScrollArea#depoTabScroll > QWidget#qt_scrollarea_viewport,"
      " QWidget#depoTabContent { background: transparent; }"));
  auto* content = new QWidget(scroll);
  content->setObjectName(QStringLiteral("depoTabContent"));
  scroll->setWidget(content);
  root_col->addWidget(scroll);

  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(14, 14, 14, 14);
  col->setSpacing(6);
  w.hero_title = new QLabel(QStringLiteral("Depo kontrol merkezi"), content);
  w.hero_title->setObjectName(QStringLiteral("depoHeroTitle"));
  col->addWidget(w.hero_title);

  auto* body = new QHBoxLayout();
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(14);
  body->addWidget(_build_left_panel(content, w), 0);
  body->addWidget(_build_right_panel(content, w), 1);
  col->addLayout(body, 1);
  // The forms scroll with the tab: a wheel turned over a field the user is not editing scrolls.
  guard_wheel_under(content);
}

}  // namespace velkora::ui
