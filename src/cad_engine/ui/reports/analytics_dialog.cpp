/*
 * Shows one takeoff payload as four read-only tabs in a modal window. The constructor keeps its
 * own copy of the payload, and `_build_ui` then calls one builder per tab. Each builder runs a
 * compute function of the reports side over `payload_` and turns the result into badges and table
 * cells, so no figures pass from one tab to another. The small helpers above the class create
 * widgets without a parent; adding them to a layout, a table or the tab widget is what gives them
 * an owner.
 */
#include "cad_engine/ui/reports/analytics_dialog.h"

#include <QColor>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "cad_engine/reports/json_value_forms.h"
#include "cad_engine/ui/own_colour_delegate.h"
#include "platform/text_forms.h"

namespace velkora::ui {

namespace {

using reports::_fmt_final;
using reports::_fmt_int;
using reports::_fmt_tl;
using Json = reports::AnalyticsJson;

QString q(const std::string& s) { return QString::fromStdString(s); }

// The SKU column: the text itself, "—" when there is none.
QString sku_text(const Json& v) {
  // The type test has to come before `get_ref`, which throws on a value that is not a string. Null
  // and the empty string both become the dash; a number or other value goes on to `text_form`.
  if (v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty())) return QStringLiteral("—");
  return q(v.is_string() ? v.get_ref<const std::string&>() : reports::text_form(v));
}

// Both pointers refer to string literals, so a look returned by value stays valid for the whole
// run. The text holds UTF-8, the colour plain ASCII.
struct StatusLook {
  const char* text;
  const char* color;
};

// Maps a match status to its word and colour. "matched" and "ok" share one look, and a status not
// listed here shows "?" in the same grey as an unmatched item, so a new status needs its own line.
StatusLook status_look(const std::string& status) {
  if (status == "matched" || status == "ok") return {"✅ Eşleşmiş", "#22c55e"};
  if (status == "unmatched") return {"⊘ Eşleşmemiş", "#94a3b8"};
  if (status == "missing") return {"⚠ Eksik stok", "#f97316"};
  if (status == "insufficient") return {"⚠ Yetersiz", "#dc2626"};
  return {"?", "#94a3b8"};
}

// A read-only table with alternating rows and header sections sized to their contents.
QTableWidget* make_table(const char* object_name, const QStringList& headers, int rows, bool stretch_last) {
  // The table starts without a parent and belongs to the page once the caller adds it to the
  // page's layout. The row count is fixed here: `setItem` does not add rows, so callers pass the
  // final number. The delegate gets the table as parent because `setItemDelegate` takes no
  // ownership.
  auto* t = new QTableWidget(rows, headers.size());
  t->setObjectName(QString::fromLatin1(object_name));
  t->setHorizontalHeaderLabels(headers);
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->setAlternatingRowColors(true);
  t->verticalHeader()->hide();
  t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // When set, this overrides the resize mode of the last column, which then fills the spare width
  // instead of fitting its contents.
  t->horizontalHeader()->setStretchLastSection(stretch_last);
  // Status words and region totals carry colours of their own.
  t->setItemDelegate(new OwnColourDelegate(t));
  return t;
}

// The new item has no owner until the caller hands it to `setItem`, which makes the table
// responsible for deleting it.
QTableWidgetItem* text_cell(const QString& text) { return new QTableWidgetItem(text); }

QTableWidgetItem* number_cell(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return item;
}

// Returns an empty tab page and hands its layout back through the reference parameter. The layout
// belongs to the page; the page itself has no parent until `addTab` takes it.
QWidget* page(QVBoxLayout*& layout) {
  auto* w = new QWidget;
  layout = new QVBoxLayout(w);
  layout->setContentsMargins(8, 8, 8, 8);
  return w;
}

}  // namespace

// The copy is made in the initialiser list, so `payload_` is ready, and certain to be an object,
// before `_build_ui` lets the tab builders read it.
MetrajAnalyticsDialog::MetrajAnalyticsDialog(const Json& payload, QWidget* parent)
    : QDialog(parent), payload_(payload.is_object() ? payload : Json::object()) {
  setWindowTitle(QStringLiteral("📊 Profesyonel metraj analizi"));
  setModal(true);
  resize(900, 620);
  _build_ui();
}

