// The stock tab's report buttons and the clearing of its movement list, with scripted dialogs.
#include <QPushButton>
#include <QTest>
#include <QRegularExpression>
#include <QTableWidget>

#include <deque>
#include <gtest/gtest.h>

#include "cad_engine/ui/prompts.h"
#include "stock_fixture.h"

namespace {

using namespace velkora;
using test::card;
using test::DepoFixture;
using test::TempDir;

// One recorded call: which kind of box it was, with its title and text.
struct Box {
  std::string kind, title, text;
};

// Answers every dialog at once and records the message boxes and questions, so no modal loop can
// stall a test. The file, text and colour dialogs return a cancelled result and leave no record.
class ScriptedPrompts final : public ui::Prompts {
 public:
  std::vector<Box> boxes;
  std::deque<bool> answers;  // for question(); none left: the rejecting answer

  void information(QWidget*, const QString& t, const QString& s) override { add("information", t, s); }
  void warning(QWidget*, const QString& t, const QString& s) override { add("warning", t, s); }
  void critical(QWidget*, const QString& t, const QString& s) override { add("critical", t, s); }
  // The four texts of a question are joined with "|", so one comparison checks the message, the
  // additional text and both button labels, in that order.
  bool question(QWidget*, const QString& t, const QString& rich, const QString& info, const QString& yes,
                const QString& no) override {
    add("question", t, rich + "|" + info + "|" + yes + "|" + no);
    // With the queue empty the question is refused, so a test that forgets to queue an answer
    // cannot clear anything by accident.
    if (answers.empty()) return false;
    const bool a = answers.front();
    answers.pop_front();
    return a;
  }
  QString open_file(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  // The report buttons do not get their path from here: the fixture gives the tab a save dialog
  // function of its own.
  QString save_file(QWidget*, const QString&, const QString&, const QString&, const QString&) override {
    return {};
  }
  QString existing_directory(QWidget*, const QString&, const QString&) override { return {}; }
  std::optional<QString> get_text(QWidget*, const QString&, const QString&, const QString&) override {
    return std::nullopt;
  }
  QColor get_color(QWidget*, const QString&, const QColor&) override { return {}; }
  int exec_dialog(QDialog&) override { return 0; }

 private:
  void add(const char* k, const QString& t, const QString& s) { boxes.push_back({k, t.toStdString(), s.toStdString()}); }
};

// Only code, type and quantity vary. The item_id "1" is the id of the card that several tests put
// into the stock.
stock::Record movement(const std::string& code, const std::string& type, double qty) {
  stock::Record m = stock::Record::object();
  m["date"] = "21.12.2026 10:00";
  m["item_id"] = "1";
  m["item_code"] = code;
  m["type"] = type;
  m["qty"] = qty;
  m["unit_price"] = 2.0;
  m["ref"] = "DXF: plan.dxf";
  return m;
}

// Joins a stock tab to scripted boxes and a scripted save dialog. A test sets `answer_` and
// `prompts_->answers`, clicks a button, then reads `dialogs_` and `prompts_->boxes`. Both lists
// keep growing, so clear them between steps that count entries.
class DepoReports : public ::testing::Test {
 protected:
  ui::DepoTab& make(const std::vector<stock::Record>& items, const std::vector<stock::Record>& movements) {
    ui::DepoTab& tab = fixture_.make(items, movements);
    tab.set_prompts(prompts_);
    // The function reads `answer_` when the dialog is asked for, not when it is installed, so a
    // test may change the path between clicks. An empty `answer_` means the user cancelled.
    tab.set_save_dialog([this](QWidget*, const QString& title, const QString& start, const QString& filter) {
      dialogs_.push_back({title.toStdString(), start.toStdString(), filter.toStdString()});
      return answer_;
    });
    return tab;
  }
  // Gives the movement list as the settings hold it, in JSON text, apart from the list in memory.
  // Comparing the two tells whether a change was saved; an empty list reads "[]".
  std::string stored_movements(ui::DepoTab& tab) {
    tab.store().settings().sync();
    return tab.store().settings().value("stock/movements_v1").toString().toStdString();
  }

