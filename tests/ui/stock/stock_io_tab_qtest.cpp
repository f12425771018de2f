// The "📥 Veri Aktarımı" tab on a stock tab of its own: counts, the export and import flows with
// their dialogs and boxes, the refusals of bad files, and failures that must not end the program.
#include "cad_engine/ui/stock/stock_io_tab.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "cad_engine/ui/background_job.h"

#include "app/scripted_prompts.h"
#include "stock_fixture.h"

namespace {

using namespace velkora;
using test::card;
using test::ScriptedPrompts;
using Format = ui::DepoIOTab::Format;
namespace fs = std::filesystem;

// The labels hold rich text, so the test parses the HTML and compares only the words a user sees.
// Colours and tags are lost here; a test that cares about them must look at the label's raw text.
QString plain(const QLabel* l) {
  QTextDocument d;
  d.setHtml(l->text());
  return d.toPlainText();
}

// One stock tab and one transfer tab on it, sharing a single prompt script. Members are destroyed
// in reverse order, so `tab` goes before `fixture`, which owns the stock tab that `tab` was built
// on. Keep `tab` declared last.
class IoTab : public ::testing::Test {
 protected:
  test::DepoFixture fixture;
  test::TempDir files;
  std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
  ui::DepoTab* depo = nullptr;
  std::unique_ptr<ui::DepoIOTab> tab;

