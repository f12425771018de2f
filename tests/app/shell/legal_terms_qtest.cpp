// The terms of use: the acceptance stamp, the gate with scripted dialogs (accept, refuse, already
// accepted, another version, developer flag), the terms text and its fallback, the dialogs' theme,
// the paragraphs wrapped to the dialogs' width and the status-bar button that opens the viewer.
#include "app/shell/legal_terms.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QAbstractTextDocumentLayout>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <chrono>
#include <memory>
#include <stdexcept>

#include "app/home_env.h"
#include "app/main_window.h"
#include "app/scripted_prompts.h"
#include "app/shell/terms_dialogs.h"
#include "platform/env.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
namespace vp = velkora::platform;
using namespace velkora;
using namespace velkora::app;

namespace {

// Registered during static initialization, before the tests run; GoogleTest takes ownership of the
// environment and deletes it.
auto* const g_home = static_cast<test::TempHomeEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new test::TempHomeEnvironment));

// A portable store in a fresh folder per case, no developer flag, and a runner that records the
// dialog it is given and answers with `answer`.
class TermsGate : public ::testing::Test {
 protected:
  void SetUp() override {
    vp::env_set("QIRANA_PORTABLE", "1");
    vp::env_unset("QIRANA_SKIP_EULA");
    // setPath() does not affect QSettings objects that already exist, so it has to come before the
    // code under test opens its store.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(dir_.path().string()));
    // The setter hands back the runner it replaces, which TearDown puts back so that no runner
    // holding this outlives the fixture.
    previous_ = set_terms_dialog_runner([this](QDialog& d) {
      ++runs_;
      last_class_ = d.metaObject()->className();
      // A case that sets no answer_ behaves like a user who refuses.
      return answer_ ? answer_(d) : int(QDialog::Rejected);
    });
  }
  void TearDown() override {
    set_terms_dialog_runner(previous_);
    vp::env_unset("QIRANA_PORTABLE");
  }
  // Opens the ini file by its full path, independently of the code under test. A missing key reads
  // as an empty string, which is what the "stores nothing" cases check for.
  QString stored(const char* key) const {
    QSettings s(QString::fromStdString((dir_.path() / "Qirana" / "Dorvantix.ini").string()), QSettings::IniFormat);
    return s.value(QString::fromLatin1(key)).toString();
  }
  void store_version(const QString& v) {
    QSettings s(QString::fromStdString((dir_.path() / "Qirana" / "Dorvantix.ini").string()), QSettings::IniFormat);
    s.setValue(QStringLiteral("legal/accepted_version"), v);
    // Writes the value out now, so the check that follows finds it in the file.
    s.sync();
  }

  test::TempDir dir_;
  DialogRunner previous_;
  std::function<int(QDialog&)> answer_;
  int runs_ = 0;
  QString last_class_;
};

TEST(TermsStamp, UtcWithMicrosecondsLeftOutWhenZero) {
  using namespace std::chrono;
  // This count of seconds since 1970 is 2025-01-14 09:30:15 UTC, the base for the first three
  // rows.
  const system_clock::time_point t0(seconds(1736847015));
  struct Case {
    system_clock::time_point t;
    const char* text;
  };
  // The fraction is padded to six digits: 4211 microseconds become .004211, not .4211. The 999999
  // row shows that the stamp does not round up to the next second.
  for (const Case& c : {Case{t0, "2025-01-14T09:30:15+00:00"},
                        Case{t0 + microseconds(4211), "2025-01-14T09:30:15.004211+00:00"},
                        Case{t0 + microseconds(999999), "2025-01-14T09:30:15.999999+00:00"},
                        Case{system_clock::time_point(seconds(0)), "1970-01-01T00:00:00+00:00"}}) {
    EXPECT_EQ(utc_acceptance_stamp(c.t), QString::fromUtf8(c.text));
  }
}