void MetrajAnalyticsDialog::_build_ui() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(14, 14, 14, 14);
  outer->setSpacing(10);
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("metrajAnalyticsTabs"));
  // The order of these calls fixes the tab indexes, 0 for the summary to 3 for the matches. Every
  // builder has finished its tab by the time it returns; nothing is filled in later when a tab is
  // first opened.
  tabs_->addTab(_build_summary_tab(), QStringLiteral("📌 Özet"));
  tabs_->addTab(_build_region_tab(), QStringLiteral("🗺 Region kıyas"));
  tabs_->addTab(_build_top_tab(), QStringLiteral("🏆 Top N"));
  tabs_->addTab(_build_match_tab(), QStringLiteral("🔗 Eşleşme"));
  outer->addWidget(tabs_, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* close = new QPushButton(QStringLiteral("Kapat"), this);
  close->setObjectName(QStringLiteral("metrajAnalyticsCloseBtn"));
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  buttons->addWidget(close);
  outer->addLayout(buttons);
}

// Builds the frame's style rule in pieces: an opening part, the optional edge, then the closing
// brace. With the accent "#22c55e" the rule ends in "border-bottom: 3px solid #22c55e; }"; with an
// empty accent the middle piece is left out.
QFrame* MetrajAnalyticsDialog::_badge(const QString& title, const QString& value, const QString& accent) {
  auto* badge = new QFrame;
  badge->setObjectName(QStringLiteral("analyticsBadge"));
  QString sheet = QStringLiteral(
      "QFrame#analyticsBadge { background: #1e293b; border: 1px solid rgba(56,189,248,0.3); border-radius: 8px;");
  // This must come after the general border in the rule, since the later declaration wins for the
  // bottom edge.
  if (!accent.isEmpty()) sheet += QStringLiteral(" border-bottom: 3px solid %1;").arg(accent);
  badge->setStyleSheet(sheet + QStringLiteral(" }"));
  auto* layout = new QVBoxLayout(badge);
  layout->setContentsMargins(10, 6, 10, 6);
  layout->setSpacing(2);
  auto* t = new QLabel(title);
  t->setTextFormat(Qt::PlainText);
  // The explicit transparent background and missing border keep the label from showing a box of
  // its own inside the badge if a wider style rule gives labels one.
  t->setStyleSheet(QStringLiteral("color: #94a3b8; font-size: 11px; background: transparent; border: none;"));
  auto* v = new QLabel(value);
  v->setObjectName(QStringLiteral("analyticsBadgeValue"));
  v->setTextFormat(Qt::PlainText);
  v->setStyleSheet(
      QStringLiteral("color: #f8fafc; font-size: 18px; font-weight: bold; background: transparent; border: none;"));
  layout->addWidget(t);
  layout->addWidget(v);
  return badge;
}