  // Call this once per test. The fixture deletes its previous stock tab before it builds the next,
  // while the old transfer tab would live on until the assignment to `tab` below.
  void make(const std::vector<stock::Record>& items, const std::vector<stock::Record>& moves = {}) {
    depo = &fixture.make(items, moves);
    depo->set_prompts(prompts);
    tab = std::make_unique<ui::DepoIOTab>(depo);
    // Both tabs report to the same script, so boxes from either one land in `shown` in the order
    // they opened.
    tab->set_prompts(prompts);
  }
  QString path(const std::string& name) const { return QString::fromStdString((files / name).string()); }
  // Codes in list order, so comparing with a vector checks the position of the cards as well as
  // their presence.
  std::vector<std::string> codes() const {
    std::vector<std::string> out;
    for (const auto& c : depo->store()._stock_items) out.push_back(stock::field_text(c, "code"));
    return out;
  }
  // Needs at least one recorded dialog: `back()` on an empty list is undefined. After
  // `shown.clear()`, click something that opens a dialog first.
  const ScriptedPrompts::Shown& last() const { return prompts->shown.back(); }
};

// 12345 cards are enough to show the thousands separator, as in "12,345". The single movement is
// an empty object, which still counts as 1, so the line goes by the length of the list and not by
// the content of its records.
TEST_F(IoTab, CountsFollowTheStock) {
  std::vector<stock::Record> items;
  for (int i = 0; i < 12345; ++i) items.push_back(card("I" + std::to_string(i), "C" + std::to_string(i), "Ad", 1, 0));
  make(items, {stock::Record::object()});
  EXPECT_EQ(tab->objectName(), "depoIOTabRoot");
  EXPECT_EQ(plain(tab->counts_label()), "Şu anda depoda 12,345 ürün ve 1 hareket kaydı var.");
  // `plain()` drops the markup, so the colour around each number is checked on the raw text.
  EXPECT_TRUE(tab->counts_label()->text().contains("color:#22c55e;\">12,345</b>"));
  EXPECT_TRUE(tab->counts_label()->text().contains("color:#a78bfa;\">1</b>"));

  const QStringList labels = {"Yalnızca yenileri ekle (eşleşeni atla)", "Eşleşeni güncelle, yenileri ekle",
                              "Tümünü değiştir (eski deponun ÜZERİNE yaz)"};
  ASSERT_EQ(tab->strategy_combo()->count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(tab->strategy_combo()->itemText(i), labels[i]);
  // The first entry is the default. Later tests choose by index: 0 skips matching cards, 1 updates
  // them, 2 replaces the whole stock.
  EXPECT_EQ(tab->strategy_combo()->currentData().toString(), "merge_skip");
  EXPECT_EQ(tab->export_button(Format::json)->text(), "🗂  JSON olarak dışa aktar");
  EXPECT_TRUE(tab->log_view()->toPlainText().isEmpty());

  // Any save of the stock lists refreshes the line.
  depo->store()._stock_items.resize(2);
  // No events are processed between the save and the check, so the label has to be updated within
  // the save call itself, not by a queued refresh.
  depo->store()._stock_save();
  EXPECT_EQ(plain(tab->counts_label()), "Şu anda depoda 2 ürün ve 1 hareket kaydı var.");
}

// Each format goes through three clicks: one cancelled, one that writes, and one whose target
// cannot be written. Only the second may add a line to the log.
TEST_F(IoTab, ExportsWriteTheChosenFileAndSaySo) {
  make({card("I1", "K1", "Kablo", 5, 1, 2.5), card("I2", "K2", "Priz", 0, 0)});
  const struct {
    Format format;
    const char* title;
    const char* proposed;
    const char* filter;
    const char* name;
    // Excel files are zip containers and start with "PK"; the CSV starts with the UTF-8 byte order
    // mark, then its header; the JSON is indented by two spaces. The length of this string decides
    // how much of the file is compared.
    std::string start;  // the file's first bytes
  } cases[] = {
      {Format::excel, "Excel olarak dışa aktar", "depo_export.xlsx", "Excel (*.xlsx)", "Excel", "PK"},
      {Format::csv, "CSV olarak dışa aktar", "depo_export.csv", "CSV (*.csv)", "CSV", "\xEF\xBB\xBFID,Kod"},
      {Format::json, "JSON olarak dışa aktar", "depo_export.json", "JSON (*.json)", "JSON", "[\n  {\n    \"id\": \"I1\""},
  };
  for (const auto& c : cases) {
    prompts->shown.clear();
    tab->export_button(c.format)->click();  // cancelled
    // With no path queued in `saves` the dialog counts as cancelled. The save dialog is then the
    // one thing shown: no result box and no error follow.
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(last().kind, "save_file");
    EXPECT_EQ(last().title, c.title);
    EXPECT_EQ(last().text, c.proposed);  // a bare name: the dialog opens in the working folder
    EXPECT_EQ(last().informative, c.filter);

    const QString out = path(std::string("out_") + c.name);  // kept as chosen, no extension added
    prompts->saves.push_back(out);
    tab->export_button(c.format)->click();
    EXPECT_EQ(test::read_file(out.toStdString()).substr(0, c.start.size()), c.start) << c.name;
    EXPECT_EQ(last().kind, "information");
    EXPECT_EQ(last().title, QString(c.name) + " hazır");
    EXPECT_EQ(last().text, "2 ürün başarıyla dışa aktarıldı.");
    EXPECT_TRUE(tab->log_view()->toPlainText().endsWith(QString("✓ %1: 2 ürün → %2").arg(c.name, out)));

    // A target that cannot be written: a box, no log line.
    const int lines = tab->log_view()->blockCount();
    // A plain file stands where the path needs a folder, so opening "file/inside.out" fails
    // whatever rights the user running the test has.
    test::write_file(files / "file", "x");
    prompts->saves.push_back(path("file/inside.out"));
    tab->export_button(c.format)->click();
    EXPECT_EQ(last().kind, "critical");
    EXPECT_EQ(last().title, QString(c.name) + " hatası");
    EXPECT_TRUE(last().text.startsWith("Dosya yazılamadı:\n")) << last().text.toStdString();
    // The number of lines is compared with the count taken before the click, since the log already
    // holds the success lines of this format and of the ones before it.
    EXPECT_EQ(tab->log_view()->blockCount(), lines);
  }
}

// The same file is imported four times on one stock, so each step starts from what the last one
// left. Its rows are a match for KBL-01 in lower case, a new card P-1, and a row of empty fields
// that counts as an error every time.
TEST_F(IoTab, ImportsApplyTheChosenStrategy) {
  make({card("I1", "KBL-01", "Kablo", 5, 1)}, {stock::Record::object()});
  // The table's first filling is queued, so it has to run before the import. The row count checked
  // further down then shows that the import refreshes a table already filled.
  test::DepoFixture::show_and_fill(*depo);
  test::write_file(files / "in.csv", "Kod;Ad;Miktar\nkbl-01;Kablo yeni;7\nP-1;Priz;2,5\n;;\n");

  prompts->files.push_back(path("in.csv"));
  tab->import_button(Format::csv)->click();
  EXPECT_EQ(prompts->shown[0].kind, "open_file");
  EXPECT_EQ(prompts->shown[0].title, "İçe aktar — CSV");
  EXPECT_EQ(prompts->shown[0].text, "");  // no start folder
  EXPECT_EQ(prompts->shown[0].informative, "CSV (*.csv *.txt)");
  // Row by row: "kbl-01" matches "KBL-01" without regard to case and is skipped, "P-1" is added,
  // and the empty row is the one error.
  const QString skip_msg = "✓ CSV (in.csv): eklendi 1, güncellendi 0, atlandı 1, hata 1";
  EXPECT_EQ(last().title, "İçe aktarma tamam");
  EXPECT_EQ(last().text, skip_msg);
  // The matched card keeps its own spelling of the code and its place; the new card goes to the
  // end.
  EXPECT_EQ(codes(), (std::vector<std::string>{"KBL-01", "P-1"}));
  EXPECT_EQ(depo->widgets().stock_table->rowCount(), 2);  // the view follows

  tab->strategy_combo()->setCurrentIndex(1);
  prompts->files.push_back(path("in.csv"));
  tab->import_button(Format::csv)->click();
  // P-1 came in with the first import, so now both readable rows match: 0 added, 2 updated.
  EXPECT_EQ(last().text, "✓ CSV (in.csv): eklendi 0, güncellendi 2, atlandı 0, hata 1");
  EXPECT_EQ(stock::field_text(depo->store()._stock_items[0], "name"), "Kablo yeni");

  // replace_all asks first; only Yes replaces, and the old stock is kept in a file.
  tab->strategy_combo()->setCurrentIndex(2);
  prompts->files.push_back(path("in.csv"));
  // No answer is queued, so the question is refused and must be the last thing shown. Its "3
  // satır" counts every data row of the file, the faulty one included, although only 2 cards can
  // come of it.
  tab->import_button(Format::csv)->click();
  EXPECT_EQ(last().kind, "question");
  EXPECT_EQ(last().title, "Üzerine yazma");
  EXPECT_EQ(last().text, "Mevcut depo TAMAMEN silinip yerine 3 satır yazılacak.\nHareket geçmişi de sıfırlanır.\n\n"
                         "Devam edilsin mi?");
  EXPECT_EQ(depo->store()._stock_movements.size(), 1u);
  prompts->files.push_back(path("in.csv"));
  prompts->answers.push_back(true);
  tab->import_button(Format::csv)->click();
  // The old cards are gone before the rows are counted, so both readable rows are additions, not
  // updates.
  EXPECT_EQ(last().text, "✓ CSV (in.csv): eklendi 2, güncellendi 0, atlandı 0, hata 1");
  EXPECT_TRUE(depo->store()._stock_movements.empty());
  const QStringList log = tab->log_view()->toPlainText().split('\n');
  // Four lines for four imports: skip, update, then backup and result of the confirmed
  // replacement. The refused one leaves no line, and the backup is logged before the result.
  ASSERT_EQ(log.size(), 4);
  EXPECT_EQ(log[0], skip_msg);
  EXPECT_TRUE(log[2].startsWith("↺ Önceki depo yedeklendi → ")) << log[2].toStdString();
  // The backup's path is what follows the arrow in the log line, and the file must really exist
  // there.
  EXPECT_TRUE(fs::exists(log[2].section(" → ", 1).toStdString()));
}

// Every refusal must come before the stock is touched. The files run in sequence on one tab, so
// the checks after the loop cover all of them together.
TEST_F(IoTab, BadFilesAreRefusedWithTheirMessages) {
  make({card("I1", "K1", "Kablo", 5, 1)});
  // The bad byte sits at offset 10: "Kod;Ad" and its line break take 0 to 6, "K2;" takes 7 to 9.
  // The literal is split after \xC7 because the "a" would otherwise be read as another hex digit.
  test::write_file(files / "cp1254.csv", "Kod;Ad\nK2;\xC7" "a\xF0\n");
  // A byte order mark makes a JSON file unreadable here, even though the list behind it is well
  // formed.
  test::write_file(files / "bom.json", "\xEF\xBB\xBF[{\"Kod\": \"K2\"}]");
  test::write_file(files / "object.json", "{\"urunler\": []}");
  // An object with an "items" key that holds no list gets another message than an object without
  // that key.
  test::write_file(files / "items.json", "{\"items\": 5}");
  // A file with a header and no rows is not an error: the user gets an information box.
  test::write_file(files / "header.csv", "Kod;Ad;Miktar\n");
  test::write_file(files / "broken.xlsx", "PK not really");
  const struct {
    Format format;
    const char* file;
    const char* kind;
    const char* title;
    const char* starts;
    const char* ends;
  } cases[] = {
      {Format::csv, "cp1254.csv", "critical", "CSV hatası", "Dosya UTF-8 değil:\nkonum 10 (0xC7",
       "\n\nExcel'de 'UTF-8 olarak kaydet' seçeneğini kullanın."},
      {Format::csv, "missing.csv", "critical", "CSV hatası", "Dosya okunamadı:\n", ""},
      {Format::json, "bom.json", "critical", "JSON hatası", "Dosya okunamadı veya geçersiz:\n", ""},
      {Format::json, "object.json", "warning", "JSON formatı", "İçerik, her ürünün bir nesne olduğu bir liste", ""},
      {Format::json, "items.json", "warning", "JSON formatı", "Nesnelerden oluşan bir liste bekleniyordu.", ""},
      {Format::csv, "header.csv", "information", "İçe aktar", "Kaynak dosyada uygun satır bulunamadı.", ""},
      {Format::excel, "broken.xlsx", "critical", "Excel hatası", "Dosya okunamadı:\n", ""},
  };
  for (const auto& c : cases) {
    prompts->files.push_back(path(c.file));
    tab->import_button(c.format)->click();
    EXPECT_EQ(last().kind, c.kind) << c.file;
    EXPECT_EQ(last().title, c.title) << c.file;
    EXPECT_TRUE(last().text.startsWith(c.starts)) << last().text.toStdString();
    EXPECT_TRUE(last().text.endsWith(c.ends)) << last().text.toStdString();
  }
  EXPECT_EQ(codes(), std::vector<std::string>{"K1"});
  EXPECT_TRUE(tab->log_view()->toPlainText().isEmpty());
}

// The stock's own card keeps 869000. N1 and N2 both bring it again and lose it, N3 keeps 123, so 2
// barcodes are cleared. The rows themselves are still added and none counts as an error.
TEST_F(IoTab, RepeatedBarcodesAreClearedAndCounted) {
  make({card("I1", "K1", "Kablo", 5, 1, 0.0, "869000")});
  test::write_file(files / "in.csv", "Kod;Ad;Barkod\nN1;Yeni 1;869000\nN2;Yeni 2;869000\nN3;Yeni 3;123\n");
  prompts->files.push_back(path("in.csv"));
  tab->import_button(Format::csv)->click();
  EXPECT_EQ(last().title, "İçe aktarma tamam");
  EXPECT_EQ(last().text, "✓ CSV (in.csv): eklendi 3, güncellendi 0, atlandı 0, hata 0, "
                         "başka kartta olduğu için silinen barkod 2");
  std::vector<std::string> barcodes;
  for (const auto& c : depo->store()._stock_items) barcodes.push_back(stock::field_text(c, "barcode"));
  EXPECT_EQ(barcodes, (std::vector<std::string>{"869000", "", "", "123"}));
}

TEST_F(IoTab, AnImportThatCannotBeSavedSaysSoAndChangesNothing) {
  // The stock's settings file cannot be written: its folder's parent is a plain file.
  test::write_file(files / "blocker", "x");
  // The shared fixture writes its settings file, so this test builds its own stock tab on a path
  // that cannot be created. `io` is declared after `blocked` and is therefore destroyed first.
  auto settings = std::make_unique<QSettings>(path("blocker/Marlune.ini"), QSettings::IniFormat);
  settings->setIniCodec("UTF-8");
  ui::DepoTab blocked(nullptr, std::move(settings));
  blocked.set_prompts(prompts);
  const std::vector<stock::Record> before = {card("I1", "K1", "Kablo", 5, 1)};
  // The card is put straight into the store's list, as there is no settings file to load it from.
  blocked.store()._stock_items = before;
  ui::DepoIOTab io(&blocked);
  io.set_prompts(prompts);
  test::write_file(files / "in.csv", "Kod;Ad;Miktar\nk1;Kablo yeni;7\nP-1;Priz;2\n");
  // Each strategy changes the list in its own way before the save fails: 0 adds P-1, 1 also
  // changes K1, 2 drops the old cards. All three have to end with the list as it was.
  for (int strategy : {0, 1, 2}) {
    io.strategy_combo()->setCurrentIndex(strategy);
    prompts->shown.clear();
    prompts->files.push_back(path("in.csv"));
    // The yes is for replace_all, which asks before it writes; without it that round would stop at
    // the question and never reach the save.
    prompts->answers.push_back(true);
    io.import_button(Format::csv)->click();
    bool told = false;
    // All boxes are searched, not just the last, so the test does not depend on what else is shown
    // around the failure. The success box must not be among them.
    for (const auto& box : prompts->shown) {
      EXPECT_NE(box.title, "İçe aktarma tamam") << strategy;
      if (box.title != "İçe aktarma kaydedilemedi") continue;
      told = true;
      EXPECT_EQ(box.kind, "critical");
      EXPECT_TRUE(box.text.startsWith("✗ CSV (in.csv): kartlar diske yazılamadı; içe aktarma geri alındı, depo "
                                      "değişmedi.")) << box.text.toStdString();
    }
    EXPECT_TRUE(told) << strategy;
    // Whole records are compared, so a changed name or quantity on K1 would be noticed, not only a
    // missing card.
    EXPECT_EQ(blocked.store()._stock_items, before) << strategy;
    EXPECT_TRUE(io.log_view()->toPlainText().endsWith("depo değişmedi.")) << strategy;
  }
}

// Clicks the cancel button of the job box as soon as one shows, from inside the job's wait.
class CancelClicker {
 public:
  // Looks every 20 ms, because the box appears only once the job is under way. The timer needs a
  // running event loop, which the job's wait provides. The label is read before the click, since
  // the click may close the box, and the timer stops after the first hit.
  CancelClicker() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QProgressDialog*>(w);
        if (!box || !box->isVisible()) continue;
        auto* cancel = box->findChild<QPushButton*>();
        if (!cancel || !cancel->isVisible()) continue;
        label = box->labelText();
        QTest::mouseClick(cancel, Qt::LeftButton);
        ++clicks;
        timer_.stop();
      }
    });
    timer_.start(20);
  }
  QString label;
  int clicks = 0;

 private:
  QTimer timer_;
};

