#include "cad_engine/ui/stock/dxf_stock_match_dialog.h"

#include <QBrush>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "cad_engine/stock/deduction_plan.h"
#include "cad_engine/ui/own_colour_delegate.h"
#include "platform/text_forms.h"

namespace velkora::ui {

namespace {

enum Column { kName, kKind, kTotal, kUnit, kCard, kUnitPrice, kLinePrice, kColumns };

// The dark theme's warning colours: a row the stock cannot cover reads in light red on a dark
// red ground, a missing link in the theme's warning red; both read on the dialog's dark table.
const QColor kShortBackground(0x45, 0x0a, 0x0a);
const QColor kShortText(0xfc, 0xa5, 0xa5);
const QColor kMissingText(0xf8, 0x71, 0x71);

QString qs(const std::string& s) { return QString::fromStdString(s); }

// A tool tip that shows names from the stock and the drawing as they are, never as markup.
QString plain_tip(const QString& text) { return QStringLiteral("<p>") + text.toHtmlEscaped() + QStringLiteral("</p>"); }

std::string grouped_money(double v) { return platform::group_thousands(platform::format_fixed(v, 2)) + " ₺"; }

double number_of(const stock::Record& rec, const char* key) {
  const std::optional<double> v = stock::field_number(rec, key);
  return v && std::isfinite(*v) ? *v : 0.0;
}

QTableWidgetItem* cell(const QString& text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
  auto* it = new QTableWidgetItem(text);
  it->setTextAlignment(static_cast<int>(align));
  return it;
}

}  // namespace

DxfStockMatchDialog::DxfStockMatchDialog(const stock::Record& totals, const std::vector<stock::Record>& stock_items,
                                         const stock::Record& prev_match, QWidget* parent)
    : QDialog(parent), _prev_match(prev_match.is_object() ? prev_match : stock::Record::object()),
      items_(stock_items), suggester_(stock_items) {
  setObjectName(QStringLiteral("dxfStockMatchDialog"));
  setWindowTitle(QStringLiteral("DXF — Depo Eşleştir + Düş"));
  resize(960, 560);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(14, 14, 14, 14);
  lay->setSpacing(10);

  for (std::size_t i = 0; i < items_.size(); ++i) _items_by_id[stock::field_text(items_[i], "id")] = i;

  // Rows: the totals above 0, by lower-cased name in code-point order; equal names keep the
  // totals' order.
  std::vector<stock::DeductionTotal> rows;
  for (stock::DeductionTotal& t : stock::read_deduction_totals(totals))
    if (t.total > 0.0) rows.push_back(std::move(t));
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return stock::lower_text(a.name) < stock::lower_text(b.name);
  });
  for (const auto& t : rows) _totals.emplace_back(t.name, totals.at(t.name));

  auto* info = new QLabel(this);
  info->setWordWrap(true);
  info->setTextFormat(Qt::RichText);
  info->setText(QStringLiteral("<b>") + qs(platform::format_int(static_cast<std::int64_t>(rows.size()))) +
                QStringLiteral(" DXF kalemi tespit edildi.</b> Aşağıda sağ panelde yaptığınız seçim grubu "
                               "eşleştirmeleri kullanılır. Eşleştirmeyi değiştirmek için bu pencereyi kapatıp "
                               "sağ paneldeki seçim grubu kutucuklarını düzenleyin. <b>Depodan düş</b> stoktan "
                               "düşer; ardından PDF raporu kaydedersiniz (önce düşüm, sonra rapor — düşmeden "
                               "PDF alınmaz)."));
  lay->addWidget(info);

  tbl = new QTableWidget(static_cast<int>(rows.size()), kColumns, this);
  tbl->setObjectName(QStringLiteral("dxfStockMatchTable"));
  tbl->setHorizontalHeaderLabels({QStringLiteral("DXF Adı"), QStringLiteral("Tip"), QStringLiteral("Toplam"),
                                  QStringLiteral("Birim"), QStringLiteral("Depo Ürünü"), QStringLiteral("Birim ₺"),
                                  QStringLiteral("Toplam ₺")});
  tbl->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tbl->setSelectionBehavior(QAbstractItemView::SelectRows);
  tbl->setAlternatingRowColors(true);
  tbl->verticalHeader()->setVisible(false);
  // The window's style sheet gives every cell one text colour; the rows' warning colours stay.
  tbl->setItemDelegate(new OwnColourDelegate(tbl));
  // The stored links first; the names without one get a suggestion, all looked up in one go.
  std::vector<std::string> sids(rows.size());
  std::vector<std::string> unlinked_names;
  std::vector<std::size_t> unlinked_rows;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const auto stored = _prev_match.find(rows[r].name);
    if (stored != _prev_match.end()) sids[r] = stock::value_text(*stored);
    if (sids[r].empty()) {
      unlinked_names.push_back(rows[r].name);
      unlinked_rows.push_back(r);
    }
  }
  std::vector<std::string> suggested = suggester_.suggest_all(unlinked_names);
  for (std::size_t k = 0; k < unlinked_rows.size(); ++k) sids[unlinked_rows[k]] = std::move(suggested[k]);

  for (std::size_t r = 0; r < rows.size(); ++r) {
    const stock::DeductionTotal& t = rows[r];
    const int row = static_cast<int>(r);
    tbl->setItem(row, kName, cell(qs(t.name)));
    tbl->setItem(row, kKind, cell(qs(t.kind)));
    tbl->setItem(row, kTotal, cell(qs(stock::deduction_quantity_text(t.total, t.kind)), Qt::AlignRight | Qt::AlignVCenter));
    tbl->setItem(row, kUnit, cell(qs(t.unit)));

    const std::string& sid = sids[r];
    _row_sids.push_back(sid);
    QTableWidgetItem* card_cell = nullptr;
    if (sid.empty()) {
      card_cell = cell(QStringLiteral("(eşleştirilmemiş)"));
      card_cell->setForeground(kMissingText);
      card_cell->setToolTip(plain_tip(QStringLiteral(
          "Bu kalem için sağ paneldeki seçim grubunda depo ürünü seçilmemiş. Eşleştirme yapmazsanız bu "
          "satır düşürülmeden atlanır.")));
    } else if (const stock::Record* card = card_of(sid)) {
      const QString label = qs(stock::card_match_label(*card));
      card_cell = cell(label);
      card_cell->setToolTip(plain_tip(QStringLiteral("Eşleşen ürün: ") + label));
    } else {
      card_cell = cell(QStringLiteral("(eşleşme bulunamadı)"));
      card_cell->setForeground(kMissingText);
    }
    tbl->setItem(row, kCard, card_cell);
    _refresh_row_price(row);
  }
  // Sized to the contents once they are all in: a header that sizes itself while rows are added
  // measures every row again for each new cell.
  QHeaderView* head = tbl->horizontalHeader();
  head->setSectionResizeMode(QHeaderView::ResizeToContents);
  head->setSectionResizeMode(kName, QHeaderView::Stretch);
  head->setSectionResizeMode(kCard, QHeaderView::Stretch);
  head->setStretchLastSection(false);
  lay->addWidget(tbl, 1);

  summary_lbl = new QLabel(this);
  summary_lbl->setObjectName(QStringLiteral("dxfStockMatchSummary"));
  summary_lbl->setTextFormat(Qt::RichText);
  // Light text of the dark theme: the dialog's background is the window's dark one.
  summary_lbl->setStyleSheet(QStringLiteral("color:#e2e8f0; font-weight:600; padding:4px 0;"));
  lay->addWidget(summary_lbl);
  _refresh_summary();

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(8);
  buttons->addStretch(1);
  cancel_btn = new QPushButton(QStringLiteral("Vazgeç"), this);
  deduct_btn = new QPushButton(QStringLiteral("Depodan düş + PDF"), this);
  deduct_btn->setDefault(true);
  deduct_btn->setToolTip(QStringLiteral(
      "Önce eşleşmiş kalemleri stoktan düşer (Çıkış hareketi), sonra düşüm raporunu PDF olarak kaydetmenizi "
      "ister. Düşmeden PDF üretilmez."));
  deduct_btn->setStyleSheet(QStringLiteral(
      "QPushButton { background-color: #047857; color: white; padding: 6px 14px; border-radius: 4px; "
      "font-weight: 600; } QPushButton:hover { background-color: #059669; }"));
  buttons->addWidget(cancel_btn);
  buttons->addWidget(deduct_btn);
  lay->addLayout(buttons);
  connect(cancel_btn, &QPushButton::clicked, this, &QDialog::reject);
  connect(deduct_btn, &QPushButton::clicked, this, [this] { done(RESULT_DEDUCT_ONLY); });
}