QWidget* MetrajAnalyticsDialog::_build_summary_tab() {
  const reports::AnalyticsSummary s = reports::compute_summary(payload_);
  QVBoxLayout* layout = nullptr;
  QWidget* w = page(layout);
  layout->setSpacing(10);

  auto* badges = new QHBoxLayout;
  badges->addWidget(_badge(QStringLiteral("Toplam grup"), q(_fmt_int(s.groups))));
  badges->addWidget(_badge(QStringLiteral("Kalem"), q(_fmt_int(s.items))));
  badges->addWidget(_badge(QStringLiteral("Toplam adet"), q(_fmt_int(s.total_count))));
  // The cable badge appears only for a length above zero, so a takeoff without cable does not show
  // an empty figure.
  if (s.total_cable_m > 0)
    badges->addWidget(_badge(QStringLiteral("Kablo (m)"), q(platform::format_fixed(s.total_cable_m, 2))));
  // One flag decides the cost badge, the fourth heading and the fourth cell of every row. They
  // have to agree: without the heading the table has just columns 0 to 2 and no place for a cell
  // in column 3.
  const bool costed = s.grand_total_cost > 0;
  if (costed) badges->addWidget(_badge(QStringLiteral("Toplam tutar (TL)"), q(_fmt_tl(s.grand_total_cost))));
  // With neither matched nor unmatched items there is nothing to take a rate of, so the badge is
  // left out. The rate is a fraction: 0.75 is shown as 75%.
  if (s.matched + s.unmatched > 0)
    badges->addWidget(_badge(QStringLiteral("Eşleşme oranı"), q(platform::format_fixed(s.match_rate * 100.0, 0)) + "%"));
  badges->addStretch(1);
  layout->addLayout(badges);

  QStringList heads{QStringLiteral("Kalem"), QStringLiteral("Tip"), QStringLiteral("Toplam")};
  if (costed) heads << QStringLiteral("Tutar (TL)");
  QTableWidget* table = make_table("summaryTable", heads, static_cast<int>(s.rows.size()), true);
  for (int r = 0; r < static_cast<int>(s.rows.size()); ++r) {
    const reports::AnalyticsRow& row = s.rows[static_cast<std::size_t>(r)];
    table->setItem(r, 0, text_cell(q(row.name)));
    table->setItem(r, 1, text_cell(q(row.kind)));
    table->setItem(r, 2, number_cell(q(_fmt_final(row.count, row.kind))));
    // A single row may lack a cost even when the takeoff has a total; the optional is read only
    // after the test, and the dash stands for "no cost".
    if (costed) table->setItem(r, 3, number_cell(row.cost ? q(_fmt_tl(*row.cost)) : QStringLiteral("—")));
  }
  layout->addWidget(table, 1);
  return w;
}

QWidget* MetrajAnalyticsDialog::_build_region_tab() {
  const reports::RegionMatrix m = reports::compute_region_matrix(payload_);
  QVBoxLayout* layout = nullptr;
  QWidget* w = page(layout);
  // Without regions or without items there is no matrix to draw, so the page holds just a centred
  // hint and the builder returns early.
  if (m.regions.empty() || m.items.empty()) {
    auto* hint = new QLabel(QStringLiteral("Bölge tanımı yok ya da hesap henüz yapılmamış.\n"
                                           "Sol panelden 'Kat tanımla' ile bölge çizip 'Hesapla' yapın."));
    hint->setTextFormat(Qt::PlainText);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    layout->addWidget(hint, 1);
    return w;
  }
  QStringList heads{QStringLiteral("Kalem")};
  for (const auto& name : m.regions) heads << q(name);
  heads << QStringLiteral("Toplam");
  // Column 0 is the item name and the regions follow from 1, so with three regions they take
  // columns 1 to 3 and the total column 4.
  const int total_col = static_cast<int>(m.regions.size()) + 1;
  QTableWidget* table = make_table("regionMatrixTable", heads, static_cast<int>(m.items.size()), false);
  for (std::size_t i = 0; i < m.items.size(); ++i) {
    const int r = static_cast<int>(i);
    table->setItem(r, 0, text_cell(q(m.items[i])));
    double sum = 0.0;
    for (std::size_t c = 0; c < m.regions.size(); ++c) {
      // The matrix is stored by region first and item second, the reverse of the table's row and
      // column order.
      const double v = m.values[c][i];
      // Adds the unrounded values, so the total is not affected by how the single cells are
      // rounded for display.
      sum += v;
      table->setItem(r, static_cast<int>(c) + 1, number_cell(q(_fmt_final(v))));
    }
    QTableWidgetItem* total = number_cell(q(_fmt_final(sum)));
    total->setForeground(QColor(QStringLiteral("#a78bfa")));
    table->setItem(r, total_col, total);
  }
  layout->addWidget(table, 1);
  return w;
}

