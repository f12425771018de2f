/*
 * Shows the stock movement ledger in pages of up to 500 rows and exports the rows that the filters
 * pick. The constructor looks up the store, builds the widgets, connects them and fills the page;
 * after that the apply and paging buttons, stock changes and each show of the tab reload it.
 * Filters live only in the widgets and are read afresh by current_filter(), so an edited field
 * counts in paging and exports even before the apply button is pressed. Button actions run inside
 * run_action(), which turns exceptions into message boxes, while the other refreshes log theirs.
 */
#include "cad_engine/ui/stock/ledger_tab.h"

#include <QBrush>
#include <QColor>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "cad_engine/stock/ledger_row_format.h"
#include "cad_engine/stock/ledger_summary_pdf.h"
#include "cad_engine/stock/project_names.h"
#include "cad_engine/ui/number_fields.h"
#include "cad_engine/ui/prompts.h"
#include "cad_engine/ui/stock/stock_style.h"
#include "cad_engine/ui/stock/stock_tab.h"
#include "cad_engine/ui/wheel_guard.h"
#include "platform/log_ignored.h"
#include "platform/paths.h"
#include "platform/text_forms.h"

namespace velkora::ui {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& t) { return t.toStdString(); }

QString path_text(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

QPushButton* button(const QString& text, const char* object_name, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::fromLatin1(object_name));
  return b;
}

// The PDF engine failed to paint: reported apart from a target that cannot be written.
struct PdfEngineError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The chosen target could not be written.
struct TargetWriteError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Resumes the table's repainting however the filling ends.
struct UpdatesSuspended {
  explicit UpdatesSuspended(QWidget* w) : w_(w) { w_->setUpdatesEnabled(false); }
  ~UpdatesSuspended() { w_->setUpdatesEnabled(true); }
  QWidget* w_;
};

const QColor kCellColor(0xe2, 0xe8, 0xf0);

}  // namespace

// The order matters: the ledger lookup may fail without stopping the rest, build_ui() must create
// the widgets before wire() connects them, and the reloads need the filter fields and the table.
StockMovementsTab::StockMovementsTab(DepoTab* depo_tab, QWidget* parent, std::shared_ptr<Prompts> prompts,
                                     LedgerSource ledger)
    : QWidget(parent), depo_tab_(depo_tab), prompts_(std::move(prompts)), source_(std::move(ledger)) {
  // An empty source falls back to the process-wide store. get_stock_movement_store() is called
  // only when the source is asked, so a failure there lands in the try block below.
  if (!source_) source_ = [] () -> stock::StockMovementStore& { return stock::get_stock_movement_store(); };
  // Kept as a replaceable function so that a caller can supply a path without a dialog.
  // QFileDialog returns an empty string on cancel, which the exports take as the end of the
  // action.
  choose_save_ = [](QWidget* p, const QString& title, const QString& proposed, const QString& filter) {
    return QFileDialog::getSaveFileName(p, title, proposed, filter);
  };
  setObjectName(QStringLiteral("depoTabRoot"));
  setStyleSheet(DEPO_QSS());
  try {
    store_ = &source_();
  } catch (const std::exception& error) {
    platform::log_ignored("ledger tab: open the ledger", error);
    store_ = nullptr;  // shown empty; later reloads try again
  }
  build_ui();
  wire();
  try {
    _reload_kpis();
    _reload_table();
  } catch (const std::exception& error) {
    // A ledger that cannot be read must not keep the main window from being built.
    platform::log_ignored("ledger tab: first fill", error);
  }
}

StockMovementsTab::~StockMovementsTab() = default;

void StockMovementsTab::set_prompts(std::shared_ptr<Prompts> prompts) { prompts_ = std::move(prompts); }

Prompts& StockMovementsTab::prompts() {
  if (!prompts_) prompts_ = std::make_shared<QtPrompts>();
  return *prompts_;
}

// A successful lookup is cached and source_ is not asked again. When source_ throws, the
// assignment does not happen, so store_ stays null and the next call repeats the lookup.
stock::StockMovementStore& StockMovementsTab::ledger() {
  if (!store_) store_ = &source_();
  return *store_;
}