TEST_F(TermsGate, AcceptingStoresVersionAndUtcTimeThenNoDialog) {
  answer_ = [](QDialog& d) {
    // A cast to a reference throws std::bad_cast if the gate hands over another kind of dialog, so
    // a wrong dialog cannot pass unnoticed.
    auto& dlg = dynamic_cast<EulaAcceptDialog&>(d);
    EXPECT_FALSE(dlg._chk->isChecked());
    EXPECT_FALSE(dlg._accept_btn->isEnabled());
    dlg._chk->setChecked(true);
    EXPECT_TRUE(dlg._accept_btn->isEnabled());
    // Unticking must disable the button again, which shows that it follows the box rather than
    // just its first tick. The tick after this is needed because click() does nothing on a
    // disabled button.
    dlg._chk->setChecked(false);
    EXPECT_FALSE(dlg._accept_btn->isEnabled());
    dlg._chk->setChecked(true);
    dlg._accept_btn->click();
    // The dialog is never executed here; the click sets its result directly, and that is returned
    // as exec() would return it.
    return dlg.result();
  };
  const auto before = std::chrono::system_clock::now();
  EXPECT_TRUE(ensure_terms_accepted());
  const auto after = std::chrono::system_clock::now();
  EXPECT_EQ(runs_, 1);
  EXPECT_EQ(last_class_, QStringLiteral("velkora::app::EulaAcceptDialog"));
  EXPECT_EQ(stored("legal/accepted_version"), QStringLiteral("1.0.0"));
  const QString at = stored("legal/accepted_at_utc");
  // The fraction is optional because the stamp leaves it out when the microseconds are zero.
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{6})?\+00:00$)"))
                  .match(at)
                  .hasMatch())
      << at.toStdString();
  // The first 19 characters run up to the seconds, as in 2025-01-14T09:30:15. Fields of fixed
  // width from year to second make string order the same as time order, so the stored stamp can be
  // compared as text with the times taken around the call.
  const QString lo = utc_acceptance_stamp(std::chrono::floor<std::chrono::seconds>(before)).left(19);
  const QString hi = utc_acceptance_stamp(std::chrono::floor<std::chrono::seconds>(after)).left(19);
  EXPECT_GE(at.left(19), lo);
  EXPECT_LE(at.left(19), hi);

  EXPECT_TRUE(is_terms_accepted());
  EXPECT_TRUE(ensure_terms_accepted());
  // Still one run: the second call was answered from the store without a dialog.
  EXPECT_EQ(runs_, 1);
}

TEST_F(TermsGate, StoredVersionCountsOnlyWhenEqualAfterTrimming) {
  struct Case {
    const char* stored;
    bool accepted;
  };
  // "1.0" is refused although it is a prefix of the current version, and an empty value counts as
  // no acceptance.
  for (const Case& c : {Case{"1.0.0 ", true}, Case{"1.0.0", true}, Case{"1.0", false}, Case{"0.9.0", false},
                        Case{"", false}}) {
    store_version(QString::fromLatin1(c.stored));
    EXPECT_EQ(is_terms_accepted(), c.accepted) << c.stored;
  }
  // Another version voids the acceptance: the dialog comes again.
  store_version(QStringLiteral("0.9.0"));
  EXPECT_FALSE(ensure_terms_accepted());
  // The loop above opened no dialog, since is_terms_accepted() just reads the store; the single
  // run belongs to the call above.
  EXPECT_EQ(runs_, 1);
  // Refusing leaves the old version in the store instead of clearing or updating it.
  EXPECT_EQ(stored("legal/accepted_version"), QStringLiteral("0.9.0"));
}

TEST_F(TermsGate, RefusingStoresNothingAndEndsWithZero) {
  answer_ = [](QDialog& d) {
    auto& dlg = dynamic_cast<EulaAcceptDialog&>(d);
    EXPECT_EQ(dlg._reject_btn->text(), QStringLiteral("Reddet ve çık"));
    dlg._reject_btn->click();
    return dlg.result();
  };
  // A value is the exit code the program should end with, here 0; std::nullopt means the start
  // goes on.
  EXPECT_EQ(run_terms_gate(), std::optional<int>(0));
  EXPECT_EQ(runs_, 1);
  EXPECT_TRUE(stored("legal/accepted_version").isEmpty());
  EXPECT_TRUE(stored("legal/accepted_at_utc").isEmpty());
}

