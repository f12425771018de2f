// The ways into the takeoff's reports as a user takes them on a window with a drawing and groups:
// the "📊 Analiz" button beside the report button (refused before "Hesapla", the analytics dialog
// after it), the direct exports' window shortcuts writing their files, shortcuts that never share
// a key, and a user guide that lists every one of them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextDocumentFragment>

#include <filesystem>
#include <map>

#include "app/home_env.h"
#include "app/shell/user_guide.h"
#include "app/takeoff/selection_groups.h"
#include "app/takeoff_window.h"
#include "cad_engine/ui/reports/analytics_dialog.h"
#include "platform/json_text.h"
#include "support/report_readers.h"
#include "support/temp_dir.h"

using namespace velkora;
using test::TakeoffWindow;

namespace {

auto* const g_home = static_cast<test::TempHomeEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new test::TempHomeEnvironment));

// A window as a user has it: the small drawing open, two symbol groups made, on screen and active.
struct ShownWindow : TakeoffWindow {
  ShownWindow() {
    for (const char* name : {"Priz", "Lamba fixture"}) {
      takeoff::SelectionGroup g;
      g.name = name;
      g.color = takeoff::Rgba{239, 68, 68, 255};
      g.handles = std::vector<std::string>{std::string(name) + "-1", std::string(name) + "-2"};
      g.points = std::vector<takeoff::GroupPoint>{{1.0, 1.0}, {2.0, 2.0}};
      g.visible = true;
      win->selection_groups()._append_group(std::move(g), {});
    }
    win->show();
    QApplication::setActiveWindow(win.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(win.get()));
  }
  // "Hesapla" pressed and its multiplier dialog accepted as it comes.
  void calculate() {
    prompts->dialogs.push_back([](QDialog& d) {
      d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
      return d.result();
    });
    QTest::mouseClick(ui()._btn_metraj_hesapla, Qt::LeftButton);
  }
};

}  // namespace

TEST(TakeoffReportControls, AnalyticsButtonAsksForACalculationThenOpensTheDialog) {
  ShownWindow f;
  QPushButton* analytics = f.ui()._btn_metraj_analytics;
  ASSERT_NE(analytics, nullptr);
  EXPECT_EQ(analytics->text(), "📊 Analiz");
  EXPECT_TRUE(analytics->isEnabled());
  // Beside the report button, in one row of the panel.
  EXPECT_EQ(analytics->parentWidget(), f.ui()._btn_metraj_report->parentWidget());
  const QRect report = f.ui()._btn_metraj_report->geometry(), own = analytics->geometry();
  EXPECT_GT(own.left(), report.right());
  EXPECT_EQ(own.center().y(), report.center().y());

  QTest::mouseClick(analytics, Qt::LeftButton);
  ASSERT_EQ(f.prompts->shown.size(), 1u);
  EXPECT_EQ(f.prompts->shown[0].kind, "information");
  EXPECT_EQ(f.prompts->shown[0].title, "Önce hesap yapın");
  EXPECT_EQ(f.prompts->shown[0].text,
            "Profesyonel analiz için önce 'Hesapla' butonuyla metraj hesabı yapmanız gerekir.");

  f.calculate();
  ASSERT_NE(f.scene()._calculated_results, nullptr);
  std::vector<QString> items;
  QWidget* parent = nullptr;
  f.prompts->dialogs.push_back([&](QDialog& d) {
    parent = d.parentWidget();
    auto* dialog = dynamic_cast<ui::MetrajAnalyticsDialog*>(&d);
    EXPECT_NE(dialog, nullptr);
    if (auto* table = d.findChild<QTableWidget*>("summaryTable"))
      for (int r = 0; r < table->rowCount(); ++r) items.push_back(table->item(r, 0)->text());
    return int(QDialog::Accepted);
  });
  f.prompts->shown.clear();
  QTest::mouseClick(analytics, Qt::LeftButton);
  ASSERT_EQ(f.prompts->shown.size(), 1u);
  EXPECT_EQ(f.prompts->shown[0].kind, "exec_dialog");
  EXPECT_EQ(f.prompts->shown[0].title, "📊 Profesyonel metraj analizi");
  EXPECT_EQ(parent, f.win.get());
  // The dialog reads the calculation just made: one row per total.
  std::sort(items.begin(), items.end());
  EXPECT_EQ(items, (std::vector<QString>{"Lamba fixture", "Priz"}));
}

TEST(TakeoffReportControls, ShortcutsWriteTheDirectExports) {
  ShownWindow f;
  test::TempDir dir;
  const struct {
    Qt::Key key;
    const char* file;
    const char* title;
    const char* done;
    const char* magic;  // the file's first bytes
  } cases[] = {
      {Qt::Key_J, "metraj.json", "JSON dışa aktar", "JSON yazıldı: ", "{"},
      {Qt::Key_P, "metraj.pdf", "PDF dışa aktar", "PDF yazıldı: ", "%PDF"},
      {Qt::Key_X, "metraj.xlsx", "Excel dışa aktar", "Excel yazıldı: ", "PK"},
  };
  // From any tab: the stock tab is current while the keys are pressed.
  f.ui()._main_tabs->setCurrentIndex(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::filesystem::path out = dir / c.file;
    f.prompts->saves.push_back(QString::fromStdString(out.string()));
    f.prompts->shown.clear();
    QTest::keyClick(f.win.get(), c.key, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::qWait(50);
    ASSERT_EQ(f.prompts->count("save_file"), 1u);
    EXPECT_EQ(f.prompts->shown[0].title, c.title);
    EXPECT_EQ(f.status(), QString::fromUtf8(c.done) + QString::fromStdString(out.string()) + "  (2 grup)");
    ASSERT_TRUE(std::filesystem::exists(out));
    EXPECT_EQ(test::read_file(out).rfind(c.magic, 0), 0u);
  }
  const auto json = platform::json_parse(test::read_file(dir / "metraj.json"));
  EXPECT_EQ(json["groups"].size(), 2u);
  if (test::have_tool("pdftotext")) {
    EXPECT_NE(test::pdf_text(dir / "metraj.pdf").find("Lamba fixture"), std::string::npos);
  }
}

// Every key combination of the window belongs to one control only, and the guide lists each.
TEST(TakeoffReportControls, WindowShortcutsAreDistinctAndInTheGuide) {
  ShownWindow f;
  std::map<QString, int> owners;
  for (const QAction* a : f.win->findChildren<QAction*>())
    if (!a->shortcut().isEmpty()) ++owners[a->shortcut().toString(QKeySequence::PortableText)];
  for (const QAbstractButton* b : f.win->findChildren<QAbstractButton*>())
    if (!b->shortcut().isEmpty()) ++owners[b->shortcut().toString(QKeySequence::PortableText)];
  for (const char* keys : {"Ctrl+Shift+J", "Ctrl+Shift+P", "Ctrl+Shift+X", "Ctrl+B", "Ctrl+O"})
    EXPECT_EQ(owners.count(keys), 1u) << keys;

  const QString guide = QTextDocumentFragment::fromHtml(app::user_guide_html()).toPlainText();
  for (const auto& [keys, count] : owners) {
    EXPECT_EQ(count, 1) << keys.toStdString() << " is bound twice";
    EXPECT_TRUE(guide.contains(keys)) << keys.toStdString() << " is missing from the user guide";
  }
  for (const char* text : {"📊 Analiz", "JSON dışa aktar", "PDF dışa aktar", "Excel dışa aktar"})
    EXPECT_TRUE(guide.contains(QString::fromUtf8(text))) << text;
}
