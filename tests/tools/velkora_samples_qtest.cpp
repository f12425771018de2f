// `make samples`: the samples tool run into a fresh folder, and every file it writes opened in an
// independent reader (Python's json and jsonschema, openpyxl with the stored formula results,
// LibreOffice Calc, poppler's pdffonts and pdftotext, the CSV's bytes).
#include <gtest/gtest.h>

#include <map>

#include <QProcess>

#include "cad_engine/reports/export_schema.h"
#include "platform/json_text.h"
#include "platform/unicode.h"
#include "support/report_readers.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace {

using namespace velkora;
using Json = nlohmann::ordered_json;

// The tool runs once for the whole suite, and the tests then inspect what it left behind: its exit
// status, its combined output and the files in one shared temporary folder. These are static
// because gtest builds a new fixture object for each test, while the suite set-up runs a single
// time. Tests that need an outside reader skip when it is not installed; the checks on the tool's
// own result and on the CSV need none. Some tests add files of their own to the folder, so new
// names must not clash with the tool's.
class Samples : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir();
    // Run here without test assertions: a failure while the suite is set up would only show as
    // skipped tests. The first test checks how the tool ended.
    QProcess p;
    p.start(test::qpath(test::bin_dir() / "velkora-samples"), {test::qpath(dir_->path())});
    // The limit is in milliseconds, so the tool gets ten minutes. A failed start, a timeout and a
    // crash all leave this false.
    finished_ = p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit;
    // An exit code means something only after a normal exit; -1 keeps a run that broke off from
    // passing as 0.
    exit_code_ = finished_ ? p.exitCode() : -1;
    // Standard output comes first and standard error after it, so the text does not show how the
    // two interleaved in time.
    output_ = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).toStdString();
  }
  static void TearDownTestSuite() {
    // The pointer is cleared so that nothing stale remains if the suite is repeated in the same
    // process; set-up then makes a new folder.
    delete dir_;
    dir_ = nullptr;
  }
  // Valid only between suite set-up and tear-down, since it dereferences `dir_`.
  static std::filesystem::path file(const char* name) { return dir_->path() / name; }
  static test::TempDir* dir_;
  static std::string output_;
  static bool finished_;
  static int exit_code_;
};
test::TempDir* Samples::dir_ = nullptr;
std::string Samples::output_;
bool Samples::finished_ = false;
int Samples::exit_code_ = -1;

TEST_F(Samples, EveryWriterFamilySucceeds) {
  EXPECT_TRUE(finished_) << output_;
  EXPECT_EQ(exit_code_, 0) << output_;
  // Checked apart from the exit code. The loop below also demands an explicit "ok" for each listed
  // sample, so one that was silently left out fails as well.
  EXPECT_EQ(output_.find("FAILED"), std::string::npos) << output_;
  for (const char* line : {"sample metraj: ok", "sample stok_hareketleri: ok", "sample stok_raporu: ok",
                           "sample proje: ok", "sample toplu_analiz: ok", "sample depodan_dusum.pdf: ok"})
    EXPECT_NE(output_.find(line), std::string::npos) << output_;
  // Only existence is tested here; the later tests open the files and look at their contents.
  for (const char* name : {"metraj.json", "metraj.xlsx", "metraj.pdf", "stok_raporu.json", "stok_raporu.xlsx",
                           "stok_raporu.pdf", "stok_hareketleri.csv", "stok_hareket_ozet.pdf"})
    EXPECT_TRUE(std::filesystem::is_regular_file(file(name))) << name;
}

TEST_F(Samples, JsonFilesReadBackAndTheTakeoffMeetsTheContract) {
  if (!test::have_python()) GTEST_SKIP() << "python3 missing";
  const auto schema = dir_->path() / "schema.json";
  // The schema is written out from the library's own constant, so Python validates against the
  // same contract the C++ code carries.
  test::write_file(schema, platform::json_dump(reports::EXPORT_SCHEMA));
  EXPECT_EQ(test::python_json_report(schema, {file("metraj.json")}), "metraj.json nobom same []\n");
  // The stock report is read back with an empty path in place of a schema.
  EXPECT_EQ(test::python_json_report({}, {file("stok_raporu.json")}), "stok_raporu.json nobom same []\n");
  const Json takeoff = platform::json_parse(test::read_file(file("metraj.json")));
  EXPECT_EQ(takeoff["regions"].size(), 2u);
  std::map<std::string, int> kinds;
  // A kind seen for the first time starts at 0, and a kind that never occurs reads as 0 below, so
  // its expectation fails instead of throwing.
  for (const Json& g : takeoff["groups"]) ++kinds[g["kind"].get<std::string>()];
  EXPECT_GE(kinds["symbol"], 3);
  EXPECT_GE(kinds["cable"], 2);
  EXPECT_EQ(kinds["exploded"], 1);
}