// Must run once and before wire() or a reload, as the widget pointers are null until then. The
// widgets have the tab or the filter box as parent, so Qt deletes them with the tab.
void StockMovementsTab::build_ui() {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(14, 14, 14, 14);
  col->setSpacing(10);

  auto* title = new QLabel(QStringLiteral("Stok hareketleri"), this);
  title->setObjectName(QStringLiteral("depoHeroTitle"));
  col->addWidget(title);

  kpi_label_ = new QLabel(QStringLiteral("—"), this);
  kpi_label_->setObjectName(QStringLiteral("depoSummaryBanner"));
  kpi_label_->setTextFormat(Qt::RichText);
  kpi_label_->setWordWrap(true);
  col->addWidget(kpi_label_);

  auto* box = new QGroupBox(QStringLiteral("Filtreler"), this);
  box->setObjectName(QStringLiteral("depoFormCard"));
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(12, 18, 12, 12);
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(10);
  // The two field columns share the spare width: the end date as wide as the start date.
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  const QDate today = QDate::currentDate();
  auto date_field = [box](const QDate& d) {
    auto* e = new QDateEdit(d, box);
    e->setCalendarPopup(true);
    use_turkish_dates(e);
    return e;
  };
  from_date_ = date_field(today.addMonths(-1));
  to_date_ = date_field(today);
  product_edit_ = new QLineEdit(box);
  product_edit_->setPlaceholderText(QStringLiteral("Ürün adı veya ID içerir…"));
  project_edit_ = new QLineEdit(box);
  project_edit_->setPlaceholderText(QStringLiteral("Proje adı içerir…"));
  type_combo_ = new QComboBox(box);
  // The last three texts are passed on unchanged as the ledger's movement type, so renaming one
  // changes the filter value too. The first one relies on its opening parenthesis, which
  // current_filter() reads as no type filter.
  type_combo_->addItems({QStringLiteral("(tümü)"), QStringLiteral("IN"), QStringLiteral("OUT"),
                         QStringLiteral("ADJUST")});
  type_combo_->setCurrentIndex(0);
  grid->addWidget(new QLabel(QStringLiteral("Başlangıç"), box), 0, 0);
  grid->addWidget(from_date_, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Bitiş"), box), 0, 2);
  grid->addWidget(to_date_, 0, 3);
  grid->addWidget(new QLabel(QStringLiteral("Ürün"), box), 1, 0);
  grid->addWidget(product_edit_, 1, 1, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("Proje"), box), 2, 0);
  grid->addWidget(project_edit_, 2, 1);
  grid->addWidget(new QLabel(QStringLiteral("Tür"), box), 2, 2);
  grid->addWidget(type_combo_, 2, 3);
  col->addWidget(box);
  // The filters are set by choice, never by a wheel passing over them on its way to the list.
  guard_wheel_under(box);

  auto* row = new QHBoxLayout();
  btn_apply_ = button(QStringLiteral("Uygula / Yenile"), "primaryButton", this);
  btn_csv_ = button(QStringLiteral("CSV dışa aktar"), "accentAmberButton", this);
  btn_pdf_ = button(QStringLiteral("PDF özet"), "accentVioletButton", this);
  btn_prev_ = new QPushButton(QStringLiteral("◀ Önceki"), this);
  page_label_ = new QLabel(this);
  page_label_->setObjectName(QStringLiteral("depoFieldLabel"));
  btn_next_ = new QPushButton(QStringLiteral("Sonraki ▶"), this);
  row->addWidget(btn_apply_);
  row->addWidget(btn_csv_);
  row->addWidget(btn_pdf_);
  row->addStretch(1);
  row->addWidget(btn_prev_);
  row->addWidget(page_label_);
  row->addWidget(btn_next_);
  col->addLayout(row);

  // The seven headers and their order must match the cells array in set_row(), which fills columns
  // by index.
  table_ = new QTableWidget(0, 7, this);
  table_->setObjectName(QStringLiteral("depoHistoryTable"));
  table_->setHorizontalHeaderLabels({QStringLiteral("Tarih"), QStringLiteral("Ürün"), QStringLiteral("Tür"),
                                     QStringLiteral("Miktar"), QStringLiteral("Birim fiyat"),
                                     QStringLiteral("Tutar"), QStringLiteral("Proje")});
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  table_->setAlternatingRowColors(true);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  col->addWidget(table_, 1);
}

// Passing the tab as context object makes Qt drop these connections when the tab is destroyed, so
// the lambdas cannot run on a dead tab.
void StockMovementsTab::wire() {
  connect(btn_apply_, &QPushButton::clicked, this, [this] { on_apply(); });
  connect(btn_csv_, &QPushButton::clicked, this, [this] { _export_csv(); });
  connect(btn_pdf_, &QPushButton::clicked, this, [this] { _export_pdf(); });
  connect(btn_prev_, &QPushButton::clicked, this, [this] { on_prev_page(); });
  connect(btn_next_, &QPushButton::clicked, this, [this] { on_next_page(); });
  if (depo_tab_) connect(depo_tab_.data(), &DepoTab::stock_changed, this, [this] { on_stock_changed(); });
}