TEST_F(TermsGate, DeveloperFlagSkipsTheDialogAndStoresNothing) {
  // The spaces around the word check that the flag's value is trimmed before it is compared.
  vp::env_set("QIRANA_SKIP_EULA", " yes ");
  EXPECT_EQ(run_terms_gate(), std::nullopt);
  EXPECT_EQ(runs_, 0);
  EXPECT_TRUE(stored("legal/accepted_version").isEmpty());
  // TearDown does not remove this flag, so it is cleared here for tests outside the fixture.
  vp::env_unset("QIRANA_SKIP_EULA");
}

TEST_F(TermsGate, FailingGatePrintsAndTheStartGoesOn) {
  // The exception leaves the runner in the middle of the gate, which must catch it, print its
  // message and let the start go on.
  answer_ = [](QDialog&) -> int { throw std::runtime_error("dosya okunamadı"); };
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(run_terms_gate(), std::nullopt);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[eula] kapı hatası (devam): dosya okunamadı\n");
}

TEST(TermsText, ShippedFileFallbackAndBadFiles) {
  // The distribution's text is found in the asset folder beside the program.
  const QString shipped = load_terms_text();
  EXPECT_TRUE(shipped.contains(QStringLiteral("VELKORA")));
  // The fallback text contains this word, so its absence shows that a real file was loaded.
  EXPECT_FALSE(shipped.contains(QStringLiteral("bulunamadı")));

  test::TempDir dir;
  const QString fallback = QStringLiteral("Velkora kullanım sözleşmesi dosyası bulunamadı.\nBeklenen sürüm: 1.0.0");
  EXPECT_EQ(load_terms_text(dir.path()), fallback);
  // A check that the path merely exists would accept this folder; the loader has to treat it as
  // missing.
  fs::create_directories(dir.path() / "legal" / "eula_tr_v1.txt");  // a folder is no terms file
  EXPECT_EQ(load_terms_text(dir.path()), fallback);

  test::TempDir other;
  test::write_file(other.path() / "legal" / "eula_tr_v1.txt", "Şartlar <b>kalın değil</b>\n");
  // The tags and the final newline come back unchanged, so the loader returns the raw text and
  // does not interpret markup.
  EXPECT_EQ(load_terms_text(other.path()), QStringLiteral("Şartlar <b>kalın değil</b>\n"));
  // The bytes FF and FE never occur in valid UTF-8. A damaged file has to raise an error, neither
  // showing replacement characters nor passing for a missing file.
  test::write_file(other.path() / "legal" / "eula_tr_v1.txt", "bad \xff\xfe bytes");
  EXPECT_THROW(load_terms_text(other.path()), std::runtime_error);
}

TEST(TermsDialogs, ThemeTitlesAndTheSameTextInBoth) {
  EulaAcceptDialog accept;
  EulaViewDialog view;
  for (QDialog* d : {static_cast<QDialog*>(&accept), static_cast<QDialog*>(&view)}) {
    EXPECT_EQ(d->objectName(), QStringLiteral("velkoraTermsDialog"));
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Velkora — Kullanım Sözleşmesi"));
    EXPECT_TRUE(d->autoFillBackground());
    const QPalette& p = d->palette();
    EXPECT_EQ(p.color(QPalette::Window), QColor("#121a2e"));
    EXPECT_EQ(p.color(QPalette::WindowText), QColor("#e2e8f0"));
    EXPECT_EQ(p.color(QPalette::Base), QColor("#0c1220"));
    EXPECT_EQ(p.color(QPalette::Text), QColor("#f1f5f9"));
    EXPECT_EQ(p.color(QPalette::Button), QColor("#1e3a5f"));
    EXPECT_EQ(p.color(QPalette::ButtonText), QColor("#f1f5f9"));
    // Every rule of the sheet sits under the dialog's object name, so nothing leaks outside.
    for (const QString& rule : d->styleSheet().split('\n', Qt::SkipEmptyParts)) {
      // This relies on the sheet having one rule per line. A line without a brace gives index -1,
      // for which left() returns the whole line, so it is checked too.
      const QString selectors = rule.left(rule.indexOf('{'));
      // In a comma list each selector stands alone, so a prefix on the first would not confine the
      // others.
      for (const QString& sel : selectors.split(',')) {
        EXPECT_TRUE(sel.trimmed().startsWith(QStringLiteral("#velkoraTermsDialog"))) << sel.toStdString();
      }
    }
  }
  EXPECT_EQ(accept.minimumSize(), QSize(640, 520));
  EXPECT_EQ(view.minimumSize(), QSize(600, 480));
  EXPECT_TRUE(accept._text->isReadOnly());
  EXPECT_TRUE(view._text->isReadOnly());
  // Equality with the loaded text shows that it was set as plain text; reading it as HTML would
  // have merged its line breaks.
  EXPECT_EQ(accept._text->toPlainText(), load_terms_text());
  EXPECT_EQ(view._text->toPlainText(), accept._text->toPlainText());
  EXPECT_EQ(accept._accept_btn->objectName(), QStringLiteral("primaryBtn"));
  EXPECT_TRUE(accept._accept_btn->isDefault());
  EXPECT_EQ(accept._reject_btn->objectName(), QStringLiteral("dangerBtn"));
  EXPECT_EQ(view._close_btn->text(), QStringLiteral("Kapat"));
  EXPECT_EQ(view._close_btn->objectName(), QStringLiteral("secondaryBtn"));
  view._close_btn->click();
  EXPECT_EQ(view.result(), QDialog::Accepted);
}

