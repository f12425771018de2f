// The window's batch analysis: dialogs, progress texts, the cancel rule and the closing messages,
// with scripted dialogs and a scripted progress display; the workbook read back with openpyxl.
#include <gtest/gtest.h>

#include <QAction>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/home_env.h"
#include "app/main_window.h"
#include "app/reports/batch_excel.h"
#include "app/reports/batch_progress.h"
#include "app/scripted_prompts.h"
#include "platform/python_oracle.h"
#include "reports/batch_fixture.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace velkora::app {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Each test builds a folder of drawings, queues the dialog answers, triggers the batch action and
// then reads what was recorded. Flow ties the scripted prompts, the status callback and a progress
// factory to one BatchExcelFlow, and ScriptedProgress writes what it is told into a ProgressLog
// that the test shares. The action returns when the run is over, so the checks follow it directly.
// The last test swaps the scripted display for the real dialog. The home environment is registered
// here during static initialisation, because googletest needs it before the tests start, and
// googletest owns and deletes it.
auto* const g_home = static_cast<test::TempHomeEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new test::TempHomeEnvironment));

// Shared by the test and the display, so the record stays readable after the flow has destroyed
// the display. A total still at -1 means that no display was ever created.
struct ProgressLog {
  int total = -1;
  std::vector<QString> labels;
  std::vector<int> values;
  int cancel_at = -1;  // the value at which the user presses "İptal"; 0: before the first drawing
  bool canceled = false;
  // True from the display's constructor to its destructor, which lets a test tell whether the
  // display still exists at a given moment.
  bool alive = false;
};

class ScriptedProgress final : public BatchProgress {
 public:
  explicit ScriptedProgress(std::shared_ptr<ProgressLog> log) : log_(std::move(log)) {
    log_->alive = true;
    // The flow reports its first value as 1, so a cancel at 0 would never be met in set_value and
    // has to be raised on construction.
    if (log_->cancel_at == 0) log_->canceled = true;
  }
  ~ScriptedProgress() override { log_->alive = false; }
  void set_label(const QString& text) override { log_->labels.push_back(text); }
  void set_value(int v) override {
    log_->values.push_back(v);
    // The cancel shows up once the value is reported: with cancel_at 3 the third drawing is
    // already counted when was_canceled() turns true. The flag is never cleared afterwards.
    if (v == log_->cancel_at) log_->canceled = true;
  }
  bool was_canceled() const override { return log_->canceled; }

 private:
  std::shared_ptr<ProgressLog> log_;
};

// The flow member comes last because its initialiser uses the members above it, and it is
// destroyed before them. The callbacks capture this, so a Flow has to stay where it was built.
struct Flow {
  QWidget window;
  test::ScriptedPrompts prompts;
  std::vector<std::pair<QString, int>> statuses;
  std::shared_ptr<ProgressLog> log = std::make_shared<ProgressLog>();
  BatchExcelFlow flow{&window, prompts, [this](const QString& t, int ms) { statuses.emplace_back(t, ms); }};

  Flow() {
    // The factory runs once the flow knows how many drawings there are. cancel_at must be set
    // before run(), since the display reads it from its constructor on.
    flow.set_progress_factory([this](QWidget*, int total) {
      log->total = total;
      return std::make_unique<ScriptedProgress>(log);
    });
  }
  // Queues one folder answer and one save answer, then clicks. A run that stops early leaves the
  // save answer unused.
  void run(const fs::path& folder, const fs::path& out) {
    prompts.folders.push_back(QString::fromStdString(folder.string()));
    prompts.saves.push_back(QString::fromStdString(out.string()));
    flow._on_batch_excel_clicked();
  }
  // Searches from the newest dialog back and gives null when none of that kind was shown, hence
  // the ASSERT_TRUE before a use. The pointer leads into prompts.shown, so read it before another
  // run adds dialogs.
  const test::ScriptedPrompts::Shown* last(const std::string& kind) const {
    for (auto it = prompts.shown.rbegin(); it != prompts.shown.rend(); ++it)
      if (it->kind == kind) return &*it;
    return nullptr;
  }
};