TEST_F(Samples, ProjectPackageOpensInZipfileAndCarriesTheTakeoff) {
  // Repeated ahead of the skip so that packaging is still checked on a machine without Python.
  EXPECT_NE(output_.find("sample proje: ok"), std::string::npos) << output_;
  if (!test::have_python()) GTEST_SKIP() << "python3 missing";
  // The first argument is the package and the second the takeoff JSON. `testzip()` returns None
  // when every member's checksum matches. The script then compares the manifest's hash with the
  // packed drawing, and the saved state with the separately exported takeoff.
  const std::string script = R"(import sys, zipfile, json, hashlib
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
print([i.filename for i in z.infolist()], {i.compress_type for i in z.infolist()})
m = json.loads(z.read('manifest.json'))
print(m['dxf']['sha256'] == hashlib.sha256(z.read('dxf/plan.dxf')).hexdigest())
s = json.loads(z.read('state.json'))
t = json.load(open(sys.argv[2], encoding='utf-8'))
print(len(s['selection_groups']) == len(t['groups']), [r['name'] for r in s['region_defs']], s['calculated_results']['totals'] == t['totals'])
)";
  // The set {8} means that all members use deflate. The member order is part of the expectation
  // too.
  EXPECT_EQ(test::run_python_script(script, {test::qpath(file("proje.qelm")), test::qpath(file("metraj.json"))}),
            "['manifest.json', 'state.json', 'dxf/plan.dxf'] {8}\nTrue\nTrue ['Zemin kat', 'Normal katlar'] True\n");
}

TEST_F(Samples, WorkbooksOpenWithTheirStoredSums) {
  if (!test::have_python()) GTEST_SKIP() << "python3 missing";
  const Json takeoff = platform::json_parse(test::openpyxl_dump(file("metraj.xlsx")));
  EXPECT_EQ(takeoff["sheets"], Json::array({"Özet", "Semboller", "Kablolar", "Metraj"}));
  const Json& cells = takeoff["Kablolar"]["cells"];
  double sum = 0;
  int row = 2;
  // Data starts in row 2, under the header, and the loop stops at the first E cell that is not a
  // number. The total's formula is read as text, so it ends the loop: with data in rows 2 to 4,
  // `row` stops at 5 and the formula must be =SUM(E2:E4).
  for (; cells.contains("E" + std::to_string(row)) && cells["E" + std::to_string(row)]["v"].is_number(); ++row)
    sum += cells["E" + std::to_string(row)]["v"].get<double>();
  const Json& total = cells["E" + std::to_string(row)];
  EXPECT_EQ(total["v"], "=SUM(E2:E" + std::to_string(row - 1) + ")");
  // openpyxl does not calculate formulas, so this is the result the writer stored beside the
  // formula, compared with a sum made here.
  EXPECT_NEAR(total["cached"].get<double>(), sum, 1e-9);
  EXPECT_GT(sum, 0);
  const Json stock = platform::json_parse(test::openpyxl_dump(file("stok_raporu.xlsx")));
  EXPECT_EQ(stock["sheets"], Json::array({"Urunler", "Hareketler"}));

  // The openpyxl checks above have already run by now; this skip leaves out only the LibreOffice
  // part.
  if (!test::have_tool("soffice")) GTEST_SKIP() << "LibreOffice missing";
  const auto sheets = test::libreoffice_csv_sheets(file("metraj.xlsx"), dir_->path() / "lo");
  std::map<std::string, std::string> by_name(sheets.begin(), sheets.end());
  ASSERT_TRUE(by_name.count("Kablolar"));
  EXPECT_NE(by_name["Kablolar"].find(",,TOPLAM,,"), std::string::npos) << by_name["Kablolar"];
  EXPECT_NE(by_name["Metraj"].find("GENEL TOPLAM"), std::string::npos);
}

TEST_F(Samples, PdfsEmbedTheirFontsAndReadAsText) {
  if (!test::have_tool("pdffonts") || !test::have_tool("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  const struct {
    const char* name;
    std::vector<std::string> texts;
  } pdfs[] = {
      {"metraj.pdf",
       {"Velkora — Metraj Raporu", "Dosya bilgileri", "plan.dxf", "Sembol grupları", "Anahtar & <komütatör>",
        "Kablo grupları", "Metraj raporu (region × kat × daire)", "Zemin kat", "Normal katlar", "Genel toplam"}},
      {"stok_raporu.pdf", {"Stok Raporu", "Ürünler", "Anahtar & <komütatör>", "Hareket Geçmişi", "Sayfa 1"}},
      {"stok_hareket_ozet.pdf", {"Stok hareketleri — özet", "Priz (topraklı)"}},
  };
  for (const auto& p : pdfs) {
    SCOPED_TRACE(p.name);
    const auto rows = test::pdf_font_rows(file(p.name));
    // Without this, a PDF that lists no fonts would pass the loop below untested.
    EXPECT_FALSE(rows.empty());
    for (const std::string& row : rows) EXPECT_NE(row.find(" yes "), std::string::npos) << "not embedded: " << row;
    // The texts must appear in the listed order, which pins the order of the sections. The name
    // with & and < shows that markup characters reach the page as plain text.
    test::expect_in_order(test::pdf_text(file(p.name)), p.texts);
  }
}

TEST_F(Samples, LedgerCsvIsUtf8WithAByteOrderMark) {
  const std::string csv = test::read_file(file("stok_hareketleri.csv"));
  ASSERT_GE(csv.size(), 3u);
  EXPECT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_TRUE(platform::is_valid_utf8(csv));
  // The header begins after the three mark bytes, so 3 is also taken off the position of the first
  // CRLF to get its length.
  EXPECT_EQ(csv.substr(3, csv.find("\r\n") - 3),
            "id,created_at,product_id,product_name,type,quantity,unit_price,total_price,project");
  // Quantity times unit price gives the total: 92.0 x 42.5 = 3910.0.
  EXPECT_NE(csv.find("Priz (topraklı),OUT,92.0,42.5,3910.0,plan\r\n"), std::string::npos) << csv;
}

}  // namespace
