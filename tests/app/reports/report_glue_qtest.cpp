// The window's hand-offs of the takeoff to the reports, with scripted dialogs: the report button
// and the analytics dialog with no drawing, with no groups and after a calculation, the payload's
// reading of restored group records, failures that end in their boxes, and the payload of a
// drawing loaded from a file written by the direct exports and checked against the contract.
#include "app/reports/report_glue.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <cmath>

#include "app/drawing/load_flow.h"
#include "app/fixture_drawing.h"
#include "app/home_env.h"
#include "app/takeoff/selection_groups.h"
#include "app/takeoff_window.h"
#include "app/wait_for_load.h"
#include "cad_engine/reports/export_schema.h"
#include "cad_engine/ui/reports/analytics_dialog.h"
#include "cad_engine/ui/reports/report_dialog.h"
#include "platform/json_text.h"
#include "platform/paths.h"
#include "support/report_readers.h"
#include "support/temp_dir.h"

namespace {

using namespace velkora;
using Json = nlohmann::ordered_json;
using takeoff::SelectionGroup;

::testing::Environment* const g_home = ::testing::AddGlobalTestEnvironment(new test::TempHomeEnvironment);

// The fixed moment turns up in two forms: "2025-03-07T14:05:09" as the payload's exported_at and
// "20250307_140509" in the proposed file names. Its one-digit month, day, minutes and seconds show
// that both forms pad with zeros.
const QDateTime kNow(QDate(2025, 3, 7), QTime(14, 5, 9));

// A calculation as "Hesapla" stores it: one region with two items, and their totals.
Json calculation() {
  // Each item's final is raw × floor × apt: Priz 3 × 2 × 3 = 18, Kablo 1.5 × 2 × 3 = 9.0. With a
  // single region the totals equal those finals, so a change to a raw value or a multiplier must
  // be carried into both places.
  return platform::json_parse(R"({"regions": [{"region_idx": 0, "name": "Zemin kat", "rect": [0.0, 0.0, 40.0, 10.0],
    "floor_multiplier": 2, "apartment_multiplier": 3, "items": {
      "Priz": {"kind": "symbol", "raw": 3, "unit": "adet", "floor": 2, "apt": 3, "final": 18},
      "Kablo": {"kind": "cable", "raw": 1.5, "unit": "m", "floor": 2, "apt": 3, "final": 9.0}}}],
    "totals": {"Priz": {"kind": "symbol", "unit": "adet", "total": 18},
               "Kablo": {"kind": "cable", "unit": "m", "total": 9.0}}})");
}

// Puts groups and calculation results straight into the window, past the tools and the "Hesapla"
// button, so a test can feed forms those would not make. Dialogs and file boxes are answered by
// the scripted prompts of the base.
struct ReportWindow : test::TakeoffWindow {
  // The tests pass 0 segments for a window with no drawing; the default 8 gives segment indices 0
  // to 7.
  explicit ReportWindow(std::size_t segments = 8) : TakeoffWindow(segments) {
    // Set before a test can build a payload, so that exported_at and the proposed names can be
    // compared as exact text.
    glue().set_clock([] { return kNow; });
  }
  app::ReportGlue& glue() { return win->report_glue(); }
  // Takes the record form in which restored groups arrive, so values of an unusual type reach the
  // window as they would from a saved project. The keys are worked out from the same group that is
  // appended.
  void commit(const Json& record) {
    const SelectionGroup g = SelectionGroup::from_record(record);
    win->selection_groups()._append_group(g, app::commit_keys_for(g));
  }
  // Replaces the whole result. The parameter is a copy that is then moved, so the caller's Json
  // stays usable for later comparisons.
  void calculate(Json results) { scene()._calculated_results = std::make_shared<const Json>(std::move(results)); }
  // Scripts the next dialog: records what the window handed to it and closes it.
  void expect_dialog(Json* payload, QString* folder = nullptr, QWidget** parent = nullptr) {
    // The script runs later, when the window executes its dialog, and then writes through the
    // pointers copied here. What they point to must live until that call returns. One script
    // serves one dialog, so a test queues one before each click that opens one.
    prompts->dialogs.push_back([=](QDialog& d) {
      // A dialog of another type leaves the plain string "analytics" in place of a payload. That
      // string does not prove which dialog came up, so the tests check the recorded title too.
      if (auto* r = dynamic_cast<ui::MetrajReportDialog*>(&d)) {
        *payload = r->payload();
        if (folder) *folder = r->default_dir();
      } else {
        *payload = Json("analytics");
      }
      if (parent) *parent = d.parentWidget();
      return int(QDialog::Accepted);
    });
  }
};