stock::LedgerFilter StockMovementsTab::current_filter() const {
  stock::LedgerFilter f;
  // The fixed pattern is independent of how the field displays its date: 5 March is passed on with
  // the ending 03-05.
  f.date_from = s(from_date_->date().toString(QStringLiteral("yyyy-MM-dd")));
  f.date_to = s(to_date_->date().toString(QStringLiteral("yyyy-MM-dd")));
  f.product_substr = s(product_edit_->text().trimmed());
  f.project_substr = s(project_edit_->text().trimmed());
  const QString type = type_combo_->currentText().trimmed();
  // "(tümü)" and any other text in parentheses stands for every type.
  if (!type.startsWith(QLatin1Char('('))) f.movement_type = s(type);
  return f;
}

void StockMovementsTab::_reload_kpis() {
  // The figures cover the last 30 days whatever the filters say, because no filter is passed.
  const stock::LedgerKpis k = ledger().kpis_last_days(30);
  QString tops;
  // At most three products are listed, and an empty list appends nothing. Names are HTML-escaped
  // because the label renders rich text, where a name such as A<B could otherwise be read as
  // markup.
  for (std::size_t i = 0; i < k.top_out.size() && i < 3; ++i) {
    tops += QStringLiteral(" · ") + q(k.top_out[i].first).toHtmlEscaped() + QStringLiteral(": ") +
            q(stock::ledger_quantity_text(k.top_out[i].second));
  }
  // The product list is added after arg() has run, so a percent sign followed by a digit in a
  // product name is not taken for a placeholder.
  kpi_label_->setText(QStringLiteral("Son 30 gün — Giriş tutarı: <b>%1 ₺</b> · Çıkış tutarı: <b>%2 ₺</b>")
                          .arg(q(stock::ledger_money_text(k.in_total_value)),
                               q(stock::ledger_money_text(k.out_total_value))) +
                      tops);
}

void StockMovementsTab::_reload_table() {
  // One filter copy serves both the count and the page query, so the total and the rows answer the
  // same question.
  const stock::LedgerFilter f = current_filter();
  stock::StockMovementStore& store = ledger();
  // Both reads come before any widget changes, so a failing ledger leaves the page as it was.
  const std::int64_t total = store.count_filtered(f);
  const std::vector<stock::StockMovementRow> rows = store.query_page(f, PAGE_SIZE, offset_);
  {
    UpdatesSuspended hold(table_);
    // Rows must exist before set_row() runs, since setItem() on a missing row puts nothing in the
    // table.
    table_->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) set_row(static_cast<int>(i), rows[i]);
  }
  const std::int64_t page = offset_ / PAGE_SIZE + 1;
  // Rounds up: 1001 rows give (1001 + 499) / 500 = 3 pages. An empty result gives 499 / 500 = 0,
  // which the maximum lifts to 1, so at offset 0 the label reads 1/1.
  const std::int64_t pages = std::max<std::int64_t>(1, (total + PAGE_SIZE - 1) / PAGE_SIZE);
  page_label_->setText(QStringLiteral("Sayfa %1/%2 (toplam %3)")
                           .arg(q(platform::format_int(page)), q(platform::format_int(pages)),
                                q(platform::format_int(total))));
  btn_prev_->setEnabled(offset_ > 0);
  // Counts the rows actually fetched: at offset 1000 with the last one of 1001 rows, 1001 < 1001
  // is false and the button is disabled.
  btn_next_->setEnabled(offset_ + static_cast<std::int64_t>(rows.size()) < total);
}

void StockMovementsTab::set_row(int row, const stock::StockMovementRow& r) {
  const stock::LedgerTypeLook look = stock::ledger_type_look(r.movement_type);
  std::string project = stock::movement_display_project(r.project_name, r.note);
  const QString cells[7] = {
      q(stock::ledger_stamp_text(r.created_at, 19)),
      q(r.product_name_snapshot.empty() ? r.product_id : r.product_name_snapshot),
      q(look.label),
      q(stock::ledger_quantity_text(r.quantity)),
      q(stock::ledger_money_text(r.unit_price_snapshot)),
      q(stock::ledger_money_text(r.total_price)),
      project.empty() ? QStringLiteral("—") : q(project),
  };
  for (int c = 0; c < 7; ++c) {
    auto* item = new QTableWidgetItem(cells[c]);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    item->setForeground(QBrush(c == 2 ? QColor(q(look.color)) : kCellColor));
    table_->setItem(row, c, item);
  }
}

void StockMovementsTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  try {
    stock::StockMovementStore& store = ledger();
    // While a tour blocks the ledger its rows stay as they are: the movement list then holds the
    // tour's changes.
    if (!depo_tab_ || !depo_tab_->store()._ledger_blocked()) {
      // Both calls run before the reloads, so the page shows what they leave in the store. The
      // second one needs the stock tab's movement list and is skipped when that tab is absent or
      // its list is empty.
      store.normalize_project_note_fields();
      if (depo_tab_ && !depo_tab_->store()._stock_movements.empty()) {
        store.repair_projects_from_depot_json(depo_tab_->store()._stock_movements);
      }
    }
    _reload_kpis();
    _reload_table();
  } catch (const std::exception& error) {
    // The tab keeps what it showed; the next show or stock change tries again.
    platform::log_ignored("ledger tab: refresh on show", error);
  }
}

