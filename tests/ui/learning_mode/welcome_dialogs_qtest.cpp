/*
 * Checks the welcome dialog and its restart variant at two levels: first as bare widgets, then
 * through the offer functions that turn an answer into a return value and a stored flag. The
 * widget tests build a dialog directly and drive its buttons or keys. The offer tests install a
 * scripted runner first, because the offer functions hand their dialog to that runner and use the
 * result it returns. The fixture gives each test its own settings directory, so a skip stored by
 * one test is not seen by the next.
 */
#include "cad_engine/ui/learning_mode/welcome_dialogs.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTextDocumentFragment>

#include "cad_engine/services/tour_flags.h"
#include "platform/env.h"
#include "support/temp_dir.h"

namespace vp = velkora::platform;
using velkora::test::TempDir;
using velkora::ui::LearningRestartConfirmDialog;
using velkora::ui::LearningWelcomeDialog;

namespace {

// Matches the whole button text exactly and yields null when nothing fits; the scripted answers
// click the result unchecked, so a changed caption has to be changed there too.
QPushButton* button(QDialog& d, const QString& text) {
  for (auto* b : d.findChildren<QPushButton*>()) {
    if (b->text() == text) return b;
  }
  return nullptr;
}

// The dialog's label texts in layout order, rich text read as the user sees it.
std::vector<std::string> label_texts(QDialog& d) {
  std::vector<std::string> out;
  for (auto* l : d.findChildren<QLabel*>()) {
    const QString t = l->textFormat() == Qt::RichText ? QTextDocumentFragment::fromHtml(l->text()).toPlainText() : l->text();
    out.push_back(t.toStdString());
  }
  return out;
}

// Every offer stores into a fresh INI store; a scripted runner answers instead of a user.
class WelcomeDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    // Kept as an optional so that TearDown can tell a variable that was unset from one that was
    // set to an empty string.
    portable_ = vp::env_get("QIRANA_PORTABLE");
    vp::env_set("QIRANA_PORTABLE", "1");
    // The switches would change what a stored skip means.
    vp::env_unset("QIRANA_RESET_LEARNING");
    vp::env_unset("QIRANA_FORCE_LEARNING");
    // QSettings applies a new path only to objects created afterwards, so this has to come before
    // any code that opens the store.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(settings_.path().string()));
  }
  void TearDown() override {
    // The runner outlives the test body and may hold a pointer to one of its local strings, so it
    // is dropped here.
    velkora::ui::set_welcome_dialog_runner(nullptr);
    if (portable_) vp::env_set("QIRANA_PORTABLE", *portable_);
    else vp::env_unset("QIRANA_PORTABLE");
  }
  // A runner that shows the dialog, lets `act` answer it and returns the dialog's result.
  static void script(std::function<void(QDialog&)> act, QString* title = nullptr) {
    // Captures by value because the runner is called after script() has returned; `title` is a
    // bare pointer, so its string must live until the offer is done.
    velkora::ui::set_welcome_dialog_runner([act, title](QDialog& d) {
      if (title) *title = d.windowTitle();
      // show() returns at once, unlike exec(), so the answer can run on the next line. It also
      // matters for close(), which QDialog turns into a rejection only while the dialog is
      // visible.
      d.show();
      act(d);
      return d.result();
    });
  }

  TempDir settings_;
  std::optional<std::string> portable_;
};

