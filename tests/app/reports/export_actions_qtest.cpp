// The direct exports with scripted dialogs: the no-group refusal, cancelling, the three files with
// their status texts, the contract warnings of the JSON export and the failure boxes.
#include "app/reports/export_actions.h"

#include <gtest/gtest.h>

#include "app/scripted_prompts.h"
#include "cad_engine/reports/export_payload.h"
#include "cad_engine/reports/export_schema.h"
#include "platform/json_text.h"
#include "reports/payload_fixture.h"
#include "support/temp_dir.h"

namespace {

using namespace velkora;
using Json = nlohmann::ordered_json;

// Drives the JSON, PDF and Excel export handlers through hooks that feed them from the fixture's
// fields and record what they report. A test sets the fields, calls make(), queues save paths in
// prompts_ and calls the handlers, which finish before they return. It then checks the dialogs
// shown, the status texts, the log and the files in the temporary folder. The hooks capture the
// fixture and read its fields when called, so a change made after make() still takes effect, and
// the export object must not outlive the fixture.
class ExportActionsTest : public ::testing::Test {
 protected:
  app::ExportActions make() {
    app::ExportActions::Hooks h;
    h.build_payload = [this] {
      // Counted before the possible throw, so zero proves that the payload was never asked for,
      // not merely that no build succeeded.
      ++builds_;
      if (fail_build_) throw std::runtime_error("grup kaydı bozuk");
      return payload_;
    };
    h.group_count = [this] { return groups_; };
    h.drawing_path = [this] { return drawing_; };
    h.status = [this](const QString& t, int ms) { status_.emplace_back(t.toStdString(), ms); };
    h.log = [this](const std::string& e) { log_ += e; };
    // A fixed time makes the default file names exact: 7 March 2025, 14:05:09 becomes
    // 20250307_140509.
    h.clock = [] { return QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9)); };
    return app::ExportActions(std::move(h), prompts_);
  }
  QString in_dir(const char* name) const { return QString::fromStdString((dir_ / name).string()); }

  test::TempDir dir_;
  std::shared_ptr<test::ScriptedPrompts> prompts_ = std::make_shared<test::ScriptedPrompts>();
  Json payload_ = test::payload_fixture();
  // The hook's count decides whether an export may start. It is set apart from payload_, so the
  // two can differ.
  std::size_t groups_ = 5;
  // The inner dot is deliberate test data: only the last suffix is dropped, so the default name
  // contains "zemin.kat".
  QString drawing_ = "/projeler/zemin.kat.dxf";
  bool fail_build_ = false;
  int builds_ = 0;
  std::vector<std::pair<std::string, int>> status_;
  std::string log_;
};

TEST_F(ExportActionsTest, NoGroupShowsOnlyTheStatusText) {
  groups_ = 0;
  auto a = make();
  a._on_export_json_clicked();
  a._on_export_pdf_clicked();
  a._on_export_excel_clicked();
  EXPECT_TRUE(prompts_->shown.empty());
  // The refusal comes before the dialog and before the payload is built.
  EXPECT_EQ(builds_, 0);
  ASSERT_EQ(status_.size(), 3u);
  for (const auto& s : status_) EXPECT_EQ(s, std::make_pair(std::string("Export için en az bir seçim grubu olmalı."), 0));
}

TEST_F(ExportActionsTest, WritesEachFormWithItsDialogAndStatus) {
  auto a = make();
  // The answers are used up in order, one for each handler. The folder "alt" does not exist yet,
  // so the Excel export has to create it.
  prompts_->saves = {in_dir("r.json"), in_dir("r.pdf"), in_dir("alt/r.xlsx")};
  a._on_export_json_clicked();
  a._on_export_pdf_clicked();
  a._on_export_excel_clicked();
  const struct {
    const char* title;
    const char* name;
    const char* filter;
  } dialogs[] = {{"JSON dışa aktar", "metraj_zemin.kat_20250307_140509.json", "JSON dosyası (*.json)"},
                 {"PDF dışa aktar", "metraj_zemin.kat_20250307_140509.pdf", "PDF dosyası (*.pdf)"},
                 {"Excel dışa aktar", "metraj_zemin.kat_20250307_140509.xlsx", "Excel dosyası (*.xlsx)"}};
  ASSERT_EQ(prompts_->shown.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(prompts_->shown[i].kind, "save_file");
    EXPECT_EQ(prompts_->shown[i].title, dialogs[i].title);
    EXPECT_EQ(prompts_->shown[i].text, dialogs[i].name);  // a bare name: the dialog's own folder
    EXPECT_EQ(prompts_->shown[i].informative, dialogs[i].filter);
  }
  ASSERT_EQ(status_.size(), 3u);
  EXPECT_EQ(status_[0], std::make_pair("JSON yazıldı: " + in_dir("r.json").toStdString() + "  (5 grup)", 10000));
  EXPECT_EQ(status_[1], std::make_pair("PDF yazıldı: " + in_dir("r.pdf").toStdString() + "  (5 grup)", 10000));
  EXPECT_EQ(status_[2], std::make_pair("Excel yazıldı: " + in_dir("alt/r.xlsx").toStdString() + "  (5 grup)", 10000));
  EXPECT_EQ(test::read_file(dir_ / "r.json"), reports::export_payload_json_text(payload_));
  // The opening bytes show the kind of file: a PDF starts with "%PDF-", and an xlsx workbook is a
  // ZIP archive, which starts with "PK".
  EXPECT_EQ(test::read_file(dir_ / "r.pdf").substr(0, 5), "%PDF-");
  EXPECT_EQ(test::read_file(dir_ / "alt" / "r.xlsx").substr(0, 2), "PK");
  EXPECT_TRUE(log_.empty());  // the payload meets the contract
}