// The names of the "Dosyalar" rows, one a line.
std::string file_rows(const fs::path& xlsx) {
  // min_row=2 skips the heading row. print ends each name with a newline, so the number of
  // newlines equals the number of rows. If the script yields nothing, the placeholder makes the
  // comparison fail with a readable text.
  const auto got = test::run_python(R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.stdin.read().strip())['Dosyalar']
for r in ws.iter_rows(min_row=2, values_only=True):
    print(r[0])
)", xlsx.string());
  return got.value_or("(unreadable)");
}

// Ten drawings p00 ... p09, the second half in a subfolder (p05 holds no drawing), and a text file.
void make_folder(const fs::path& root) {
  for (int i = 0; i < 10; ++i) {
    // An empty path component adds only a separator, so i = 3 gives root/p03.dxf while i = 7 gives
    // root/yan/p07.dxf.
    const fs::path p = root / (i < 5 ? "" : "yan") / ("p0" + std::to_string(i) + ".dxf");
    if (i == 5) test::write_file(p, "bozuk");
    else test::write_batch_plan(p, {"PRIZ", "LAMBA"});
  }
  test::write_file(root / "not.txt", "x");
}

TEST(BatchExcelFlow, AnalysesTheFolderIntoOneWorkbookInListOrder) {
  TempDir dir;
  make_folder(dir / "cizimler");
  Flow f;
  const fs::path out = dir / "rapor.xlsx";
  f.run(dir / "cizimler", out);

  const auto* folder = f.last("existing_directory");
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->title, QStringLiteral("Toplu analiz: klasör seç"));
  const auto* save = f.last("save_file");
  ASSERT_TRUE(save);
  // The ten include the broken p05, since files are counted before they are read, and leave out
  // not.txt.
  EXPECT_EQ(save->title, QStringLiteral("Toplu Excel kaydet (10 DXF)"));
  // The folder path is escaped because it may hold characters with a meaning in a pattern. The two
  // digit groups differ from run to run, so just their lengths are checked.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1/toplu_metraj_\\d{8}_\\d{6}\\.xlsx$")
                                     .arg(QRegularExpression::escape(QString::fromStdString((dir / "cizimler").string()))))
                  .match(save->text)
                  .hasMatch())
      << save->text.toStdString();
  EXPECT_EQ(save->informative, QStringLiteral("Excel dosyası (*.xlsx)"));

  EXPECT_EQ(f.log->total, 10);
  // The label is set before the drawing is counted: it already says 1/10 while the success count
  // is still 0.
  EXPECT_EQ(f.log->labels.front(), QStringLiteral("DXF analiz ediliyor: p00.dxf  (1/10 · ✓0 ·0)"));
  EXPECT_EQ(f.log->labels.back(), QStringLiteral("Excel raporu yazılıyor…"));
  // A failed drawing moves the bar too: p05 is the sixth step, so the values reach 10 although
  // nine drawings succeed.
  EXPECT_EQ(f.log->values, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_FALSE(f.log->alive) << "the progress display is gone before the closing message";

  ASSERT_EQ(f.statuses.size(), 1u);
  // One unreadable drawing does not stop the run; it turns 10 files into 9 successes and 1 error.
  EXPECT_EQ(f.statuses[0].first,
            QStringLiteral("Toplu Excel yazıldı: %1  (✓9 dosya, ×1 hata)").arg(QString::fromStdString(out.string())));
  EXPECT_EQ(f.statuses[0].second, 15000);
  const auto* done = f.last("information");
  ASSERT_TRUE(done);
  EXPECT_EQ(done->title, QStringLiteral("Toplu analiz tamamlandı"));
  EXPECT_EQ(done->text, QStringLiteral("İşlenen dosya: 10\nBaşarılı: 9\nHatalı:   1\n\nExcel: %1")
                            .arg(QString::fromStdString(out.string())));
  if (test::python_available()) {
    // p05 keeps its row in the file list even though it could not be analysed, and the subfolder's
    // drawings follow those of the root.
    EXPECT_EQ(file_rows(out), "p00.dxf\np01.dxf\np02.dxf\np03.dxf\np04.dxf\np05.dxf\np06.dxf\np07.dxf\np08.dxf\np09.dxf\n");
  }
}