// The shipped text breaks its lines only where a paragraph or a heading ends, so the dialogs wrap
// each paragraph to their own width: a line that the text itself ends goes on in the next only
// after a heading, a short line that the dialog never wraps.
TEST(TermsDialogs, ParagraphsWrapToTheDialogWidth) {
  EulaAcceptDialog accept;
  EulaViewDialog view;
  for (QDialog* d : {static_cast<QDialog*>(&accept), static_cast<QDialog*>(&view)}) {
    // The minimum width is 640 for one dialog and 600 for the other; 1100 checks that the text
    // also uses the room of a wide window.
    for (const int width : {d->minimumWidth(), 1100}) {
      SCOPED_TRACE(d->metaObject()->className() + std::string(" at ") + std::to_string(width));
      d->resize(width, d->minimumHeight());
      d->show();
      // The text area gets its real width from the shown window's layout, so lines are counted
      // after this.
      ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
      QTextEdit* text = d->findChild<QTextEdit*>();
      ASSERT_NE(text, nullptr);
      EXPECT_FALSE(text->horizontalScrollBar()->isVisible());
      QTextDocument* doc = text->document();
      int wrapped = 0;
      for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        // Qt lays out long documents step by step, so without this call a later block could still
        // report no lines.
        doc->documentLayout()->blockBoundingRect(b);  // lays the block out
        const QTextLayout* lay = b.layout();
        wrapped += lay->lineCount() > 1 ? 1 : 0;
        // Skips the last block and those followed by a blank line, where a paragraph may end and
        // wrap freely. What remains runs straight into another line and must be a heading.
        if (!b.next().isValid() || b.next().text().trimmed().isEmpty()) continue;
        EXPECT_EQ(lay->lineCount(), 1) << b.text().toStdString();
        // The length limit catches a paragraph broken by hand, which could still fit on one line
        // at 1100 pixels.
        EXPECT_LE(b.text().size(), 60) << b.text().toStdString();
      }
      // At the narrow width the long paragraphs take several lines each.
      if (width < 1000) {
        EXPECT_GE(wrapped, 5);
      }
      // Hidden so that the next width starts with a fresh show and a new wait for exposure.
      d->hide();
    }
  }
}

TEST_F(TermsGate, StatusBarButtonOpensTheViewerOverTheWindow) {
  auto prompts = std::make_shared<test::ScriptedPrompts>();
  MainWindow win(prompts);
  QWidget* parent = nullptr;
  // Captures locals by reference, which works because the click below runs the dialog runner
  // before it returns.
  answer_ = [&](QDialog& d) {
    parent = d.parentWidget();
    return int(QDialog::Accepted);
  };
  win.widgets()._terms_btn->click();
  EXPECT_EQ(runs_, 1);
  EXPECT_EQ(last_class_, QStringLiteral("velkora::app::EulaViewDialog"));
  // With the window as its parent, the viewer opens over it.
  EXPECT_EQ(parent, &win);
  // The viewer goes through the terms dialog runner, so the window's own prompts record nothing.
  EXPECT_TRUE(prompts->shown.empty());
}

}  // namespace