TEST_F(ExportActionsTest, DefaultNameWithoutADrawingAndCancelling) {
  drawing_.clear();
  auto a = make();
  // Without a drawing, "export" takes the place of the drawing's name.
  EXPECT_EQ(a.default_file_name("pdf"), "metraj_export_20250307_140509.pdf");
  a._on_export_pdf_clicked();  // cancelled
  EXPECT_EQ(prompts_->shown.size(), 1u);
  // The payload is built after a path has been chosen, so cancelling costs no build and leaves the
  // status and the folder untouched.
  EXPECT_EQ(builds_, 0);
  EXPECT_TRUE(status_.empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST_F(ExportActionsTest, JsonExportLogsTheFirstEightProblemsAndWritesAnyway) {
  payload_ = platform::json_parse(R"({"exported_at": 1, "file": 2, "ins_units": 3, "dxf_meta": [],
      "groups": [{"kind": "x", "name": 1, "color": "kırmızı", "visible": 0, "count": "3", "segment_count": 1.5}]})");
  // Guards the test's own premise: with ten problems, the limit of eight really cuts two off.
  ASSERT_EQ(reports::validate_export(payload_).size(), 10u);
  auto a = make();
  prompts_->saves = {in_dir("uyarili.json")};
  a._on_export_json_clicked();
  const auto problems = reports::validate_export(payload_);
  std::string expected = "[export] schema uyarıları:\n";
  for (int i = 0; i < 8; ++i) expected += "  - " + problems[i] + "\n";
  // The whole log is compared, so a ninth entry or a closing remark about the two left out would
  // fail here.
  EXPECT_EQ(log_, expected);
  EXPECT_EQ(test::read_file(dir_ / "uyarili.json"), reports::export_payload_json_text(payload_));
  ASSERT_EQ(status_.size(), 1u);
  // The number comes from the payload, which holds one group, not from the group_count hook, which
  // still answers 5.
  EXPECT_EQ(status_[0].first, "JSON yazıldı: " + in_dir("uyarili.json").toStdString() + "  (1 grup)");
}

TEST_F(ExportActionsTest, FailuresEndInTheirBoxes) {
  // A directory at the chosen path cannot be opened as a file, so all three writers fail at the
  // same place.
  std::filesystem::create_directories(dir_ / "engel");
  const QString blocked = in_dir("engel");
  auto a = make();
  // The fourth path is writable, so the last failure can come only from the payload build.
  prompts_->saves = {blocked, blocked, blocked, in_dir("x.json")};
  a._on_export_json_clicked();
  a._on_export_pdf_clicked();
  a._on_export_excel_clicked();
  fail_build_ = true;
  a._on_export_json_clicked();
  // prompts_->shown also holds the four save dialogs, so the error boxes are picked out by kind
  // and keep their order.
  std::vector<test::ScriptedPrompts::Shown> boxes;
  for (const auto& s : prompts_->shown)
    if (s.kind == "critical") boxes.push_back(s);
  ASSERT_EQ(boxes.size(), 4u);
  // The advice shared by the PDF and Excel boxes. The last JSON box is compared in full and ends
  // with the exception's own text.
  const std::string todo =
      "\n\nYapılacaklar:\n• Hedef klasöre yazma izniniz olduğundan emin olun\n• Aynı dosya başka bir programda açıksa "
      "kapatın\n• 'JSON export' yedeğini almak isteyebilirsiniz";
  EXPECT_EQ(boxes[0].title, "Export hatası");
  EXPECT_TRUE(boxes[0].text.startsWith("JSON yazılamadı:\n")) << boxes[0].text.toStdString();
  EXPECT_EQ(boxes[1].title, "PDF export hatası");
  EXPECT_TRUE(boxes[1].text.startsWith("PDF dosyası oluşturulamadı.\n\nTeknik ayrıntı: "));
  EXPECT_TRUE(boxes[1].text.endsWith(QString::fromStdString(todo)));
  EXPECT_EQ(boxes[2].title, "Excel export hatası");
  EXPECT_TRUE(boxes[2].text.startsWith("Excel dosyası oluşturulamadı.\n\nTeknik ayrıntı: "));
  EXPECT_TRUE(boxes[2].text.endsWith(QString::fromStdString(todo)));
  EXPECT_EQ(boxes[3].text, "JSON yazılamadı:\ngrup kaydı bozuk");
  EXPECT_TRUE(status_.empty());
  // The build fails before the target is opened, so no empty file is left behind.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "x.json"));
}

}  // namespace
