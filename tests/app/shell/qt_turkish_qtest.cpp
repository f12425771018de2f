// Qt's own dialogs in Turkish once start-up has installed Qt's catalogue: the message, question
// and input boxes and the file dialogs the program opens through its real prompts, read as a
// user reads them on screen.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <functional>

#include "app/application.h"
#include "app/shell/prompts.h"
#include "support/temp_dir.h"

using namespace velkora;

namespace {

// The texts of the buttons and labels of the modal dialog that `open` shows, as a user reads them
// (mnemonic marks removed); the dialog is rejected once read.
QStringList texts_of_dialog(const std::function<void()>& open, bool* widget_dialog = nullptr) {
  QStringList texts;
  QTimer::singleShot(0, [&] {
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dlg) return;
    if (widget_dialog) *widget_dialog = !dlg->findChildren<QLineEdit*>().isEmpty();
    for (const QAbstractButton* b : dlg->findChildren<QAbstractButton*>())
      if (b->isVisible() && !b->text().isEmpty()) texts << b->text().remove(QLatin1Char('&'));
    for (const QLabel* l : dlg->findChildren<QLabel*>())
      if (l->isVisible() && !l->text().isEmpty()) texts << l->text().remove(QLatin1Char('&'));
    dlg->reject();
  });
  open();
  return texts;
}

class QtTurkish : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(app::install_qt_turkish(*QCoreApplication::instance())); }
  app::QtPrompts prompts;
  QWidget parent;
};

}  // namespace

TEST_F(QtTurkish, MessageAndInputBoxesSayTamamAndIptal) {
  struct Case {
    const char* label;
    std::function<void()> open;
    QStringList buttons;
  };
  const Case cases[] = {
      {"information", [&] { prompts.information(&parent, "Bilgi", "Dosya kaydedildi."); }, {"Tamam"}},
      {"critical", [&] { prompts.critical(&parent, "Hata", "Dosya yazılamadı."); }, {"Tamam"}},
      {"text input", [&] { prompts.get_text(&parent, "Grup adı", "Ad:", "Priz"); }, {"Tamam", "İptal"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const QStringList texts = texts_of_dialog(c.open);
    for (const QString& b : c.buttons) EXPECT_TRUE(texts.contains(b)) << texts.join(" | ").toStdString();
    for (const char* english : {"OK", "Cancel"})
      EXPECT_FALSE(texts.contains(QString::fromLatin1(english))) << texts.join(" | ").toStdString();
  }
}

TEST_F(QtTurkish, FileDialogsSpeakTurkish) {
  test::TempDir dir;
  const QString folder = QString::fromStdString(dir.path().string());
  struct Case {
    const char* label;
    std::function<void()> open;
    QStringList expected;
  };
  const Case cases[] = {
      {"open", [&] { prompts.open_file(&parent, "DXF seç", folder, "DXF çizimleri (*.dxf)"); },
       {"Dosya adı:", "Aç", "İptal"}},
      {"save", [&] { prompts.save_file(&parent, "PDF dışa aktar", "rapor.pdf", "PDF dosyası (*.pdf)", "pdf"); },
       {"Dosya adı:", "Kaydet", "İptal"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    bool widget_dialog = false;
    const QStringList texts = texts_of_dialog(c.open, &widget_dialog);
    ASSERT_TRUE(widget_dialog) << "Qt's own file dialog is expected here";
    for (const QString& t : c.expected) EXPECT_TRUE(texts.contains(t)) << texts.join(" | ").toStdString();
    for (const char* english : {"Look in:", "File name:", "Open", "Save", "Cancel"})
      EXPECT_FALSE(texts.contains(QString::fromLatin1(english))) << texts.join(" | ").toStdString();
  }
}