stock::Record DxfStockMatchDialog::matches() const {
  stock::Record out = stock::Record::object();
  for (std::size_t r = 0; r < _totals.size() && r < _row_sids.size(); ++r)
    if (!_row_sids[r].empty()) out[_totals[r].first] = _row_sids[r];
  return out;
}

const stock::Record* DxfStockMatchDialog::card_of(const std::string& sid) const {
  const auto it = _items_by_id.find(sid);
  // The positions were taken while the dialog was built; a card list replaced since then is
  // not read past its end.
  if (it == _items_by_id.end() || it->second >= items_.size()) return nullptr;
  return &items_[it->second];
}

double DxfStockMatchDialog::row_total(std::size_t row) const {
  return row < _totals.size() ? number_of(_totals[row].second, "total") : 0.0;
}

void DxfStockMatchDialog::_refresh_row_price(int row) {
  if (row < 0 || row >= tbl->rowCount() || static_cast<std::size_t>(row) >= _row_sids.size()) return;
  const std::string& sid = _row_sids[static_cast<std::size_t>(row)];
  const auto set_price = [&](int col, const QString& text) {
    tbl->setItem(row, col, cell(text, Qt::AlignRight | Qt::AlignVCenter));
  };
  bool is_short = false;
  if (sid.empty()) {
    set_price(kUnitPrice, QStringLiteral("—"));
    set_price(kLinePrice, QStringLiteral("—"));
  } else {
    const stock::Record* card = card_of(sid);
    const double price = card ? number_of(*card, "price") : 0.0;
    const double total = row_total(static_cast<std::size_t>(row));
    set_price(kUnitPrice, qs(platform::format_money_lira(price)));
    set_price(kLinePrice, qs(grouped_money(total * price)));
    is_short = card && number_of(*card, "qty") < total;
  }
  const QBrush background = is_short ? QBrush(kShortBackground) : QBrush(Qt::transparent);
  for (int c = 0; c < tbl->columnCount(); ++c)
    if (QTableWidgetItem* it = tbl->item(row, c)) {
      it->setBackground(background);
      if (is_short) it->setForeground(kShortText);
    }
}

void DxfStockMatchDialog::_refresh_summary() {
  std::int64_t matched = 0, unmatched = 0, short_rows = 0;
  double grand = 0.0;
  for (std::size_t r = 0; r < _row_sids.size(); ++r) {
    if (_row_sids[r].empty()) {
      ++unmatched;
      continue;
    }
    ++matched;
    // Each row against the card's whole quantity, also when several rows share one card.
    if (const stock::Record* card = card_of(_row_sids[r])) {
      grand += row_total(r) * number_of(*card, "price");
      if (number_of(*card, "qty") < row_total(r)) ++short_rows;
    }
  }
  QString text = QStringLiteral("Eşleşen: ") + qs(platform::format_int(matched)) + QStringLiteral(" · Eşleşmeyen: ") +
                 qs(platform::format_int(unmatched)) + QStringLiteral(" · Toplam tutar: ") + qs(grouped_money(grand));
  if (short_rows > 0)
    // The dark theme's warning red: the deep red of a light page does not read on the dialog.
    text += QStringLiteral(" · <span style='color:#f87171'>Yetersiz stok: ") + qs(platform::format_int(short_rows)) +
            QStringLiteral("</span>");
  summary_lbl->setText(text);
}

}  // namespace velkora::ui
