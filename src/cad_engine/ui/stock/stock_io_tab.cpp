/*
 * Runs the bulk export and import of the stock for the transfer tab. A button click passes through
 * a guard that keeps exceptions out of Qt's event loop, then asks for a path and hands the file
 * work to a cancellable job. An export writes a list of records taken beforehand. An import goes
 * through three stages, reading rows, planning the merge and committing the plan, and the stock is
 * touched only in the last. Outcomes go to the log and to message boxes, and the counts follow the
 * stock tab's change signal.
 */
#include "cad_engine/ui/stock/stock_io_tab.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>

#include "cad_engine/services/crash_reporter.h"
#include "cad_engine/stock/bulk_files.h"
#include "cad_engine/ui/background_job.h"
#include "cad_engine/ui/prompts.h"
#include "cad_engine/ui/stock/stock_bulk.h"
#include "cad_engine/ui/stock/stock_tab.h"
#include "platform/log_ignored.h"
#include "platform/text_forms.h"

namespace velkora::ui {

namespace {

// Takes the length from the string rather than from a terminator, so a zero byte inside the text
// does not cut it short.
QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
QString grouped(std::int64_t n) { return qs(platform::format_int_grouped(n)); }
std::filesystem::path to_path(const QString& s) {
  const QByteArray b = s.toUtf8();
  return std::filesystem::path(std::string(b.constData(), static_cast<std::size_t>(b.size())));
}

// The words of one file format in the tab's dialogs and messages.
struct FormatWords {
  // Also put into the progress texts, log lines and message titles, so it has to read well inside
  // a sentence. The fields are UTF-8 literals and are converted with `fromUtf8` where they are
  // used.
  const char* name;         // "Excel"
  const char* export_title;
  const char* proposed;
  const char* save_filter;
  const char* suffix;
  const char* import_title;
  const char* open_filter;
  const char* error_title;  // "Excel hatası"
};

// The enum value is the row index, so the rows must stand in the order of `Format`: Excel, CSV,
// JSON. A new format needs a row here, an entry in each name list of `wire` and a case in both
// switches.
const FormatWords& words(DepoIOTab::Format f) {
  static const FormatWords table[] = {
      {"Excel", "Excel olarak dışa aktar", "depo_export.xlsx", "Excel (*.xlsx)", "xlsx", "İçe aktar — Excel",
       "Excel (*.xlsx *.xlsm)", "Excel hatası"},
      {"CSV", "CSV olarak dışa aktar", "depo_export.csv", "CSV (*.csv)", "csv", "İçe aktar — CSV",
       "CSV (*.csv *.txt)", "CSV hatası"},
      {"JSON", "JSON olarak dışa aktar", "depo_export.json", "JSON (*.json)", "json", "İçe aktar — JSON",
       "JSON (*.json)", "JSON hatası"},
  };
  return table[static_cast<int>(f)];
}

// The wait cursor while the stock tab takes the imported rows, removed however it ends.
struct BusyCursor {
  // Qt keeps override cursors on a stack, so each set needs exactly one restore; the constructor
  // and destructor form that pair.
  BusyCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  // A copy would restore a second time and pop a cursor that someone else had set.
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

// Writes the failure of a button's action to standard error and, once the program's crash hook
// is installed, to a crash log with its box. Never throws.
void report_action_failure(const char* action) noexcept {
  try {
    // `current_exception` yields the failure only while it is being handled, so this function must
    // be called from inside a catch block, as `guarded` does.
    const CrashFailure f = failure_from_exception(std::current_exception());
    const std::string line = "[error] " + std::string(action) + ": " +
                             (f.type_name.empty() ? std::string("unknown exception") : f.type_name + ": " + f.message) +
                             "\n";
    // Written before the hook is checked, so the failure leaves a trace even when no crash log is
    // made.
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    if (!crash_hook_installed()) return;
    nlohmann::ordered_json ctx = nlohmann::ordered_json::object();
    ctx["where"] = "Veri Aktarımı";
    ctx["action"] = action;
    report_uncaught(f, &ctx);
  } catch (...) {
    // Reporting must not add a failure of its own.
    platform::log_ignored("stock transfer tab: report a failed action");
  }
}

}  // namespace

// The order matters: `build_ui` creates the widgets, `wire` connects them and the first refresh
// fills the label. `depo_tab` may be null; the tab then shows zeros and its actions return at
// once.
DepoIOTab::DepoIOTab(DepoTab* depo_tab, QWidget* parent) : QWidget(parent), depo_(depo_tab) {
  setObjectName(QStringLiteral("depoIOTabRoot"));
  build_ui();
  wire();
  // With `this` as the context object the connection ends when the tab is destroyed, so a later
  // change of the stock cannot call into a dead tab.
  if (depo_) connect(depo_, &DepoTab::stock_changed, this, [this] { guarded("counts", [this] { _refresh_counts(); }); });
  _refresh_counts();
}

DepoIOTab::~DepoIOTab() = default;

// The new prompts serve every later dialog. Passing null brings back the Qt ones, since `prompts`
// creates them whenever the pointer is empty.
void DepoIOTab::set_prompts(std::shared_ptr<Prompts> prompts) { prompts_ = std::move(prompts); }

Prompts& DepoIOTab::prompts() {
  if (!prompts_) prompts_ = std::make_shared<QtPrompts>();
  return *prompts_;
}

void DepoIOTab::wire() {
  const Format formats[] = {Format::excel, Format::csv, Format::json};
  // Static because the click handlers read these names long after `wire` has returned; the lambdas
  // capture only the index, not the arrays.
  static const char* export_names[] = {"export_excel", "export_csv", "export_json"};
  static const char* import_names[] = {"import_excel", "import_csv", "import_json"};
  for (Format f : formats) {
    const int i = static_cast<int>(f);
    connect(export_buttons_[i], &QPushButton::clicked, this,
            [this, f, i] { guarded(export_names[i], [this, f] { export_file(f); }); });
    connect(import_buttons_[i], &QPushButton::clicked, this,
            [this, f, i] { guarded(import_names[i], [this, f] { import_file(f); }); });
  }
}

// Catches everything, exceptions not derived from std::exception included, because Qt does not
// support exceptions leaving a slot. The body stops where it threw; what it changed before that is
// not undone here.
void DepoIOTab::guarded(const char* action, const std::function<void()>& body) {
  try {
    body();
  } catch (...) {
    report_action_failure(action);
  }
}

void DepoIOTab::append_log(const QString& line) { log_->appendPlainText(line); }

void DepoIOTab::_refresh_counts() {
  // Starts at zero, which is what the label shows without a stock tab or when the count fails.
  stock::StockCounts c;
  try {
    if (depo_) c = depo_->stock_counts_snapshot();
  } catch (const std::exception& error) {
    platform::log_ignored("stock transfer tab: count the stock, showing zeros", error);
    c = {};
  }
  counts_label_->setText(QStringLiteral("Şu anda depoda <b style=\"color:#22c55e;\">%1</b> ürün ve "
                                        "<b style=\"color:#a78bfa;\">%2</b> hareket kaydı var.")
                             .arg(grouped(c.items), grouped(c.movements)));
}

// Asks for the target, takes the records, writes them in a job and reports the outcome. A
// cancelled file dialog ends it without a log line; a cancelled job leaves one.
void DepoIOTab::export_file(Format format) {
  if (!depo_) return;
  const FormatWords& w = words(format);
  const QString path = prompts().save_file(this, QString::fromUtf8(w.export_title), QString::fromUtf8(w.proposed),
                                           QString::fromUtf8(w.save_filter), QString::fromUtf8(w.suffix));
  if (path.isEmpty()) return;
  // Collected before the job starts, so the writer works on this local list and does not reach
  // into the stock tab.
  const std::vector<stock::Record> records = depo_->bulk_export_items();
  const std::filesystem::path out = to_path(path);
  bool done = false;
  try {
    done = run_cancellable_job(this, QStringLiteral("%1 dosyası yazılıyor…").arg(QString::fromUtf8(w.name)),
                               [&](JobFeedback& fb) {
                                 const stock::BulkProgress progress = [&fb](double f) { fb.progress(f); };
                                 switch (format) {
                                   case Format::excel: stock::write_bulk_xlsx(out, records, progress); break;
                                   case Format::csv: stock::write_bulk_csv(out, records, progress); break;
                                   case Format::json: stock::write_bulk_json(out, records, progress); break;
                                 }
                               });
  } catch (const std::exception& e) {
    // Every failure of the workbook writer is the user's to see; for the two texts only the
    // file system's (the rest goes to the crash reporter).
    if (format != Format::excel && !dynamic_cast<const std::runtime_error*>(&e)) throw;
    prompts().critical(this, QString::fromUtf8(w.error_title),
                       QStringLiteral("Dosya yazılamadı:\n") + QString::fromUtf8(e.what()));
    return;
  }
  // False means the user cancelled; a failed write has already left through the handler above.
  if (!done) {
    append_log(QStringLiteral("✗ %1: dışa aktarma iptal edildi; dosya yazılmadı.").arg(QString::fromUtf8(w.name)));
    return;
  }
  const QString n = grouped(static_cast<std::int64_t>(records.size()));
  // One `arg` call with all three values, so a path that happens to contain "%1" or "%2" is shown
  // as it is. Chained calls would take it for a placeholder.
  append_log(QStringLiteral("✓ %1: %2 ürün → %3").arg(QString::fromUtf8(w.name), n, path));
  prompts().information(this, QStringLiteral("%1 hazır").arg(QString::fromUtf8(w.name)),
                        QStringLiteral("%1 ürün başarıyla dışa aktarıldı.").arg(n));
}

// Reads the chosen file into rows and passes them to `_apply_import`. Up to that call the stock is
// not involved, so a read error or a cancel needs nothing undone.
void DepoIOTab::import_file(Format format) {
  if (!depo_) return;
  const FormatWords& w = words(format);
  const QString path =
      prompts().open_file(this, QString::fromUtf8(w.import_title), QString(), QString::fromUtf8(w.open_filter));
  if (path.isEmpty()) return;
  const std::filesystem::path in = to_path(path);
  const QString title = QString::fromUtf8(w.error_title);
  // Names the format and the bare file name, such as "CSV (parts.csv)", and labels every log line
  // of this import.
  const QString source = QStringLiteral("%1 (%2)").arg(QString::fromUtf8(w.name), QFileInfo(path).fileName());
  // Declared outside the job because the reader fills it there, while the merge uses it after the
  // job has ended.
  std::unique_ptr<stock::BulkRows> rows;
  bool done = false;
  try {
    done = run_cancellable_job(this, QStringLiteral("%1 dosyası okunuyor…").arg(QString::fromUtf8(w.name)),
                               [&](JobFeedback& fb) {
                                 const stock::BulkProgress progress = [&fb](double f) { fb.progress(f); };
                                 switch (format) {
                                   case Format::excel: rows = stock::load_bulk_xlsx(in, progress); break;
                                   case Format::csv: rows = stock::load_bulk_csv(in, progress); break;
                                   case Format::json: rows = stock::load_bulk_json(in, progress); break;
                                 }
                               });
  } catch (const stock::BulkFileError& e) {
    using Kind = stock::BulkFileError::Kind;
    const QString why = QString::fromUtf8(e.what());
    // These two kinds concern the shape of the JSON data rather than access to the file, so they
    // get a warning with the reader's own text; other JSON failures fall to the critical box
    // below.
    if (format == Format::json && (e.kind() == Kind::not_rows || e.kind() == Kind::items_not_a_list)) {
      prompts().warning(this, QStringLiteral("JSON formatı"), why);
    } else if (format == Format::json) {
      prompts().critical(this, title, QStringLiteral("Dosya okunamadı veya geçersiz:\n") + why);
    } else if (e.kind() == Kind::not_utf8) {
      prompts().critical(this, title,
                         QStringLiteral("Dosya UTF-8 değil:\n") + why +
                             QStringLiteral("\n\nExcel'de 'UTF-8 olarak kaydet' seçeneğini kullanın."));
    } else {
      prompts().critical(this, title, QStringLiteral("Dosya okunamadı:\n") + why);
    }
    return;
  } catch (const std::exception& e) {
    // The workbook reader's failures, whatever they are, are shown; any other failure of the two
    // text readers is not theirs to explain and goes to the crash reporter.
    if (format != Format::excel) throw;
    prompts().critical(this, title, QStringLiteral("Dosya okunamadı:\n") + QString::fromUtf8(e.what()));
    return;
  }
  if (!done) {
    append_log(QStringLiteral("✗ %1: içe aktarma iptal edildi; depo değişmedi.").arg(source));
    return;
  }
  // Only reached when the job finished, so the reader has set `rows`; after a cancel the pointer
  // may still be empty.
  _apply_import(*rows, source);
}

// Wraps a plain record list as `BulkRows` so that both kinds of source share one path. The
// temporary wrapper lives until the call returns, which covers the whole import.
void DepoIOTab::_apply_import(const std::vector<stock::Record>& rows, const QString& source) {
  _apply_import(stock::RecordRows(rows), source);
}

// Settles the strategy, plans the merge in a job, commits the plan and reports the counts. Each
// early return before the commit leaves the cards as they were.
void DepoIOTab::_apply_import(const stock::BulkRows& rows, const QString& source) {
  if (!depo_) return;
  if (rows.size() == 0) {
    prompts().information(this, QStringLiteral("İçe aktar"), QStringLiteral("Kaynak dosyada uygun satır bulunamadı."));
    return;
  }
  QString strategy = strategy_->currentData().toString();
  // A combo box without a current item gives empty data; the fallback is the strategy that leaves
  // matching cards untouched.
  if (strategy.isEmpty()) strategy = QStringLiteral("merge_skip");
  if (strategy == QLatin1String("replace_all")) {
    const bool yes = prompts().question_yes_no(
        this, QStringLiteral("Üzerine yazma"),
        QStringLiteral("Mevcut depo TAMAMEN silinip yerine %1 satır yazılacak.\nHareket geçmişi de sıfırlanır.\n\n"
                       "Devam edilsin mi?")
            .arg(grouped(static_cast<std::int64_t>(rows.size()))));
    // Declining ends the import without a log line, before any planning has begun.
    if (!yes) return;
  }
  stock::BulkImportResult res;
  try {
    // The rows are merged off the GUI thread into a plan that changes nothing; only a finished
    // plan is put in place, so a cancel leaves the stock as it was.
    const std::vector<stock::CardKeys> cards = stock::bulk_card_keys(depo_->store());
    const stock::MergeStrategy how = stock::parse_merge_strategy(strategy.toStdString());
    stock::StockStore* store = &depo_->store();
    // Optional because the plan is built inside the job; it stays empty if planning does not
    // finish, and is dereferenced only once `done` is known to be true.
    std::optional<stock::BulkImportPlan> plan;
    const bool done = run_cancellable_job(this, QStringLiteral("Kartlar işleniyor…"), [&](JobFeedback& fb) {
      plan.emplace(stock::plan_bulk_import(
          cards, rows, how, [store] { return store->_stock_next_id(); }, [&fb](double f) { fb.progress(f); }));
    });
    if (!done) {
      append_log(QStringLiteral("✗ %1: içe aktarma iptal edildi; depo değişmedi.").arg(source));
      return;
    }
    // Scoped to the try block, so the normal cursor is back before any of the message boxes below
    // opens, also when the commit throws.
    BusyCursor busy;
    res = commit_bulk_import(*depo_, std::move(*plan));
  } catch (const std::exception& e) {
    // Unlike the text readers, every std::exception from planning or committing is shown here and
    // goes no further; only other thrown types reach `guarded`.
    prompts().critical(this, QStringLiteral("İçe aktar hatası"),
                       QStringLiteral("Veri yazılırken hata:\n") + QString::fromUtf8(e.what()));
    return;
  }
  // A failed save arrives as a result rather than an exception, so it has to be checked before the
  // success message is built.
  if (!res.saved) {
    // Nothing was kept: the import was taken back so that what is shown is what is on disk.
    const QString msg = QStringLiteral("✗ %1: kartlar diske yazılamadı; içe aktarma geri alındı, depo değişmedi.")
                            .arg(source);
    append_log(msg);
    prompts().critical(this, QStringLiteral("İçe aktarma kaydedilemedi"),
                       msg + QStringLiteral("\n\nDiskte yer olduğunu ve ayar klasörünün yazılabilir olduğunu "
                                            "denetleyip yeniden deneyin."));
    return;
  }
  // Where the replaced stock went, so that it can be brought back with a JSON import.
  if (res.backup) append_log(QStringLiteral("↺ Önceki depo yedeklendi → %1").arg(qs(res.backup->string())));
  // All five values go in with one call, so a file name containing "%2" cannot swallow the count
  // of added cards.
  QString msg = QStringLiteral("✓ %1: eklendi %2, güncellendi %3, atlandı %4, hata %5")
                    .arg(source, grouped(res.added), grouped(res.updated), grouped(res.skipped), grouped(res.errors));
  // Mentioned only when it happened; an ordinary import keeps the five-part message.
  if (res.barcodes_cleared > 0)
    msg += QStringLiteral(", başka kartta olduğu için silinen barkod %1").arg(grouped(res.barcodes_cleared));
  append_log(msg);
  prompts().information(this, QStringLiteral("İçe aktarma tamam"), msg);
}

}  // namespace velkora::ui
