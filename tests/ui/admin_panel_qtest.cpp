// The appearance record, its store in a temporary settings folder, and the slider panel with the
// wheel over its pages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <optional>
#include <string>
#include <vector>

#include "cad_engine/ui/admin_panel.h"
#include "platform/env.h"
#include "platform/json_text.h"
#include "support/temp_dir.h"
#include "support/wheel_events.h"

using namespace velkora;
using velkora::ui::AdminPanelDialog;
using velkora::ui::AdminSettings;
using velkora::ui::_SliderRow;

namespace {

// Portable mode into a fresh folder, so every store this test opens is an INI file there.
class TempStore : public ::testing::Test {
 protected:
  // Runs before each test body. The variable and the settings path must both be in place before a
  // store is opened, because QSettings fixes its file when the object is created.
  void SetUp() override {
    // The earlier value is kept as an optional, so that TearDown can tell a variable that was
    // unset from one that held a text and put back either state for later tests in the process.
    portable_ = platform::env_get("QIRANA_PORTABLE");
    platform::env_set("QIRANA_PORTABLE", "1");
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QString::fromStdString(dir_.path().string()));
  }
  void TearDown() override {
    if (portable_) platform::env_set("QIRANA_PORTABLE", *portable_);
    else platform::env_unset("QIRANA_PORTABLE");
  }
  // Plants a text under the panel's key without going through save_admin_settings, so a test can
  // store what that function would not write, such as a bare number or a list.
  void store_raw(const QString& text) {
    QSettings s(QString::fromStdString((dir_ / "qirana/admin_panel.ini").string()), QSettings::IniFormat);
    s.setValue(ui::kAdminStoreKey, text);
    s.sync();
  }
  // Returns the stored text itself rather than a parsed record, which lets a test check the key
  // order and spacing.
  QString stored_raw() {
    QSettings s(QString::fromStdString((dir_ / "qirana/admin_panel.ini").string()), QSettings::IniFormat);
    return s.value(ui::kAdminStoreKey).toString();
  }

  test::TempDir dir_;
  std::optional<std::string> portable_;
};

// A record that mixes changed numbers with both kinds of switch, so that a field lost or swapped
// on the way through JSON or the store shows up as an inequality.
AdminSettings changed_record() {
  AdminSettings s;
  s.left_panel_width = 300;
  s.mode_btn_layout_horizontal = false;
  s.groupbox_padding = 4;
  s.tab_padding_h = 28;
  s.show_metraj_report_block = false;
  return s;
}

}  // namespace

TEST(AdminSettingsRecord, DictKeepsFieldOrderAndRoundTrips) {
  // The keys are compared as a sequence, so a field moved within the record fails here even if its
  // value is right. A JSON type that sorts its keys would fail too.
  const std::vector<std::string> order = {
      "left_panel_width", "right_panel_width", "mode_btn_width", "mode_btn_height",
      "mode_btn_font_px", "mode_btn_radius", "mode_btn_layout_horizontal", "side_btn_min_height",
      "side_btn_padding_v", "side_btn_padding_h", "side_btn_font_px", "left_btn_min_height",
      "left_btn_padding_v", "left_btn_padding_h", "left_btn_font_px", "groupbox_margin_top",
      "groupbox_padding", "base_font_px", "table_row_height", "tab_font_px", "tab_padding_v",
      "tab_padding_h", "show_mode_buttons", "show_metraj_report_block"};
  const auto d = AdminSettings::defaults().to_dict();
  std::vector<std::string> keys;
  for (auto it = d.begin(); it != d.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, order);
  // Switches must stay JSON booleans: a stored 1 for show_mode_buttons is not accepted as true
  // when the record is read from the store.
  EXPECT_TRUE(d["mode_btn_layout_horizontal"].is_boolean());
  EXPECT_TRUE(d["table_row_height"].is_number_integer());
  // The 52 characters are exactly the opening brace and the first two entries with their
  // separators. Indent -1 gives one line, with a blank after each colon and comma.
  EXPECT_EQ(platform::json_dump(d, -1).substr(0, 52),
            R"({"left_panel_width": 200, "right_panel_width": 450, )");

  const AdminSettings s = changed_record();
  EXPECT_EQ(AdminSettings::from_dict(s.to_dict()), s);

  // Unknown keys are dropped, missing ones take their defaults.
  auto partial = nlohmann::ordered_json::object();
  // One known key and one unknown key, with the other fields left out, so a single record
  // exercises both rules.
  partial["right_panel_width"] = 500;
  partial["no_such_field"] = 7;
  AdminSettings expect;
  expect.right_panel_width = 500;
  EXPECT_EQ(AdminSettings::from_dict(partial), expect);
  EXPECT_FALSE(AdminSettings::from_dict(partial).to_dict().contains("no_such_field"));
}