TEST(BatchExcelFlow, CancelWritesTheDrawingsCountedBeforeIt) {
  TempDir dir;
  make_folder(dir / "cizimler");
  {
    Flow f;
    f.log->cancel_at = 3;
    f.run(dir / "cizimler", dir / "uc.xlsx");
    EXPECT_EQ(f.log->values, (std::vector<int>{1, 2, 3}));
    // A cancel after some drawings gives two messages in a fixed order: first the cancel with its
    // count, then the written workbook.
    ASSERT_EQ(f.statuses.size(), 2u);
    EXPECT_EQ(f.statuses[0], std::make_pair(QStringLiteral("Toplu analiz iptal edildi (3 dosya işlenmişti)."), 0));
    EXPECT_TRUE(f.statuses[1].first.startsWith(QStringLiteral("Toplu Excel yazıldı: ")));
    ASSERT_TRUE(f.last("information"));
    EXPECT_TRUE(f.last("information")->text.startsWith(QStringLiteral("İşlenen dosya: 3\n")));
    if (test::python_available()) {
      // Three rows, in the order of the folder's drawings.
      const std::string rows = file_rows(dir / "uc.xlsx");
      ASSERT_EQ(std::count(rows.begin(), rows.end(), '\n'), 3) << rows;
      std::vector<std::string> names;
      // Cuts the text at each newline: for "p00.dxf\np01.dxf\n" it takes two names, then find
      // returns npos and the loop ends. The check below asks for ascending names without fixing
      // which three they are.
      for (std::size_t at = 0, nl; (nl = rows.find('\n', at)) != std::string::npos; at = nl + 1)
        names.push_back(rows.substr(at, nl - at));
      EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << rows;
    }
  }
  {
    Flow f;
    f.log->cancel_at = 0;
    f.run(dir / "cizimler", dir / "hic.xlsx");
    EXPECT_TRUE(f.log->values.empty());
    // With nothing counted there is no partial result to save, so the cancel message stands alone:
    // no closing box and no file.
    ASSERT_EQ(f.statuses.size(), 1u);
    EXPECT_EQ(f.statuses[0], std::make_pair(QStringLiteral("Toplu analiz iptal edildi (0 dosya işlenmişti)."), 0));
    EXPECT_EQ(f.prompts.count("information"), 0u);
    EXPECT_FALSE(fs::exists(dir / "hic.xlsx"));
  }
}

TEST(BatchExcelFlow, StopsWithoutDrawingsOrAnswersAndReportsAWriteFailure) {
  TempDir dir;
  test::write_file(dir / "bos/not.txt", "x");
  {
    Flow f;
    f.run(dir / "bos", dir / "x.xlsx");
    // An empty search ends the run before a target is asked for.
    EXPECT_EQ(f.prompts.count("save_file"), 0u);
    ASSERT_TRUE(f.last("information"));
    EXPECT_EQ(f.last("information")->title, QStringLiteral("Toplu analiz"));
    EXPECT_EQ(f.last("information")->text,
              QStringLiteral("Seçilen klasörde (alt klasörler dahil) hiç DXF dosyası bulunamadı."));
    EXPECT_EQ(f.log->total, -1);
  }
  make_folder(dir / "cizimler");
  {
    Flow f;  // no folder chosen
    // With no answer queued, the scripted dialog acts as if the user had cancelled it.
    f.flow._on_batch_excel_clicked();
    EXPECT_EQ(f.prompts.count("save_file"), 0u);
    f.prompts.folders.push_back(QString::fromStdString((dir / "cizimler").string()));
    f.flow._on_batch_excel_clicked();  // no target chosen
    // The display is created after both answers are in, so giving up at either dialog leaves the
    // total at -1.
    EXPECT_EQ(f.log->total, -1);
    EXPECT_TRUE(f.statuses.empty());
  }
  {
    Flow f;
    // A directory already sitting at the target path makes the write fail, whatever rights the
    // user running the tests has.
    fs::create_directories(dir / "klasor.xlsx");
    f.run(dir / "cizimler", dir / "klasor.xlsx");
    const auto* box = f.last("critical");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->title, QStringLiteral("Toplu Excel hatası"));
    // The technical detail in the middle depends on the system, so the text is checked at its
    // start and its end.
    EXPECT_TRUE(box->text.startsWith(QStringLiteral("Toplu Excel raporu yazılamadı.\n\nTeknik ayrıntı: "))) << box->text.toStdString();
    EXPECT_TRUE(box->text.endsWith(QStringLiteral(
        "\n\nYapılacaklar:\n• Hedef klasöre yazma izniniz olduğundan emin olun\n• Aynı dosya başka bir programda açıksa kapatın")));
    EXPECT_TRUE(f.statuses.empty());
    EXPECT_EQ(f.prompts.count("information"), 0u);
    EXPECT_FALSE(f.log->alive);
  }
}