void StockMovementsTab::on_stock_changed() {
  try {
    _reload_kpis();
    _reload_table();
  } catch (const std::exception& error) {
    platform::log_ignored("ledger tab: refresh after a stock change", error);
  }
}

// Handlers are tried from top to bottom. PdfEngineError and TargetWriteError both derive from
// std::exception, so they must stay above the general handler or their own messages would not
// appear.
void StockMovementsTab::run_action(const std::function<void()>& action) {
  try {
    action();
  } catch (const stock::LedgerError& e) {
    prompts().critical(this, QStringLiteral("Stok hareket"), q(e.what()));
  } catch (const PdfEngineError& e) {
    prompts().warning(this, QStringLiteral("PDF"),
                      QStringLiteral("QPdfWriter yok veya hata:\n") + q(e.what()));
  } catch (const TargetWriteError& e) {
    prompts().critical(this, QStringLiteral("Stok hareket"), q(e.what()));
  } catch (const std::exception& e) {
    // Whatever else fails (a file dialog, memory, a library) ends the action with a box; nothing
    // may leave a slot.
    prompts().critical(this, QStringLiteral("Stok hareket"),
                       QStringLiteral("İşlem tamamlanamadı:\n") + QString::fromUtf8(e.what()));
  } catch (...) {
    prompts().critical(this, QStringLiteral("Stok hareket"),
                       QStringLiteral("İşlem tamamlanamadı: beklenmeyen bir hata oluştu."));
  }
}

void StockMovementsTab::on_apply() {
  run_action([this] { _reload_table(); });
}

void StockMovementsTab::on_prev_page() {
  run_action([this] {
    offset_ = std::max<std::int64_t>(0, offset_ - PAGE_SIZE);
    _reload_table();
  });
}

void StockMovementsTab::on_next_page() {
  run_action([this] {
    // There is no upper bound here; _reload_table() disables the button once the fetched rows
    // reach the total.
    offset_ += PAGE_SIZE;
    _reload_table();
  });
}

void StockMovementsTab::_export_csv() {
  run_action([this] {
    const QString proposed = path_text(platform::home_dir() / "stok_hareketleri.csv");
    const QString chosen = choose_save_(this, QStringLiteral("CSV kaydet"), proposed, QStringLiteral("CSV (*.csv)"));
    if (chosen.isEmpty()) return;
    const std::filesystem::path target(s(chosen));
    // The export gets the filter but no offset or page size, so the page on screen has no
    // influence on it.
    const std::int64_t n = ledger().export_csv_filtered(target, current_filter());
    prompts().information(this, QStringLiteral("CSV"),
                          QStringLiteral("%1 satır yazıldı:\n%2").arg(q(platform::format_int(n)), chosen));
  });
}

void StockMovementsTab::_export_pdf() {
  run_action([this] {
    const QString proposed = path_text(platform::home_dir() / "stok_hareket_ozet.pdf");
    const QString chosen =
        choose_save_(this, QStringLiteral("PDF özet kaydet"), proposed, QStringLiteral("PDF (*.pdf)"));
    if (chosen.isEmpty()) return;
    // The suffix is settled before writing, and the closing message names this path, which can
    // differ from the one chosen.
    const std::filesystem::path target = stock::with_pdf_suffix(std::filesystem::path(s(chosen)));
    const stock::LedgerFilter f = current_filter();
    stock::StockMovementStore& store = ledger();
    const stock::LedgerKpis k = store.kpis_last_days(30);
    // Starts at offset 0 with a limit of kLedgerSummaryRows, so the PDF takes the first filtered
    // rows and not the page on screen.
    const std::vector<stock::StockMovementRow> rows = store.query_page(f, stock::kLedgerSummaryRows, 0);
    QByteArray bytes;
    // The ledger reads stand outside this try block, so a LedgerError keeps its type. Rendering
    // finishes in memory before save_pdf() is called, so a failed render leaves an existing target
    // file alone.
    try {
      bytes = stock::ledger_summary_document(f, k, rows, stock::ledger_summary_fonts()).render();
    } catch (const std::runtime_error& e) {
      throw PdfEngineError(e.what());
    }
    // A separate block gives writing errors their own type; a std::runtime_error from either step
    // would otherwise look the same to run_action().
    try {
      platform::pdf::save_pdf(target, bytes);
    } catch (const std::runtime_error& e) {
      throw TargetWriteError(e.what());
    }
    prompts().information(this, QStringLiteral("PDF"), QStringLiteral("Kaydedildi:\n") + path_text(target));
  });
}

}  // namespace velkora::ui