// The same slot runs with and without a drawing. Without one the file falls back to "?" and the
// dialog's start folder to the home folder; with one they come from the drawing's path.
TEST(ReportGlue, ReportButtonHandsThePayloadOfTheDrawingOnScreenToTheDialog) {
  const QString home = QString::fromStdString(platform::home_dir().string());
  const struct {
    const char* label;
    std::size_t segments;
    QString path;
    const char* file;
    QString folder;
  } cases[] = {
      {"no drawing", 0, QString(), "?", home},
      {"a drawing without groups", 8, "/projeler/zemin kat/plan.dxf", "/projeler/zemin kat/plan.dxf",
       "/projeler/zemin kat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ReportWindow f(c.segments);
    // Only the path is set and no file is read, so the drawing's metadata stays empty and the unit
    // stays "—" in this case as well.
    if (!c.path.isEmpty()) f.win->load_flow()._current_path = c.path;
    EXPECT_EQ(f.ui()._btn_metraj_report->isEnabled(), c.segments > 0);
    Json payload;
    QString folder;
    QWidget* parent = nullptr;
    f.expect_dialog(&payload, &folder, &parent);
    // Called directly because a disabled button ignores clicks, and with no drawing the button is
    // disabled.
    f.glue()._on_metraj_report_clicked();
    ASSERT_EQ(f.prompts->shown.size(), 1u);
    EXPECT_EQ(f.prompts->shown[0].kind, "exec_dialog");
    EXPECT_EQ(f.prompts->shown[0].title, "📋 Metraj raporu");
    EXPECT_EQ(parent, f.win.get());
    EXPECT_EQ(folder, c.folder);
    // The complete payload without a calculation: metraj_calculated, regions and totals are
    // absent, not null or empty.
    Json expected = {{"exported_at", "2025-03-07T14:05:09"}, {"file", c.file}, {"ins_units", "—"},
                     {"dxf_meta", Json::object()}, {"groups", Json::array()}};
    // Compared as dumped text because Json equality treats an integer and a float of the same
    // value as equal, and a report reader may not.
    EXPECT_EQ(platform::json_dump(payload, -1), platform::json_dump(expected, -1));
  }
}

TEST(ReportGlue, AnalyticsAndDirectExportsRefuseWithoutCalculationOrGroups) {
  // Three states count as not calculated: no result at all, an empty object, and an object whose
  // regions and totals are both empty. Each must end in the same information box.
  const struct {
    const char* label;
    Json results;
  } calculations[] = {
      {"none", nullptr},
      {"empty", Json::object()},
      {"no region and no total", {{"regions", Json::array()}, {"totals", Json::object()}}},
  };
  for (const auto& c : calculations) {
    SCOPED_TRACE(c.label);
    ReportWindow f;
    // A null entry means the setter is not called, which leaves the scene's result as the window
    // created it.
    if (!c.results.is_null()) f.calculate(c.results);
    f.glue()._on_metraj_pro_analysis_clicked();
    // Exactly one box, and it is the information box, so the analytics dialog did not open behind
    // it.
    ASSERT_EQ(f.prompts->shown.size(), 1u);
    EXPECT_EQ(f.prompts->shown[0].kind, "information");
    EXPECT_EQ(f.prompts->shown[0].title, "Önce hesap yapın");
    EXPECT_EQ(f.prompts->shown[0].text,
              "Profesyonel analiz için önce 'Hesapla' butonuyla metraj hesabı yapmanız gerekir.");
  }

  ReportWindow f;
  f.calculate(calculation());  // a calculation does not stand in for groups
  // No save answer is queued and no box may be recorded: the three exports must stop before they
  // ask for a file name. The refusal goes to the status line, which is read once, after the last
  // of them.
  f.glue()._on_export_json_clicked();
  f.glue()._on_export_pdf_clicked();
  f.glue()._on_export_excel_clicked();
  EXPECT_TRUE(f.prompts->shown.empty());
  EXPECT_EQ(f.status(), "Export için en az bir seçim grubu olmalı.");
}

TEST(ReportGlue, CalculatedTakeoffReachesTheReportButtonAndTheAnalyticsDialog) {
  ReportWindow f;
  // The record has no "kind" and is read as a symbol group; the cable group below has to name its
  // kind.
  f.commit({{"name", "Priz"}, {"color", "#ffef4444"}, {"handles", {"A1", "A2", "A3"}},
            {"points", {{1.0, 2.0}, {3.0, 4.0}, {5.0, 6.0}}}, {"region_idx", 0}});
  f.commit({{"kind", "cable"}, {"name", "Kablo"}, {"color", "#ff3b82f6"}, {"seg_idx", {0, 1}}, {"region_idx", nullptr}});
  f.calculate(calculation());

  Json payload;
  f.expect_dialog(&payload);
  // A real click this time, which also proves that the button is connected to the slot. It needs
  // the default window with segments, where the button is enabled.
  f.ui()._btn_metraj_report->click();
  ASSERT_EQ(f.prompts->count("exec_dialog"), 1u);
  EXPECT_EQ(payload["groups"].size(), 2u);
  EXPECT_EQ(payload["metraj_calculated"], true);
  // Regions and totals must pass into the payload unchanged. calculation() builds a fresh value on
  // each call, so the expected side cannot have been altered by the window.
  EXPECT_EQ(platform::json_dump(payload["regions"], -1), platform::json_dump(calculation()["regions"], -1));
  EXPECT_EQ(platform::json_dump(payload["totals"], -1), platform::json_dump(calculation()["totals"], -1));

  Json analytics;
  QWidget* parent = nullptr;
  f.expect_dialog(&analytics, nullptr, &parent);
  f.glue()._on_metraj_pro_analysis_clicked();
  // The list of shown boxes still holds the report dialog at index 0, so the analytics dialog is
  // entry 1.
  ASSERT_EQ(f.prompts->shown.size(), 2u);
  EXPECT_EQ(f.prompts->shown[1].kind, "exec_dialog");
  EXPECT_EQ(f.prompts->shown[1].title, "📊 Profesyonel metraj analizi");
  EXPECT_EQ(analytics, "analytics");
  EXPECT_EQ(parent, f.win.get());
}

// The window's style sheet gives every table cell one text colour; the analytics dialog's status
// words and region totals keep their own colours over it.
TEST(ReportGlue, AnalyticsCellsKeepTheirColoursUnderTheWindowStyle) {
  ReportWindow f;
  f.commit({{"name", "Priz"}, {"handles", {"A1"}}, {"points", {{1.0, 2.0}}}});
  Json calc = calculation();
  // The two items get different statuses so that one table shows two status colours: red for
  // "insufficient", green for "ok".
  calc["regions"][0]["items"]["Priz"]["stock_status"] = "insufficient";
  calc["regions"][0]["items"]["Kablo"]["stock_status"] = "ok";
  f.calculate(calc);

  // Pixels of the cell's text within a few steps of `colour`.
  auto coloured_pixels = [](QTableWidget* t, int row, int col, const QColor& colour) {
    // visualItemRect gives viewport coordinates, so the viewport is grabbed and not the whole
    // table, whose headers would shift the cell.
    const QImage shot = t->viewport()->grab().toImage();
    const QRect cell = t->visualItemRect(t->item(row, col));
    int n = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
      for (int x = cell.left(); x <= cell.right(); ++x) {
        const QColor p = shot.pixelColor(x, y);
        // The sum of the three channel differences is compared with 40, and the resulting true or
        // false is added as 1 or 0. Against #dc2626 (220, 38, 38) a pixel (230, 50, 45) differs by
        // 10 + 12 + 7 = 29 and counts; pure white differs by 35 + 217 + 217 and does not.
        n += std::abs(p.red() - colour.red()) + std::abs(p.green() - colour.green()) +
                 std::abs(p.blue() - colour.blue()) < 40;
      }
    return n;
  };
  std::vector<std::string> found;
  // Capturing by reference works because the script runs inside the slot call at the end of the
  // test, while these locals still exist.
  f.prompts->dialogs.push_back([&](QDialog& d) {
    // The scripted prompts do not show a dialog, so the script does it and waits for exposure
    // before any cell is grabbed.
    d.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
    auto* tabs = d.findChild<QTabWidget*>("metrajAnalyticsTabs");
    const struct {
      int tab;
      const char* table;
      int row, col;
      const char* colour;
    } cells[] = {{3, "matchTable", 0, 5, "#dc2626"},  // "⚠ Yetersiz" comes first, the worst status
                 {3, "matchTable", 1, 5, "#22c55e"},
                 {1, "regionMatrixTable", 0, 2, "#a78bfa"}};
    for (const auto& c : cells) {
      // A table on a tab that is not current may not be laid out yet. The short wait lets the
      // events of the switch run before its cell is measured.
      tabs->setCurrentIndex(c.tab);
      QTest::qWait(30);
      auto* table = d.findChild<QTableWidget*>(c.table);
      // Antialiased edges blend into the background and fall outside the tolerance, so a handful
      // of matching pixels is enough.
      if (coloured_pixels(table, c.row, c.col, QColor(c.colour)) > 5) found.push_back(c.colour);
    }
    return int(QDialog::Accepted);
  });
  f.glue()._on_metraj_pro_analysis_clicked();
  // The list names the colours that were seen, so a failure shows which is missing. It also fails
  // if the dialog never opened, since the list then stays empty.
  EXPECT_EQ(found, (std::vector<std::string>{"#dc2626", "#22c55e", "#a78bfa"}));
}

// Groups that come back from a project package keep their saved values, of whatever form; the
// payload reads each by its fallbacks. Segment i of the window's scene runs from (10 i, 0) to
// (10 i + 5, 5 + i).
TEST(ReportGlue, PayloadReadsEachGroupRecordByItsFallbacks) {
  // Segment 0 runs from (0, 0) to (5, 5) and segment 1 from (10, 0) to (15, 6), so the sum is √50
  // + √61, about 14.88.
  const double len01 = std::hypot(5.0, 5.0) + std::hypot(5.0, 6.0);
  const struct {
    const char* label;
    // The second symbol record mixes types on purpose: the name 12 becomes "12", the colour 5
    // becomes "#cccccc", and visible 0 becomes false. Of its four points only [1.0, 2.0] is a
    // complete pair and is kept, while count stays 3 because it follows the handles.
    Json record;
    // The expected group lists the keys in output order. Optional ones are left out when there is
    // no value: a null region_idx, or the length of a cable whose index list holds "1" or 8 (valid
    // are 0 to 7). segment_count is still 2 there, as it counts list entries. Colours lose their
    // alpha, the text price "12.5" becomes a number, and product_id does not appear.
    Json group;
  } cases[] = {
      {"symbol group as the tools make it",
       {{"name", "Priz"}, {"color", "#80ff0000"}, {"handles", {"A1", "A2", "A3"}},
        {"points", {{0.5, 1.5}, {2.0, 3.0}, {4.0, 5.0}}}, {"region_idx", 1}},
       {{"kind", "symbol"}, {"name", "Priz"}, {"color", "#ff0000"}, {"visible", true}, {"count", 3},
        {"handles", {"A1", "A2", "A3"}}, {"positions", {{0.5, 1.5}, {2.0, 3.0}, {4.0, 5.0}}}, {"region_idx", 1}}},
      {"restored symbol group of other forms",
       platform::json_parse(R"({"name": 12, "color": 5, "handles": ["H1", 7, "H3"],
                                "points": [[0.5, null], [1.0, 2.0], [3.0], "x"], "region_idx": null, "visible": 0})"),
       {{"kind", "symbol"}, {"name", "12"}, {"color", "#cccccc"}, {"visible", false}, {"count", 3},
        {"handles", {"H1", "7", "H3"}}, {"positions", {{1.0, 2.0}}}}},
      {"cable group",
       {{"kind", "cable"}, {"name", "Kablo"}, {"color", "#ff0e7490"}, {"seg_idx", {0, 1}}, {"region_idx", nullptr}},
       {{"kind", "cable"}, {"name", "Kablo"}, {"color", "#0e7490"}, {"visible", true}, {"segment_count", 2},
        {"length_dxf_units", len01}}},
      {"cable group with an index that is no integer",
       platform::json_parse(R"({"kind": "cable", "name": "K", "seg_idx": [0, "1"]})"),
       {{"kind", "cable"}, {"name", "K"}, {"color", "#cccccc"}, {"visible", true}, {"segment_count", 2}}},
      {"cable group with an index beyond the buffer",
       {{"kind", "cable"}, {"name", "K"}, {"seg_idx", {0, 8}}},
       {{"kind", "cable"}, {"name", "K"}, {"color", "#cccccc"}, {"visible", true}, {"segment_count", 2}}},
      {"loose-line group",
       {{"kind", "exploded"}, {"seg_idx", {2, 3, 4}}, {"visible", false}, {"region_idx", 0}},
       {{"kind", "exploded"}, {"name", "?"}, {"color", "#cccccc"}, {"visible", false}, {"segment_count", 3},
        {"region_idx", 0}}},
      {"stock keys of a restored group",
       platform::json_parse(R"({"name": "P", "product_id": "abc", "product_sku": "SKU-1", "unit_price": "12.5"})"),
       {{"kind", "symbol"}, {"name", "P"}, {"color", "#cccccc"}, {"visible", true}, {"count", 0},
        {"handles", Json::array()}, {"positions", Json::array()}, {"product_sku", "SKU-1"}, {"unit_price", 12.5}}},
  };
  ReportWindow f;
  // All records share one window, so a record that needs fallbacks must not disturb its
  // neighbours. The payload keeps the order of the commits, which lets index i pair a case with
  // its group.
  for (const auto& c : cases) f.commit(c.record);
  const Json payload = f.glue()._build_export_payload();
  // Stops the test if a group was dropped, since the loop below would then pair cases with the
  // wrong groups.
  ASSERT_EQ(payload["groups"].size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].label);
    EXPECT_EQ(platform::json_dump(payload["groups"][i], -1), platform::json_dump(cases[i].group, -1));
  }
}