QWidget* MetrajAnalyticsDialog::_build_top_tab() {
  // The limit of 10 is also written out twice in the title text below; change them together.
  const std::vector<reports::TopItem> top = reports::compute_top_items(payload_, 10);
  QVBoxLayout* layout = nullptr;
  QWidget* w = page(layout);
  auto* title = new QLabel(QStringLiteral(
      "<b>En pahalı 10 kalem</b> (stok eşleştirmesi yoksa <b>en kalabalık 10 kalem</b>)"));
  title->setTextFormat(Qt::RichText);
  title->setWordWrap(true);
  layout->addWidget(title);
  QTableWidget* table = make_table(
      "topItemsTable",
      {QStringLiteral("Kalem"), QStringLiteral("SKU"), QStringLiteral("Tip"), QStringLiteral("Adet"),
       QStringLiteral("Birim Fiyat"), QStringLiteral("Toplam Tutar")},
      static_cast<int>(top.size()), true);
  for (int r = 0; r < static_cast<int>(top.size()); ++r) {
    const reports::TopItem& t = top[static_cast<std::size_t>(r)];
    table->setItem(r, 0, text_cell(q(t.name)));
    table->setItem(r, 1, text_cell(t.sku ? q(*t.sku) : QStringLiteral("—")));
    table->setItem(r, 2, text_cell(q(t.kind)));
    table->setItem(r, 3, number_cell(q(_fmt_final(t.count, t.kind))));
    table->setItem(r, 4, number_cell(q(_fmt_tl(t.unit_price))));
    table->setItem(r, 5, number_cell(t.cost ? q(_fmt_tl(*t.cost)) : QStringLiteral("—")));
  }
  layout->addWidget(table, 1);
  return w;
}

QWidget* MetrajAnalyticsDialog::_build_match_tab() {
  const reports::AnalyticsSummary s = reports::compute_summary(payload_);
  const std::vector<reports::MatchRow> rows = reports::compute_match_breakdown(payload_);
  QVBoxLayout* layout = nullptr;
  QWidget* w = page(layout);
  auto* badges = new QHBoxLayout;
  // The three accents repeat the colours `status_look` gives the same states, so that a badge and
  // its rows read as one. Items with status "insufficient" have a look in the table but no badge
  // of their own here.
  badges->addWidget(_badge(QStringLiteral("Eşleşmiş"), q(_fmt_int(s.matched)), QStringLiteral("#22c55e")));
  badges->addWidget(_badge(QStringLiteral("Eşleşmemiş"), q(_fmt_int(s.unmatched)), QStringLiteral("#94a3b8")));
  badges->addWidget(_badge(QStringLiteral("Eksik stok"), q(_fmt_int(s.missing)), QStringLiteral("#f97316")));
  badges->addStretch(1);
  layout->addLayout(badges);
  QTableWidget* table = make_table(
      "matchTable",
      {QStringLiteral("Kalem"), QStringLiteral("Tip"), QStringLiteral("Adet"), QStringLiteral("SKU"),
       QStringLiteral("Stok mevcut"), QStringLiteral("Durum")},
      static_cast<int>(rows.size()), true);
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const reports::MatchRow& m = rows[static_cast<std::size_t>(r)];
    table->setItem(r, 0, text_cell(q(m.name)));
    table->setItem(r, 1, text_cell(q(m.kind)));
    table->setItem(r, 2, number_cell(q(_fmt_final(m.count, m.kind))));
    // The SKU arrives here as a JSON value, not as an optional string as in the top items, hence
    // the detour through `sku_text`.
    table->setItem(r, 3, text_cell(sku_text(m.sku)));
    table->setItem(r, 4, number_cell(q(_fmt_int(m.stock_qty))));
    const StatusLook look = status_look(m.status);
    // The status words contain symbols and Turkish letters and must be decoded as UTF-8; Latin-1,
    // enough for the colour, would garble them.
    QTableWidgetItem* status = text_cell(QString::fromUtf8(look.text));
    status->setForeground(QColor(QString::fromLatin1(look.color)));
    table->setItem(r, 5, status);
  }
  layout->addWidget(table, 1);
  return w;
}

}  // namespace velkora::ui