  DepoFixture fixture_;
  TempDir out_;
  std::shared_ptr<ScriptedPrompts> prompts_ = std::make_shared<ScriptedPrompts>();
  struct Dialog { std::string title, start, filter; };
  std::vector<Dialog> dialogs_;
  QString answer_;
};

// The check for data comes before the save dialog: five clicks give five boxes and no dialog. The
// boxes are read by index below, so the order of the clicks matters.
TEST_F(DepoReports, EmptyStockWritesNothing) {
  ui::DepoTab& tab = make({}, {});
  tab.widgets().btn_export_json->click();
  tab.widgets().btn_export_excel->click();
  tab.widgets().btn_export_pdf->click();
  tab.widgets().btn_mov_pdf->click();
  tab.widgets().btn_mov_clear->click();
  EXPECT_TRUE(dialogs_.empty());
  ASSERT_EQ(prompts_->boxes.size(), 5u);
  const char* titles[] = {"JSON rapor", "Excel rapor", "PDF rapor"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(prompts_->boxes[i].title, titles[i]);
    EXPECT_EQ(prompts_->boxes[i].text, "Depo boş; rapor üretilecek veri yok.");
  }
  EXPECT_EQ(prompts_->boxes[3].text, "Kayıtlı hareket yok — boş PDF üretilmez.");
  EXPECT_EQ(prompts_->boxes[4].title, "Hareket sıfırla");
  EXPECT_EQ(prompts_->boxes[4].text, "Hareket geçmişi zaten boş.");
}

// The cases cover the rule for extensions. "rapor" gets ".json"; "BUYUK.JSON" and "stok.Pdf" stay
// as typed, since case is ignored; "kitap.xls" becomes "kitap.xls.xlsx", because another extension
// is kept and the right one is added after it.
TEST_F(DepoReports, EachFormatAsksForAFileAndWritesIt) {
  ui::DepoTab& tab = make({card("1", "A-1", "Kablo", 1, 3, 2.0)}, {});
  const struct {
    QPushButton* button;
    const char* chosen;
    const char* written;
    const char* dialog;
    const char* filter;
    const char* ext;
    const char* done;
  } cases[] = {
      {tab.widgets().btn_export_json, "rapor", "rapor.json", "JSON rapor kaydet", "JSON (*.json)", "json",
       "JSON rapor oluşturuldu:\n"},
      {tab.widgets().btn_export_json, "BUYUK.JSON", "BUYUK.JSON", "JSON rapor kaydet", "JSON (*.json)", "json",
       "JSON rapor oluşturuldu:\n"},
      {tab.widgets().btn_export_excel, "kitap.xls", "kitap.xls.xlsx", "Excel rapor kaydet", "Excel (*.xlsx)", "xlsx",
       "Excel rapor oluşturuldu:\n"},
      {tab.widgets().btn_export_pdf, "stok.Pdf", "stok.Pdf", "PDF rapor kaydet", "PDF (*.pdf)", "pdf",
       "PDF rapor oluşturuldu:\n"},
  };
  for (const auto& c : cases) {
    dialogs_.clear();
    prompts_->boxes.clear();
    answer_ = QString::fromStdString((out_ / c.chosen).string());
    c.button->click();
    ASSERT_EQ(dialogs_.size(), 1u) << c.chosen;
    EXPECT_EQ(dialogs_[0].title, c.dialog);
    EXPECT_EQ(dialogs_[0].filter, c.filter);
    // The proposed name is checked by its shape: eight digits, an underscore, four digits and the
    // format's extension. The digits themselves are not compared.
    const QRegularExpression start(QStringLiteral("/stok_raporu_\\d{8}_\\d{4}\\.") + c.ext + "$");
    EXPECT_TRUE(start.match(QString::fromStdString(dialogs_[0].start)).hasMatch()) << dialogs_[0].start;
    const auto written = out_ / c.written;
    EXPECT_TRUE(std::filesystem::is_regular_file(written)) << c.written;
    ASSERT_EQ(prompts_->boxes.size(), 1u);
    EXPECT_EQ(prompts_->boxes[0].kind, "information");
    // The box must name the file really written, with any added extension, not the name as it was
    // typed.
    EXPECT_EQ(prompts_->boxes[0].text, std::string(c.done) + written.string());
  }
  // The first 33 bytes end inside the name of the second key, so the check covers the indentation
  // and the leading title but no value that follows it.
  EXPECT_EQ(test::read_file(out_ / "rapor.json").substr(0, 33), "{\n  \"title\": \"Stok Raporu\",\n  \"cr");

  // Cancelling the dialog ends quietly.
  dialogs_.clear();
  prompts_->boxes.clear();
  answer_.clear();
  tab.widgets().btn_export_json->click();
  // The dialog did open, so the quiet end comes from the cancel and not from a button that did
  // nothing.
  EXPECT_EQ(dialogs_.size(), 1u);
  EXPECT_TRUE(prompts_->boxes.empty());
}

// All four writers get a path that runs through a plain file and so cannot be created. Each must
// show exactly one error box and leave nothing behind.
TEST_F(DepoReports, WriteFailuresAreShownAndLeaveNoFile) {
  ui::DepoTab& tab = make({card("1", "A-1", "Kablo", 1, 3, 2.0)}, {movement("A-1", "Giriş", 1)});
  test::write_file(out_ / "dosya", "bir dosya, klasör değil");
  const struct { QPushButton* button; const char* title; const char* text; } cases[] = {
      {tab.widgets().btn_export_json, "JSON hata", "JSON dosyası yazılamadı:\n"},
      {tab.widgets().btn_export_excel, "Excel hata", "Excel üretilemedi:\n"},
      {tab.widgets().btn_export_pdf, "PDF hata", "PDF üretilemedi:\n"},
      {tab.widgets().btn_mov_pdf, "PDF hata", "PDF üretilemedi:\n"},
  };
  answer_ = QString::fromStdString((out_ / "dosya" / "rapor").string());
  for (const auto& c : cases) {
    prompts_->boxes.clear();
    c.button->click();
    ASSERT_EQ(prompts_->boxes.size(), 1u) << c.title;
    EXPECT_EQ(prompts_->boxes[0].kind, "critical");
    EXPECT_EQ(prompts_->boxes[0].title, c.title);
    // `rfind` from position 0 matches only at the start of the text, so this is a prefix test.
    EXPECT_EQ(prompts_->boxes[0].text.rfind(c.text, 0), 0u) << prompts_->boxes[0].text;
    EXPECT_GT(prompts_->boxes[0].text.size(), std::string(c.text).size());  // the cause is named
  }
  // Only "dosya" may be left in the folder; a partial or temporary file from any of the writers
  // would raise the count.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(out_.path())) ++entries, (void)e;
  EXPECT_EQ(entries, 1);
  // A movement PDF that failed must not lead on to clearing: the single error box and the
  // remaining record show that no offer was made.
  EXPECT_EQ(tab.store()._stock_movements.size(), 1u);
}

// Refuses first, then agrees on the same tab. The refusal must leave the list alone and send no
// signal, so the one signal counted at the end belongs to the clearing.
TEST_F(DepoReports, ClearingAsksAndClearsOnlyOnYes) {
  ui::DepoTab& tab = make({card("1", "A-1", "Kablo", 7, 3, 2.0)},
                          {movement("A-1", "Giriş", 1), movement("A-1", "Çıkış", 2)});
  int changed = 0;
  QObject::connect(&tab, &ui::DepoTab::stock_changed, [&] { ++changed; });

  prompts_->answers = {false};
  tab.widgets().btn_mov_clear->click();
  ASSERT_EQ(prompts_->boxes.size(), 1u);
  EXPECT_EQ(prompts_->boxes[0].kind, "question");
  EXPECT_EQ(prompts_->boxes[0].title, "Hareketleri sıfırla");
  EXPECT_EQ(prompts_->boxes[0].text,
            "2 hareket kaydı kalıcı olarak silinecek.<br>Bu işlem geri alınamaz.|"
            "PDF/Excel ile yedek aldın mı?<br>Stok miktarları etkilenmez; sadece geçmiş kayıtları silinir.|"
            "Evet, sıfırla|Vazgeç");
  EXPECT_EQ(tab.store()._stock_movements.size(), 2u);
  EXPECT_EQ(changed, 0);

  prompts_->boxes.clear();
  prompts_->answers = {true};
  tab.widgets().btn_mov_clear->click();
  // After a yes the question is followed by the result box, whose number is the count of records
  // before the clearing.
  ASSERT_EQ(prompts_->boxes.size(), 2u);
  EXPECT_EQ(prompts_->boxes[1].kind, "information");
  EXPECT_EQ(prompts_->boxes[1].title, "Hareket sıfırla");
  EXPECT_EQ(prompts_->boxes[1].text, "2 hareket kaydı silindi.");
  EXPECT_TRUE(tab.store()._stock_movements.empty());
  // The clearing has to reach the settings too, or the movements would be back the next time the
  // list is loaded.
  EXPECT_EQ(stored_movements(tab), "[]");
  EXPECT_EQ(tab.store()._stock_items.at(0)["qty"], 7);  // cards untouched
  EXPECT_EQ(changed, 1);
}

// Uses real message boxes, because default button and key handling exist only there.
// `_movements_clear()` blocks until its box closes, so each handler has to be armed before the
// call.
TEST_F(DepoReports, ClearingBoxWarnsAndEnterOrEscapeKeepTheList) {
  ui::DepoTab& tab = make({}, {movement("A-1", "Giriş", 1), movement("A-1", "Çıkış", 2)});
  tab.set_prompts(std::make_shared<ui::QtPrompts>());
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString default_button, destructive;
    // The handler writes to locals of this loop pass by reference. That works because the box
    // opens and closes inside the call below, while they still exist.
    test::on_next_box([&](QMessageBox& box) {
      icon = box.icon();
      default_button = box.defaultButton() ? box.defaultButton()->text() : QString();
      destructive = test::button_in_role(box, QMessageBox::DestructiveRole);
      // The key comes last because it closes the box. Return presses the default button and Escape
      // rejects; both must count as "Vazgeç".
      QTest::keyClick(&box, key);
    });
    tab._movements_clear();
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(default_button, "Vazgeç");
    EXPECT_EQ(destructive, "Evet, sıfırla");
    EXPECT_EQ(tab.store()._stock_movements.size(), 2u) << "a key alone clears nothing";
  }
  // Only the destructive button itself clears.
  test::on_next_box([](QMessageBox& box) {
    for (QAbstractButton* b : box.buttons())
      if (box.buttonRole(b) == QMessageBox::DestructiveRole) b->click();
    // A confirmed clearing shows a second box with the result, still within the same
    // `_movements_clear()` call. Its handler is armed from inside the first one, as the test gets
    // no control back between the two.
    test::on_next_box([](QMessageBox& done) { done.accept(); });
  });
  tab._movements_clear();
  EXPECT_TRUE(tab.store()._stock_movements.empty());
}

// The offer made after the PDF is itself the confirmation. The test declines it once and accepts
// it once, with the same target path both times.
TEST_F(DepoReports, MovementPdfOffersToClearWithoutSecondQuestion) {
  ui::DepoTab& tab = make({card("1", "A-1", "Kablo", 7, 3, 2.0)}, {movement("A-1", "Giriş", 1)});
  answer_ = QString::fromStdString((out_ / "gun_sonu").string());
  prompts_->answers = {false};
  tab.widgets().btn_mov_pdf->click();
  ASSERT_EQ(dialogs_.size(), 1u);
  EXPECT_EQ(dialogs_[0].title, "Hareket PDF kaydet");
  EXPECT_EQ(dialogs_[0].filter, "PDF (*.pdf)");
  EXPECT_TRUE(QRegularExpression(QStringLiteral("/hareketler_\\d{8}_\\d{4}\\.pdf$"))
                  .match(QString::fromStdString(dialogs_[0].start)).hasMatch()) << dialogs_[0].start;
  // The chosen name had no extension, so the file and the text of the box both carry the added
  // ".pdf".
  const auto pdf = out_ / "gun_sonu.pdf";
  EXPECT_TRUE(std::filesystem::is_regular_file(pdf));
  ASSERT_EQ(prompts_->boxes.size(), 1u);
  EXPECT_EQ(prompts_->boxes[0].title, "Hareket PDF");
  EXPECT_EQ(prompts_->boxes[0].text,
            "Hareket PDF kaydedildi:<br>" + pdf.string() +
                "|Şimdi hareket geçmişini sıfırlamak ister misin?<br>(Stok miktarları korunur; yalnızca işlem "
                "kayıtları silinir.)|🗑 Şimdi sıfırla|Şimdi değil");
  EXPECT_EQ(tab.store()._stock_movements.size(), 1u);  // "Şimdi değil" keeps the list

  prompts_->boxes.clear();
  prompts_->answers = {true};
  tab.widgets().btn_mov_pdf->click();
  ASSERT_EQ(prompts_->boxes.size(), 2u);  // the offer, then the result: no second question
  EXPECT_EQ(prompts_->boxes[1].text, "1 hareket kaydı silindi.");
  EXPECT_TRUE(tab.store()._stock_movements.empty());
  EXPECT_EQ(stored_movements(tab), "[]");
}

// Clearing while a tour runs empties the list the user sees but must leave the saved movements as
// they were.
TEST_F(DepoReports, ClearingDuringTourTouchesOnlyMemory) {
  ui::DepoTab& tab = make({}, {movement("A-1", "Giriş", 1)});
  // Taken before the clearing. It holds one movement and is therefore not "[]", so the equality at
  // the end can hold only if nothing was saved.
  const std::string before = stored_movements(tab);
  // Both hooks answer true, which puts the store in its tour state. They are set after the tab has
  // loaded its list and before the clearing.
  tab.store().set_tour_hooks({[] { return true; }, [] { return true; }});
  prompts_->answers = {true};
  tab._movements_clear();
  EXPECT_TRUE(tab.store()._stock_movements.empty());
  EXPECT_EQ(stored_movements(tab), before);
}

}  // namespace