// A large drawing is read off the window's thread: the event loop keeps turning while it is read,
// not only before and after it.
TEST(BatchExcelFlow, TheWindowStaysLiveWhileADrawingIsRead) {
  TempDir dir;
  QProcess plan;
  plan.start(QString::fromStdString((test::bin_dir() / "make_plan").string()),
             {QStringLiteral("--mb"), QStringLiteral("24"), QString::fromStdString((dir / "cizim/buyuk.dxf").string())});
  fs::create_directories(dir / "cizim");
  ASSERT_TRUE(plan.waitForFinished(120000));
  ASSERT_EQ(plan.exitCode(), 0);
  Flow f;
  int turns_while_reading = 0;
  QTimer every_turn;
  QObject::connect(&every_turn, &QTimer::timeout, [&] {
    // Counts a turn only while the display exists and no value has been reported. With a single
    // drawing that is the time before its result is in; turns before the run or after the first
    // value do not count.
    if (f.log->alive && f.log->values.empty()) ++turns_while_reading;
  });
  // Started before run(), which does not return until the analysis is over. A zero interval fires
  // each time the event loop comes round.
  every_turn.start(0);
  f.run(dir / "cizim", dir / "toplu.xlsx");
  EXPECT_EQ(f.log->values, std::vector<int>{1});
  EXPECT_GE(turns_while_reading, 3);
}

TEST(BatchExcelFlow, TheProgressDialogAndTheWindowAction) {
  QWidget window;
  {
    QtBatchProgress p(&window, 7);
    QProgressDialog* d = p.dialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Toplu DXF Analizi"));
    EXPECT_EQ(d->labelText(), QStringLiteral("DXF dosyaları analiz ediliyor (0/7)…"));
    EXPECT_EQ(d->maximum(), 7);
    EXPECT_EQ(d->value(), 0);
    EXPECT_EQ(d->windowModality(), Qt::WindowModal);
    EXPECT_EQ(d->minimumDuration(), 0);
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(p.was_canceled());
    d->cancel();
    EXPECT_TRUE(p.was_canceled());
  }
  // The dialog has to be deleted with its owner, not just hidden: a hidden one would still be
  // found among the window's children.
  EXPECT_TRUE(window.findChildren<QProgressDialog*>().isEmpty());

  // The real dialog through a whole run, reached from the window's action.
  TempDir dir;
  make_folder(dir / "cizimler");
  auto prompts = std::make_shared<test::ScriptedPrompts>();
  MainWindow win(prompts);
  prompts->folders.push_back(QString::fromStdString((dir / "cizimler").string()));
  prompts->saves.push_back(QString::fromStdString((dir / "toplu.xlsx").string()));
  // trigger() calls the connected slot directly, so the whole batch has finished when it returns
  // and the workbook can be checked at once.
  win.widgets().batch_excel_action->trigger();
  EXPECT_TRUE(fs::exists(dir / "toplu.xlsx"));
  ASSERT_FALSE(prompts->shown.empty());
  EXPECT_EQ(prompts->shown.back().title, QStringLiteral("Toplu analiz tamamlandı"));
  EXPECT_TRUE(win.findChildren<QProgressDialog*>().isEmpty());
  // The running state has to be released at the end of a run, as the window keeps the same flow
  // object.
  EXPECT_FALSE(win.batch_excel().is_running());
}

}  // namespace
}  // namespace velkora::app