TEST(ReportGlue, AGroupNoFallbackCoversEndsInTheBoxesAndOpensNoDialog) {
  test::TempDir dir;
  ReportWindow f;
  // The handles are a string where a list is expected. The record is accepted when it is
  // committed; the error comes when a payload is built from it.
  f.commit({{"name", "Bozuk"}, {"handles", "A1"}});
  // Without a calculation the analytics slot would stop at its information box and never reach the
  // faulty group.
  f.calculate(calculation());

  f.glue()._on_metraj_report_clicked();
  f.glue()._on_metraj_pro_analysis_clicked();
  // An empty queue would count as a cancelled save box, and the export would end quietly without
  // its error.
  f.prompts->saves.push_back(QString::fromStdString((dir / "x.json").string()));
  f.glue()._on_export_json_clicked();

  // In the order of the three calls above. Only the start of each text is fixed here; the
  // technical detail behind it must name the group and the field, which the loop checks.
  const std::vector<std::pair<QString, QString>> boxes = {
      {"Rapor hatası", "Rapor verisi oluşturulamadı.\n\nTeknik ayrıntı: "},
      {"Analiz hatası", "Analiz verisi oluşturulamadı.\n\nTeknik ayrıntı: "},
      {"Export hatası", "JSON yazılamadı:\n"},
  };
  EXPECT_EQ(f.prompts->count("exec_dialog"), 0u);
  ASSERT_EQ(f.prompts->count("critical"), boxes.size());
  std::size_t k = 0;
  for (const auto& shown : f.prompts->shown) {
    // Skipping other boxes keeps k in step with the expected list even when a save box is recorded
    // among them.
    if (shown.kind != "critical") continue;
    EXPECT_EQ(shown.title, boxes[k].first);
    EXPECT_TRUE(shown.text.startsWith(boxes[k].second)) << shown.text.toStdString();
    EXPECT_TRUE(shown.text.contains("'Bozuk' grubunun \"handles\" alanı liste değil")) << shown.text.toStdString();
    ++k;
  }
  // A failed export must leave no file, not even an empty one.
  EXPECT_FALSE(std::filesystem::exists(dir / "x.json"));
}

