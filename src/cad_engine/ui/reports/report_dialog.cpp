/*
 * Previews one export payload as a head line and a filterable table, and writes the same payload
 * to a file on request. The constructor builds the widgets, fills the region filter and draws the
 * table once; after that each change of the filter rebuilds the table from `payload_`. The three
 * export actions differ in their writer and their texts and share `save_with`, which asks for a
 * path, runs the writer as a background job and reports the outcome. Messages and the file dialog
 * go through `prompts()`, and the time in suggested names through `clock_`, so both can be
 * replaced.
 */
#include "cad_engine/ui/reports/report_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>
#include <exception>

#include "cad_engine/reports/export_excel.h"
#include "cad_engine/reports/export_payload.h"
#include "cad_engine/reports/export_pdf.h"
#include "cad_engine/ui/background_job.h"
#include "cad_engine/ui/prompts.h"
#include "platform/paths.h"

namespace velkora::ui {

namespace {

QTableWidgetItem* cell(const QString& text, Qt::Alignment horizontal) {
  auto* item = new QTableWidgetItem(text);
  item->setTextAlignment(horizontal | Qt::AlignVCenter);
  return item;
}

std::filesystem::path fs_path(const QString& p) { return std::filesystem::path(p.toStdString()); }

}  // namespace

// The payload is taken by value and moved into the member; the type test runs before the move.
// Anything but an object is replaced by an empty object, which the row and head builders accept. A
// null `prompts` is kept as it is and dealt with on first use.
MetrajReportDialog::MetrajReportDialog(nlohmann::ordered_json payload, QWidget* parent, QString default_dir,
                                       std::shared_ptr<Prompts> prompts)
    : QDialog(parent),
      payload_(payload.is_object() ? std::move(payload) : nlohmann::ordered_json::object()),
      default_dir_(default_dir.isEmpty() ? QString::fromStdString(platform::home_dir().string()) : std::move(default_dir)),
      prompts_(std::move(prompts)) {
  setWindowTitle(QStringLiteral("📋 Metraj raporu"));
  setModal(true);
  resize(900, 600);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(14, 14, 14, 14);
  root->setSpacing(10);

  head_ = new QLabel(this);
  head_->setObjectName(QStringLiteral("rapor_head"));
  head_->setWordWrap(true);
  // Rich text is needed for the bold labels in the head line. `_compose_head_text` escapes the
  // file name, the one free text it inserts.
  head_->setTextFormat(Qt::RichText);
  head_->setText(_compose_head_text(payload_));
  root->addWidget(head_);

  auto* filter_row = new QHBoxLayout();
  filter_row->setSpacing(8);
  filter_row->addWidget(new QLabel(QStringLiteral("🗺 Bölge:"), this));
  filter_ = new QComboBox(this);
  filter_row->addWidget(filter_, 1);
  root->addLayout(filter_row);

  table_ = new QTableWidget(this);
  table_->setObjectName(QStringLiteral("raporTable"));
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setAlternatingRowColors(true);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  table_->horizontalHeader()->setStretchLastSection(true);
  root->addWidget(table_, 1);

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(8);
  excel_btn_ = new QPushButton(QStringLiteral("📊 Excel kaydet"), this);
  excel_btn_->setObjectName(QStringLiteral("raporExcelBtn"));
  pdf_btn_ = new QPushButton(QStringLiteral("📄 PDF kaydet"), this);
  pdf_btn_->setObjectName(QStringLiteral("raporPdfBtn"));
  json_btn_ = new QPushButton(QStringLiteral("🧾 JSON kaydet"), this);
  json_btn_->setObjectName(QStringLiteral("raporJsonBtn"));
  for (QPushButton* b : {excel_btn_, pdf_btn_, json_btn_}) {
    b->setCursor(Qt::PointingHandCursor);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then start
    // an export. The close button keeps the setting and so is the one that answers the key.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  buttons->addStretch(1);
  close_btn_ = new QPushButton(QStringLiteral("Kapat"), this);
  close_btn_->setObjectName(QStringLiteral("raporCloseBtn"));
  buttons->addWidget(close_btn_);
  root->addLayout(buttons);

  connect(excel_btn_, &QPushButton::clicked, this, [this] { _on_export_excel(); });
  connect(pdf_btn_, &QPushButton::clicked, this, [this] { _on_export_pdf(); });
  connect(json_btn_, &QPushButton::clicked, this, [this] { _on_export_json(); });
  connect(close_btn_, &QPushButton::clicked, this, &QDialog::accept);

  // The filter is filled before its signal is connected, and the table is then drawn by one
  // explicit call, so construction builds it exactly once.
  _populate_filter();
  connect(filter_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { _refresh_table(); });
  _refresh_table();
}

MetrajReportDialog::~MetrajReportDialog() = default;

// Creates the real dialogs on first use and keeps them for later calls. An object given to the
// constructor is never replaced.
Prompts& MetrajReportDialog::prompts() {
  if (!prompts_) prompts_ = std::make_shared<QtPrompts>();
  return *prompts_;
}

void MetrajReportDialog::_populate_filter() {
  // Clearing and filling the box changes its current index; the blocker keeps those steps from
  // triggering a table refresh on a half-filled list.
  const QSignalBlocker block(filter_);
  filter_->clear();
  filter_->addItem(QStringLiteral("Tüm bölgeler"));  // no data: all regions
  // The name is stored as the entry's data as well as its text; `_refresh_table` reads the data.
  for (const QString& name : _region_filter_entries(payload_)) filter_->addItem(name, name);
  filter_->setCurrentIndex(0);
}

void MetrajReportDialog::_refresh_table() {
  std::optional<QString> region;
  const QVariant data = filter_->currentData();
  // The first entry carries no data and means all regions, as does an index of -1. Testing the
  // index and not the text keeps a region that happens to be called "Tüm bölgeler" selectable.
  if (filter_->currentIndex() > 0 && data.isValid()) region = data.toString();
  const std::vector<ReportRow> rows = _build_rows(payload_, region);
  bool stock = false;
  // One row with a SKU is enough to bring in the three stock columns for the whole table, so it
  // can have 3 columns for one region and 6 for another.
  for (const ReportRow& r : rows) stock = stock || r.has_sku;

  // `clear` drops the header labels together with the cells, so the labels must be set again
  // afterwards. The column count comes before them, because labels beyond the existing columns are
  // ignored, and the row count before the cells.
  table_->clear();
  QStringList heads{QStringLiteral("Grup"), QStringLiteral("Tip"), QStringLiteral("Adet")};
  if (stock) heads << QStringLiteral("SKU") << QStringLiteral("Birim fiyat") << QStringLiteral("Tutar");
  table_->setColumnCount(heads.size());
  table_->setHorizontalHeaderLabels(heads);
  table_->setRowCount(static_cast<int>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i) _set_row(static_cast<int>(i), rows[i], stock);
}

// Writes one row. `stock_columns` describes the table, not this row: in a six-column table a row
// without a SKU or price gets dashes there.
void MetrajReportDialog::_set_row(int row, const ReportRow& r, bool stock_columns) {
  table_->setItem(row, 0, cell(r.name, Qt::AlignLeft));
  table_->setItem(row, 1, cell(r.kind, Qt::AlignLeft));
  table_->setItem(row, 2, cell(r.count, Qt::AlignRight));
  if (!stock_columns) return;
  const QString dash = QStringLiteral("—");
  table_->setItem(row, 3, cell(r.has_sku ? r.sku : dash, Qt::AlignLeft));
  table_->setItem(row, 4, cell(r.unit_price ? _fmt_tl(*r.unit_price) : dash, Qt::AlignRight));
  table_->setItem(row, 5, cell(r.total_cost ? _fmt_tl(*r.total_cost) : dash, Qt::AlignRight));
}

QString MetrajReportDialog::_suggest_path(const QString& ext) const {
  // The `ui::` prefix is required, since the member function hides the free function of the same
  // name. Without a clock the current local time is used.
  return ui::_suggest_path(default_dir_, payload_, ext, clock_ ? clock_() : QDateTime::currentDateTime());
}

void MetrajReportDialog::save_with(const QString& ext, const QString& title, const QString& filter,
                                   const std::function<void(const QString&)>& write, const QString& box,
                                   const QString& error_title, const QString& error_text) {
  // `ext` serves twice, in the suggested name and as the suffix for a name typed without one. An
  // empty path means the user cancelled, and the method ends without a message.
  const QString path = prompts().save_file(this, title, _suggest_path(ext), filter, ext);
  if (path.isEmpty()) return;
  // Exceptions stop here: none may cross the button's slot.
  QString failure;
  try {
    // The job captures `write` and `path` by reference, so it relies on the call not returning
    // before the writer has ended.
    run_background_job(this, QStringLiteral("Rapor yazılıyor…"), [&] { write(path); });
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  } catch (...) {
    failure = QStringLiteral("bilinmeyen hata");
  }
  // Tests for null, not for empty: an exception whose message is empty still gives a non-null
  // string and is reported as a failure.
  if (!failure.isNull()) {
    prompts().critical(this, error_title, error_text + QStringLiteral("\n\nTeknik ayrıntı: ") + failure);
    return;
  }
  prompts().information(this, box, QStringLiteral("Yazıldı:\n") + path);
}

void MetrajReportDialog::_on_export_excel() {
  save_with(QStringLiteral("xlsx"), QStringLiteral("Excel kaydet"), QStringLiteral("Excel (*.xlsx)"),
            [this](const QString& p) { reports::build_excel_report(payload_, fs_path(p)); }, QStringLiteral("Excel raporu"),
            QStringLiteral("Excel export hatası"), QStringLiteral("Excel dosyası oluşturulamadı."));
}

void MetrajReportDialog::_on_export_pdf() {
  // Comes before the save dialog, so the fonts are prepared even if the user then cancels.
  reports::prepare_pdf_report_fonts();  // here, on the GUI thread; the report is laid out on a worker
  save_with(QStringLiteral("pdf"), QStringLiteral("PDF kaydet"), QStringLiteral("PDF (*.pdf)"),
            [this](const QString& p) { reports::build_pdf_report(payload_, fs_path(p)); }, QStringLiteral("PDF raporu"),
            QStringLiteral("PDF export hatası"), QStringLiteral("PDF dosyası oluşturulamadı."));
}

void MetrajReportDialog::_on_export_json() {
  save_with(QStringLiteral("json"), QStringLiteral("JSON kaydet"), QStringLiteral("JSON (*.json)"),
            [this](const QString& p) { reports::write_export_json(fs_path(p), payload_); }, QStringLiteral("JSON raporu"),
            QStringLiteral("JSON export hatası"), QStringLiteral("JSON dosyası oluşturulamadı."));
}

}  // namespace velkora::ui