TEST_F(TempStore, SavedRecordReadsBackFromTheIniFile) {
  EXPECT_EQ(ui::load_admin_settings(), AdminSettings::defaults());  // nothing stored yet
  const AdminSettings s = changed_record();
  ui::save_admin_settings(s);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "qirana/admin_panel.ini"));
  const QString raw = stored_raw();
  // The untouched 450 stands beside the changed 300: the whole record is written, not just the
  // fields that differ from the defaults.
  EXPECT_TRUE(raw.startsWith(R"({"left_panel_width": 300, "right_panel_width": 450, )")) << raw.toStdString();
  EXPECT_TRUE(raw.endsWith(R"("show_mode_buttons": true, "show_metraj_report_block": false})")) << raw.toStdString();
  EXPECT_EQ(ui::load_admin_settings(), s);
}

// Two outcomes are kept apart. A text of the wrong shape or a value of the wrong type gives the
// default record, while a whole number outside its slider's range is pulled to the nearer end.
TEST_F(TempStore, UnreadableOrOutOfRangeStoredTexts) {
  AdminSettings wide;
  wide.left_panel_width = 420;  // the slider's upper end
  wide.mode_btn_width = 60;     // its lower end
  AdminSettings extra;
  extra.tab_font_px = 9;
  struct Case {
    const char* text;
    AdminSettings expect;
  };
  // In the out-of-range case 100000 becomes 420 and -3 becomes 60, and the remaining fields keep
  // their defaults. In the last case the unknown key holds a list, yet the valid tab_font_px of 9
  // beside it still counts.
  const std::vector<Case> cases = {
      {"", AdminSettings::defaults()},
      {"not json at all", AdminSettings::defaults()},
      {"[1, 2, 3]", AdminSettings::defaults()},
      {"42", AdminSettings::defaults()},
      {R"({"left_panel_width": "wide"})", AdminSettings::defaults()},
      {R"({"show_mode_buttons": 1})", AdminSettings::defaults()},
      {R"({"left_panel_width": 250.5})", AdminSettings::defaults()},
      {R"({"left_panel_width": 100000, "mode_btn_width": -3})", wide},
      {R"({"tab_font_px": 9, "something_else": [1]})", extra},
  };
  for (const auto& c : cases) {
    store_raw(QString::fromUtf8(c.text));
    EXPECT_EQ(ui::load_admin_settings(), c.expect) << c.text;
  }
}

TEST(SliderRow, MirrorsBothWaysAndReportsOnce) {
  // The arguments are minimum, maximum, starting value, step and suffix. The page step checked
  // below is five single steps: 5 * 4 = 20.
  _SliderRow row(180, 420, 200, 4, QStringLiteral(" px"));
  EXPECT_EQ(row.slider()->singleStep(), 4);
  EXPECT_EQ(row.slider()->pageStep(), 20);
  EXPECT_EQ(row.spin()->singleStep(), 4);
  EXPECT_EQ(row.spin()->suffix(), " px");
  std::vector<int> seen;
  QObject::connect(&row, &_SliderRow::valueChanged, [&](int v) { seen.push_back(v); });

  // Moving one control sets the other, which could signal in turn. The list must still gain one
  // entry for each change, whichever control it came from.
  row.slider()->setValue(300);
  EXPECT_EQ(row.spin()->value(), 300);
  row.spin()->setValue(250);
  EXPECT_EQ(row.slider()->value(), 250);
  EXPECT_EQ(seen, (std::vector<int>{300, 250}));

  row.setValue(400);  // silent
  EXPECT_EQ(row.value(), 400);
  EXPECT_EQ(row.slider()->value(), 400);
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(TempStore, PanelReportsEveryChangeAndResetsOnce) {
  std::vector<AdminSettings> got;
  AdminSettings start;
  start.show_metraj_report_block = false;  // no control: carried over
  // The callback receives a complete record each time, so its user can apply it without merging it
  // into an earlier one.
  AdminPanelDialog dlg(nullptr, start, [&](const AdminSettings& s) { got.push_back(s); });
  EXPECT_EQ(dlg.objectName(), "adminPanelDialog");
  EXPECT_EQ(dlg.windowTitle(), "⚙ Yönetici Paneli — UI Ayarları");
  EXPECT_FALSE(dlg.isModal());
  EXPECT_EQ(dlg.minimumSize(), QSize(420, 540));
  ASSERT_EQ(dlg.tabs()->count(), 4);
  EXPECT_EQ(dlg.tabs()->objectName(), "adminTabs");
  const QStringList pages = {"Paneller", "Mod butonları", "Butonlar", "Genel / Tablo"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(dlg.tabs()->tabText(i), pages[i]);
  EXPECT_TRUE(got.empty());  // setting the controls at construction reports nothing

  // Every numeric field has its row with the range and the suffix.
  for (const auto& r : ui::admin_field_ranges()) {
    // Rows are looked up by field name, and r.member points at the matching member of the record.
    // One table entry therefore ties together name, range and value, and a row bound to the wrong
    // field shows here.
    _SliderRow* row = dlg.row(r.name);
    ASSERT_NE(row, nullptr) << r.name;
    EXPECT_EQ(row->spin()->minimum(), r.minimum) << r.name;
    EXPECT_EQ(row->spin()->maximum(), r.maximum) << r.name;
    EXPECT_EQ(row->spin()->suffix(), " px") << r.name;
    EXPECT_EQ(row->value(), start.*r.member) << r.name;
  }

  // The spin box follows the slider, but the pair makes one report.
  dlg.row("left_panel_width")->slider()->setValue(420);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got.back().left_panel_width, 420);
  EXPECT_FALSE(got.back().show_metraj_report_block);
  EXPECT_EQ(dlg.row("left_panel_width")->spin()->text(), "420 px");

  // Three more changes, one through each kind of control, bring the count from 1 to 4. The last
  // report still holds the 420 set earlier, so changes accumulate in the panel's record.
  dlg.visible_check()->setChecked(false);
  dlg.layout_check()->setChecked(false);
  dlg.row("tab_font_px")->spin()->setValue(16);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_FALSE(got.back().show_mode_buttons);
  EXPECT_FALSE(got.back().mode_btn_layout_horizontal);
  EXPECT_EQ(got.back().tab_font_px, 16);
  EXPECT_EQ(got.back().left_panel_width, 420);
  EXPECT_EQ(dlg.settings(), got.back());

  // Several controls move at once here, yet the count goes only from 4 to 5. The field without a
  // control also returns to its default, although ordinary changes carry it over.
  dlg.reset_button()->click();
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got.back(), AdminSettings::defaults());
  EXPECT_EQ(dlg.settings(), AdminSettings::defaults());
  EXPECT_TRUE(dlg.visible_check()->isChecked());
  EXPECT_EQ(dlg.row("left_panel_width")->value(), 200);
}

