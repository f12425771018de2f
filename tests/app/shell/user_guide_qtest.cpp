// The user guide as the status bar's "📖 Kullanım" button opens it: a modal dialog with the
// guide's text, built afresh each time and closed with "Kapat".
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>

#include <memory>

#include "app/home_env.h"
#include "app/main_window.h"
#include "app/scripted_prompts.h"
#include "app/shell/user_guide.h"

using namespace velkora;
using namespace velkora::app;

namespace {

// Exercises the guide dialog twice: built directly to inspect its content, then through the main
// window's help button. The button's click blocks while the dialog is open, so the second test
// queues its checks on a timer beforehand and lets them close the dialog.
auto* const g_home = static_cast<test::TempHomeEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new test::TempHomeEnvironment));

// Finds the button by its exact caption and gives nullptr when none matches, so a changed caption
// fails the tests here.
QPushButton* close_button(QDialog* dlg) {
  for (auto* b : dlg->findChildren<QPushButton*>()) {
    if (b->text() == QStringLiteral("Kapat")) return b;
  }
  return nullptr;
}

TEST(UserGuide, DialogHoldsTheGuideScrolledToItsStart) {
  QWidget parent;
  QDialog* dlg = build_user_guide_dialog(&parent);
  EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Velkora — Kullanım Rehberi"));
  EXPECT_EQ(dlg->size(), QSize(720, 640));
  auto* browser = dlg->findChild<QTextBrowser*>();
  ASSERT_NE(browser, nullptr);
  EXPECT_TRUE(browser->isReadOnly());
  EXPECT_TRUE(browser->openExternalLinks());
  EXPECT_EQ(browser->verticalScrollBar()->value(), 0);
  const QString text = browser->toPlainText();
  for (const char* part : {"Sistem Gereksinimleri", "Windows 10 veya Windows 11 (64-bit)",
                           "En az 4 GB RAM (8 GB önerilir)", "250 MB boş disk alanı",
                           "gerekmez", "(offline çalışır)", "Verileriniz Nerede?",
                           "Veriler bilgisayarınızdan dışarı çıkmaz", "kimseyle paylaşılmaz",
                           "Veri Aktarımı"}) {
    EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;
  }
  QPushButton* close = close_button(dlg);
  ASSERT_NE(close, nullptr);
  EXPECT_TRUE(close->isDefault());
  // Deleting the child detaches it from `parent`, whose destructor then does not delete it again.
  delete dlg;
}

// The button runs the dialog modally; each click builds a fresh one, and "Kapat" ends it.
TEST(UserGuide, HelpButtonOpensAFreshModalGuideEachTime) {
  MainWindow win(std::make_shared<test::ScriptedPrompts>());
  for (int round = 0; round < 2; ++round) {
    bool seen = false;
    // Queued before the click, because only the dialog's own event loop can run it while the click
    // is blocked.
    QTimer::singleShot(0, [&] {
      auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      // A failed ASSERT leaves only this lambda, so `seen` stays false and the check after the
      // click fails too.
      ASSERT_NE(dlg, nullptr);
      seen = true;
      EXPECT_EQ(dlg->parentWidget(), &win);
      EXPECT_EQ(dlg->findChild<QTextBrowser*>()->verticalScrollBar()->value(), 0);
      close_button(dlg)->click();
    });
    win.widgets()._help_btn->click();  // returns once the dialog is closed
    EXPECT_TRUE(seen) << "round " << round;
    // No event loop runs here, so a deletion posted with deleteLater has to be delivered by hand
    // before the children are counted.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(win.findChildren<QDialog*>().isEmpty()) << "round " << round;
  }
}

}  // namespace