TEST_F(WelcomeDialogs, TextsAndButtons) {
  LearningWelcomeDialog welcome;
  EXPECT_EQ(welcome.windowTitle(), "Velkora'e hoş geldiniz");
  EXPECT_TRUE(welcome.isModal());
  EXPECT_EQ(welcome.minimumWidth(), 520);
  // The answer is already "skip" before any input, so a way of closing that sets nothing counts as
  // declining.
  EXPECT_EQ(welcome.result_choice, "skip");
  const std::vector<std::string> expected = {
      "YENİ KULLANICI",
      "Velkora'e hoş geldiniz",
      "Henüz hiçbir şey bilmeniz gerekmiyor. Bu kısa turda programın ne işe yaradığını ve temel metraj "
      "akışını birlikte göreceğiz.",
      "1.", "DXF planını açarsınız.",
      "2.", "Sembol ve kabloları seçip sayarsınız.",
      "3.", "Depo stoklarıyla eşleştirip metraj hesaplarsınız.",
      "4.", "İsterseniz stoktan otomatik düşersiniz.",
      "Tur yaklaşık 3–5 dakika sürer. Sistem adımları otomatik gösterir; siz yalnızca «İleri» ile "
      "izlersiniz. İstediğiniz zaman «Atla» diyebilirsiniz.",
  };
  // Compares count and order as well as wording: three heading labels, four steps of two labels
  // each (number and text), and one closing note make twelve entries.
  EXPECT_EQ(label_texts(welcome), expected);
  QPushButton* skip = button(welcome, "Atla");
  QPushButton* start = button(welcome, "Öğrenimi başlat");
  ASSERT_TRUE(skip && start);
  EXPECT_TRUE(start->isDefault());
  // With autoDefault on, focusing this button would make Enter press it instead of the start
  // button.
  EXPECT_FALSE(skip->isDefault() || skip->autoDefault());
  EXPECT_TRUE(skip->isFlat());

  LearningRestartConfirmDialog restart;
  EXPECT_EQ(restart.windowTitle(), "Hızlı Öğrenim");
  EXPECT_EQ(label_texts(restart), expected) << "the heading inside stays the welcome";
}

TEST_F(WelcomeDialogs, EveryWayOfClosingButStartAnswersSkip) {
  struct Case {
    const char* what;
    std::function<void(QDialog&)> act;
    bool start;
  };
  const Case cases[] = {
      {"start button", [](QDialog& d) { button(d, "Öğrenimi başlat")->click(); }, true},
      {"Enter", [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Return); }, true},
      {"Atla", [](QDialog& d) { button(d, "Atla")->click(); }, false},
      {"Escape", [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, false},
      {"close button", [](QDialog& d) { d.close(); }, false},
  };
  for (const auto& c : cases) {
    LearningWelcomeDialog d;
    d.show();
    c.act(d);
    EXPECT_EQ(d.result_choice, c.start ? "start" : "skip") << c.what;
    // The dialog reports its answer twice, as `result_choice` and as the QDialog result, and both
    // must agree for each way of closing.
    EXPECT_EQ(d.result(), c.start ? QDialog::Accepted : QDialog::Rejected) << c.what;
  }
}

// The order matters: the accepted offer and the declined manual one run while no skip is stored,
// and the declined start-up offer comes last because it sets the flag the earlier checks expect to
// be clear.
TEST_F(WelcomeDialogs, StartUpOfferStoresSkipButManualOfferStoresNothing) {
  QString title;
  script([](QDialog& d) { button(d, "Öğrenimi başlat")->click(); }, &title);
  EXPECT_TRUE(velkora::ui::offer_startup_welcome(nullptr));
  EXPECT_EQ(title, "Velkora'e hoş geldiniz");
  EXPECT_FALSE(velkora::is_learning_skipped());

  script([](QDialog& d) { button(d, "Atla")->click(); }, &title);
  EXPECT_FALSE(velkora::ui::offer_manual_restart(nullptr));
  EXPECT_EQ(title, "Hızlı Öğrenim");
  EXPECT_FALSE(velkora::is_learning_skipped()) << "declining the manual offer records nothing";

  script([](QDialog& d) { button(d, "Öğrenimi başlat")->click(); });
  EXPECT_TRUE(velkora::ui::offer_manual_restart(nullptr));

  // Closing the window without pressing a button must be stored just like pressing the skip
  // button.
  script([](QDialog& d) { d.close(); });
  EXPECT_FALSE(velkora::ui::offer_startup_welcome(nullptr));
  EXPECT_TRUE(velkora::is_learning_skipped());
  EXPECT_FALSE(velkora::should_show_welcome_on_startup());
}

}  // namespace