// Each case holds the job at one stage, cancels it there through the real button, and checks that
// stock and target file are unchanged. The cases share one tab, so a leak from one would show up
// in the next.
TEST_F(IoTab, ACancelClickedWhileAJobRunsLeavesTheStockAndTheFileAsTheyWere) {
  make({card("I1", "K1", "Kablo", 5, 1), card("I2", "K2", "Priz", 1, 0)});
  tab->show();
  test::write_file(files / "in.csv", "Kod;Ad;Miktar\nk1;Kablo yeni;7\nP-9;Yeni;2\n");
  test::write_file(files / "out.csv", "old");
  tab->strategy_combo()->setCurrentIndex(1);  // merge_update: the import would change a card
  const std::vector<stock::Record> before = depo->store()._stock_items;
  const struct {
    const char* hold;  // the job held at its first progress report until it is cancelled
    bool export_job;
    const char* log;
  } cases[] = {
      {"CSV dosyası okunuyor…", false, "✗ CSV (in.csv): içe aktarma iptal edildi; depo değişmedi."},
      {"Kartlar işleniyor…", false, "✗ CSV (in.csv): içe aktarma iptal edildi; depo değişmedi."},
      {"CSV dosyası yazılıyor…", true, "✗ CSV: dışa aktarma iptal edildi; dosya yazılmadı."},
  };
  for (const auto& c : cases) {
    // The probe sees each progress report and lets other stages pass. At the wanted one it blocks
    // until the cancel arrives. The click comes from the event loop, so the job must report from
    // another thread. After 30 seconds it gives up, so a lost click ends in failed checks and not
    // in a hang.
    ui::set_job_progress_probe([&c](ui::JobFeedback& fb) {
      if (fb.label() != QString::fromUtf8(c.hold)) return;
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!fb.cancelled() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    CancelClicker clicker;
    prompts->shown.clear();
    if (c.export_job) {
      prompts->saves.push_back(path("out.csv"));
      tab->export_button(Format::csv)->click();
    } else {
      prompts->files.push_back(path("in.csv"));
      tab->import_button(Format::csv)->click();
    }
    // The probe is set for the whole program, not for this tab. Left in place it would act on
    // later jobs as well.
    ui::set_job_progress_probe({});
    EXPECT_EQ(clicker.clicks, 1) << c.hold;
    // Shows that the cancel hit the intended stage and not an earlier or later one.
    EXPECT_EQ(clicker.label, c.hold);
    EXPECT_EQ(depo->store()._stock_items, before) << c.hold;
    // The old content must survive a cancelled export, so the target may not be emptied when the
    // writing starts.
    EXPECT_EQ(test::read_file(files / "out.csv"), "old") << c.hold;
    EXPECT_TRUE(tab->log_view()->toPlainText().endsWith(c.log)) << tab->log_view()->toPlainText().toStdString();
    // A cancel is reported in the log alone: the file dialog is the only thing the user was shown.
    for (const auto& box : prompts->shown) EXPECT_EQ(box.kind, c.export_job ? "save_file" : "open_file") << c.hold;
  }
  // Without a cancel the same import goes through.
  prompts->files.push_back(path("in.csv"));
  // Proves that the file itself was fit to import: k1 updates K1, P-9 is added, and K2, which the
  // file does not mention, is left out of the counts.
  tab->import_button(Format::csv)->click();
  EXPECT_EQ(last().text, "✓ CSV (in.csv): eklendi 1, güncellendi 1, atlandı 0, hata 0");
}

// A failure the tab does not explain leaves the button's action, not the program.
class ThrowingPrompts : public ScriptedPrompts {
 public:
  // Only the open dialog throws; the rest is inherited. The exception starts inside the import
  // button's click handler.
  QString open_file(QWidget*, const QString&, const QString&, const QString&) override {
    throw std::logic_error("dialog failed");
  }
};

TEST_F(IoTab, AnEscapingFailureEndsOnlyTheAction) {
  make({card("I1", "K1", "Kablo", 5, 1)});
  tab->set_prompts(std::make_shared<ThrowingPrompts>());
  testing::internal::CaptureStderr();
  // Qt does not support exceptions passing through its signal delivery, so the action has to catch
  // this one itself and write the action's name, the exception's type and its message to stderr.
  EXPECT_NO_THROW(tab->import_button(Format::json)->click());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("[error] import_json: std::logic_error: dialog failed"),
            std::string::npos);
  tab->set_prompts(prompts);
  prompts->saves.push_back(path("after.json"));
  // The same tab then exports normally, which shows that the failed action left it usable.
  tab->export_button(Format::json)->click();
  EXPECT_TRUE(fs::exists(files / "after.json"));
}

}  // namespace