// A drawing read from a file, as the user opens it: its load report and unit label reach the
// payload, and what the direct exports write opens in independent readers.
TEST(ReportGlue, DirectExportsOfALoadedDrawingMeetTheContract) {
  test::TempDir dir;
  // The space, the ampersand and the angle brackets test names that need escaping in markup and
  // quoting elsewhere.
  const auto dxf = test::write_six_line_dxf(dir.path(), "zemin & <kat>.dxf");
  ReportWindow f(0);
  f.win->load_flow()._open_dxf_path(QString::fromStdString(dxf.string()));
  // Loading finishes after the open call has returned, so the scene must not be read before this
  // wait succeeds.
  ASSERT_TRUE(test::wait_for_load(*f.win));
  ASSERT_EQ(f.scene().segment_count(), 6u);
  // The cable segments are looked up by layer, so the test does not depend on the order in which
  // the loader stores them.
  Json cable_idx = Json::array();
  for (std::size_t i = 0; i < 6; ++i)
    if (f.scene()._layer_per_segment->at(i) == "CABLE") cable_idx.push_back(i);
  ASSERT_EQ(cable_idx.size(), 2u);
  f.commit({{"name", "Priz"}, {"color", "#ffef4444"}, {"handles", {"1F", "20"}}, {"points", {{1.0, 2.0}, {3.0, 4.0}}},
            {"region_idx", 0}});
  f.commit({{"kind", "cable"}, {"name", "Kablo · CABLE · (255,0,0)"}, {"color", "#80ff0000"}, {"seg_idx", cable_idx},
            {"region_idx", nullptr}});
  f.commit({{"kind", "exploded"}, {"name", "Serbest"}, {"seg_idx", {0, 1}}, {"region_idx", nullptr}});
  f.calculate(calculation());

  const Json payload = f.glue()._build_export_payload();
  EXPECT_EQ(payload["file"], dxf.string());
  EXPECT_TRUE(payload["dxf_meta"].contains("dxfversion")) << platform::json_dump(payload["dxf_meta"], -1);
  // The two segments on the CABLE layer measure 160 drawing units together.
  EXPECT_EQ(payload["groups"][1]["length_dxf_units"], 160.0);

  const struct {
    const char* file;
    void (app::ReportGlue::*op)();
    const char* verb;
  } exports[] = {{"rapor.json", &app::ReportGlue::_on_export_json_clicked, "JSON"},
                 {"rapor.pdf", &app::ReportGlue::_on_export_pdf_clicked, "PDF"},
                 {"rapor.xlsx", &app::ReportGlue::_on_export_excel_clicked, "Excel"}};
  for (const auto& e : exports) {
    SCOPED_TRACE(e.file);
    const QString target = QString::fromStdString((dir / e.file).string());
    f.prompts->saves.push_back(target);
    (f.glue().*e.op)();
    // The save box is the last one recorded, so success opens no further box; it is reported on
    // the status line.
    EXPECT_EQ(f.prompts->shown.back().kind, "save_file");
    // The proposal joins the drawing's base name and the clock, for example "metraj_zemin &
    // <kat>_20250307_140509.pdf". The file itself goes to the path the scripted box returned.
    EXPECT_EQ(f.prompts->shown.back().text, QStringLiteral("metraj_zemin & <kat>_20250307_140509.") +
                                                QFileInfo(target).suffix());
    EXPECT_EQ(f.status(), QString::fromUtf8(e.verb) + " yazıldı: " + target + "  (3 grup)");
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / e.file));
  }
  EXPECT_EQ(f.prompts->count("critical"), 0u);

  const Json written = platform::json_parse(test::read_file(dir / "rapor.json"));
  // Equality holds down to exported_at because the clock stands still between the two builds.
  EXPECT_EQ(platform::json_dump(written, -1), platform::json_dump(payload, -1));
  // The skip comes last, so everything above is still checked on a machine without Python.
  if (!test::have_python()) GTEST_SKIP() << "python3 missing";
  const auto schema = dir / "schema.json";
  test::write_file(schema, platform::json_dump(reports::EXPORT_SCHEMA, 2));
  EXPECT_EQ(test::python_json_report(schema, {dir / "rapor.json"}), "rapor.json nobom same []\n");
}

}  // namespace