TEST_F(TempStore, PanelWithoutRecordStartsFromTheStoreAndSaves) {
  AdminSettings stored;
  stored.right_panel_width = 300;
  ui::save_admin_settings(stored);
  // With no record given, the dialog reads the store itself, so the save above has to come first.
  AdminPanelDialog dlg(nullptr, std::nullopt, [](const AdminSettings&) {
    throw std::runtime_error("a failing window update is ignored");
  });
  EXPECT_EQ(dlg.settings(), stored);

  dlg.row("groupbox_padding")->spin()->setValue(20);  // the throwing callback is swallowed
  dlg.show();
  dlg.save_button()->click();
  AdminSettings expect = stored;
  expect.groupbox_padding = 20;
  EXPECT_EQ(ui::load_admin_settings(), expect);
  EXPECT_EQ(dlg.save_button()->text(), "✓ Kaydedildi");
  EXPECT_EQ(dlg.save_feedback_timer()->interval(), 1500);
  // The label comes back through a timer, so the wait has to turn the event loop. The limit of
  // 3000 ms is twice the timer's interval.
  EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.save_button()->text() == "💾 Kaydet"; }, 3000));

  // Closing hides the panel and keeps its record.
  dlg.close_button()->click();
  EXPECT_TRUE(dlg.isHidden());
  dlg.show();
  EXPECT_EQ(dlg.settings(), expect);
}

TEST_F(TempStore, TheWheelScrollsAPageOverRowsWithoutTheFocus) {
  std::vector<AdminSettings> got;
  AdminPanelDialog dlg(nullptr, AdminSettings::defaults(), [&](const AdminSettings& s) { got.push_back(s); });
  // The smallest allowed size makes the page taller than its view. Without that there would be no
  // scrolling to observe, which the ASSERT_GT below guards.
  dlg.resize(dlg.minimumSize());
  dlg.tabs()->setCurrentIndex(3);  // "Genel / Tablo": the most rows
  dlg.show();
  // A widget holds the keyboard focus only in the active window, and the last part of the test
  // depends on it. The event rounds that follow let the layout settle, so the scroll bar has its
  // range.
  QApplication::setActiveWindow(&dlg);
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  auto* page = qobject_cast<QScrollArea*>(dlg.tabs()->currentWidget());
  ASSERT_NE(page, nullptr);
  QScrollBar* bar = page->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0) << "the page fits: nothing to scroll";

  _SliderRow* row = dlg.row("groupbox_padding");
  const int value = row->value();
  for (QWidget* field : std::vector<QWidget*>{row->slider(), row->spin()}) {
    SCOPED_TRACE(field->metaObject()->className());
    bar->setValue(0);
    page->ensureWidgetVisible(field);
    const int before = bar->value();
    // Scrolls down unless bringing the field into view has already put the bar at its end. There a
    // downward notch could move nothing, so the wheel turns up instead.
    test::wheel_at(&dlg, test::centre_of(field), before < bar->maximum() ? -120 : 120);
    EXPECT_EQ(row->value(), value);
    EXPECT_NE(bar->value(), before);
  }
  EXPECT_TRUE(got.empty());

  // The focused field takes the wheel, and the change is reported.
  bar->setValue(0);
  page->ensureWidgetVisible(row->spin());
  row->spin()->setFocus(Qt::TabFocusReason);
  // The same kind of wheel event as above now changes the value, so the focus alone decides
  // between scrolling and editing. One notch gives one report.
  test::wheel_at(&dlg, test::centre_of(row->spin()), 120);
  EXPECT_NE(row->value(), value);
  EXPECT_EQ(got.size(), 1u);
}
