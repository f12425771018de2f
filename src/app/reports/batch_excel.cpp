#include "app/reports/batch_excel.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <future>
#include <optional>
#include <vector>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>

#include "cad_engine/reports/batch_jobs.h"
#include "cad_engine/reports/batch_processor.h"
#include "cad_engine/ui/prompts.h"
#include "platform/text_forms.h"

namespace velkora::app {

namespace {

namespace fs = std::filesystem;
using reports::BatchFileRecord;

// How long the action waits for a read to end before it lets the event loop run again.
constexpr std::chrono::milliseconds kPoll{15};

fs::path fs_path(const QString& p) { return fs::path(p.toStdString()); }
QString q(const std::string& s) { return QString::fromStdString(s); }
QString num(std::int64_t v) { return q(platform::format_int(v)); }

void pump() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// Reads still running after a cancel end while the window stays live.
struct DrainOnExit {
  reports::BatchAnalysisJobs& jobs;
  ~DrainOnExit() {
    jobs.cancel();
    while (!jobs.wait_idle(kPoll)) pump();
  }
};

}  // namespace

BatchExcelFlow::BatchExcelFlow(QWidget* parent, ui::Prompts& prompts, StatusSink status)
    : parent_(parent), prompts_(prompts), status_(std::move(status)) {
  set_progress_factory({});
}

BatchExcelFlow::~BatchExcelFlow() = default;

void BatchExcelFlow::set_progress_factory(BatchProgressFactory factory) {
  if (!factory)
    factory = [](QWidget* parent, int total) { return std::make_unique<QtBatchProgress>(parent, total); };
  progress_factory_ = std::move(factory);
}

void BatchExcelFlow::_on_batch_excel_clicked() {
  if (running_) return;
  running_ = true;
  try {
    run();
  } catch (const std::exception& e) {
    prompts_.critical(parent_, QStringLiteral("Toplu analiz"),
                      QStringLiteral("Toplu analiz tamamlanamadı.\n\nTeknik ayrıntı: ") + QString::fromUtf8(e.what()));
  } catch (...) {
    prompts_.critical(parent_, QStringLiteral("Toplu analiz"), QStringLiteral("Toplu analiz tamamlanamadı."));
  }
  running_ = false;
}

void BatchExcelFlow::run() {
  const QString folder =
      prompts_.existing_directory(parent_, QStringLiteral("Toplu analiz: klasör seç"), QDir::homePath());
  if (folder.isEmpty()) return;
  const std::vector<fs::path> files = reports::list_dxf_files(fs_path(folder), true);
  if (files.empty()) {
    prompts_.information(parent_, QStringLiteral("Toplu analiz"),
                         QStringLiteral("Seçilen klasörde (alt klasörler dahil) hiç DXF dosyası bulunamadı."));
    return;
  }
  const auto n = static_cast<std::int64_t>(files.size());
  const QString proposed = QDir(folder).filePath(
      QStringLiteral("toplu_metraj_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")) +
      QStringLiteral(".xlsx"));
  const QString out = prompts_.save_file(parent_, QStringLiteral("Toplu Excel kaydet (") + num(n) + QStringLiteral(" DXF)"),
                                         proposed, QStringLiteral("Excel dosyası (*.xlsx)"), QStringLiteral("xlsx"));
  if (out.isEmpty()) return;

  std::unique_ptr<BatchProgress> progress = progress_factory_(parent_, static_cast<int>(n));
  reports::BatchAnalysisJobs jobs(files);
  DrainOnExit drain{jobs};
  std::vector<std::optional<BatchFileRecord>> by_position(files.size());
  std::int64_t done = 0, ok = 0, err = 0;

  // The label names the first drawing still awaited, counted as the next one to finish.
  const auto show_next = [&] {
    const std::size_t i = jobs.first_pending();
    if (i >= files.size()) return;
    progress->set_label(QStringLiteral("DXF analiz ediliyor: ") + q(files[i].filename().string()) +
                        QStringLiteral("  (") + num(done + 1) + "/" + num(n) + QStringLiteral(" · ✓") + num(ok) +
                        QStringLiteral(" ·") + num(err) + ")");
  };
  show_next();
  pump();
  while (!jobs.drained()) {
    if (progress->was_canceled()) break;
    std::optional<reports::BatchAnalysisJobs::Done> d = jobs.wait_next(kPoll);
    if (d) {
      (d->record.failed() ? err : ok) += 1;
      by_position[d->index] = std::move(d->record);
      ++done;
      progress->set_value(static_cast<int>(done));
      show_next();
    }
    pump();
  }

  if (progress->was_canceled()) {
    jobs.cancel();
    status_(QStringLiteral("Toplu analiz iptal edildi (") + num(done) + QStringLiteral(" dosya işlenmişti)."), 0);
    if (done == 0) return;
  }

  std::vector<BatchFileRecord> records;
  records.reserve(static_cast<std::size_t>(done));
  for (auto& slot : by_position)
    if (slot) records.push_back(std::move(*slot));

  // The workbook is written off the window's thread too; a long list takes a moment.
  progress->set_label(QStringLiteral("Excel raporu yazılıyor…"));
  pump();
  const fs::path target = fs_path(out);
  std::future<fs::path> writing = std::async(std::launch::async, [&records, &target] {
    return reports::build_batch_excel_report(records, target);
  });
  while (writing.wait_for(kPoll) != std::future_status::ready) pump();
  fs::path written;
  try {
    written = writing.get();
  } catch (const std::exception& e) {
    progress.reset();
    prompts_.critical(parent_, QStringLiteral("Toplu Excel hatası"),
                      QStringLiteral("Toplu Excel raporu yazılamadı.\n\nTeknik ayrıntı: ") + QString::fromUtf8(e.what()) +
                          QStringLiteral("\n\nYapılacaklar:\n• Hedef klasöre yazma izniniz olduğundan emin olun\n"
                                         "• Aynı dosya başka bir programda açıksa kapatın"));
    return;
  }
  progress.reset();
  const QString shown = q(written.string());
  status_(QStringLiteral("Toplu Excel yazıldı: ") + shown + QStringLiteral("  (✓") + num(ok) +
              QStringLiteral(" dosya, ×") + num(err) + QStringLiteral(" hata)"),
          15000);
  prompts_.information(parent_, QStringLiteral("Toplu analiz tamamlandı"),
                       QStringLiteral("İşlenen dosya: ") + num(done) + QStringLiteral("\nBaşarılı: ") + num(ok) +
                           QStringLiteral("\nHatalı:   ") + num(err) + QStringLiteral("\n\nExcel: ") + shown);
}

}  // namespace velkora::app
