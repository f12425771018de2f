// The batch analysis engine: which drawings a folder gives, the record of one drawing, and the
// workbook read back by independent readers (openpyxl with cached values, LibreOffice).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cad_engine/reports/batch_jobs.h"
#include "cad_engine/reports/batch_processor.h"
#include "platform/python_oracle.h"
#include "reports/batch_fixture.h"
#include "support/temp_dir.h"

namespace velkora::reports {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_batch_plan;
using test::write_file;

// Works on the path text alone and does not resolve links, so a file reached through a link keeps
// the link's name in the result.
std::vector<std::string> relative(const std::vector<fs::path>& paths, const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(p.lexically_relative(root).string());
  return out;
}

// The tree of the folder tests: two names of one file by a link, names that differ only in
// letter case, a folder named like a drawing, a link back up the tree, links that lead nowhere, a
// hard link, a file that is no drawing at all and one that is not named as a drawing.
struct Tree {
  // Owns the folder that all paths of the tree lie in. Tests that write reports put them in here
  // too, so they have to list the drawings first if a report is not to be part of the tree.
  TempDir dir;
  fs::path root() const { return dir.path(); }
  Tree() {
    write_batch_plan(dir / "a.DXF", {"PRIZ", "LAMBA", "PRIZ"});
    write_batch_plan(dir / "sub/b.dxf", {"Priz"});
    // This name and the next differ only in case, so the tree needs a file system that tells them
    // apart. On another one the second plan would overwrite the first and the expected lists would
    // not fit.
    write_batch_plan(dir / "Plan.dxf", {});
    write_batch_plan(dir / "plan.dxf", {"LAMBA"});
    write_batch_plan(dir / "klasor.dxf/c.dxf", {"PANO"});
    write_file(dir / "bozuk.dxf", "bu bir çizim değil\n");
    // The content begins like a drawing, so a listing that looked inside files instead of at names
    // could pick it up.
    write_file(dir / "notlar.txt", "0\nSECTION\n");
    fs::create_symlink(dir / "a.DXF", dir / "link.dxf");
    // Points from sub back to the root, which makes a cycle for a walk that follows links. The
    // folder sub has to exist by now, which the plan b.dxf written above sees to.
    fs::create_directory_symlink(dir.path(), dir / "sub/yukari");
    // The target is not created anywhere in the tree, so this link dangles. The next one points to
    // itself and cannot be resolved at all.
    fs::create_symlink(dir / "yok.dxf", dir / "kayip.dxf");
    fs::create_symlink(dir / "dongu.dxf", dir / "dongu.dxf");
    // A hard link, unlike the symbolic ones, needs its target to exist, so a.DXF must be written
    // earlier.
    fs::create_hard_link(dir / "a.DXF", dir / "zz_kopya.dxf");
  }
};

TEST(ListDxfFiles, DistinctFilesOnceSortedByLowerCasePathWithoutFollowingLoops) {
  Tree t;
  // The ending is matched in any letter case. link.dxf and zz_kopya.dxf are the same file as a.DXF
  // and are left out. The two broken links stay in the list, so that they can turn into records
  // with an error. The folder klasor.dxf is not listed itself, but the drawing in it is.
  EXPECT_EQ(relative(list_dxf_files(t.root()), t.root()),
            (std::vector<std::string>{"a.DXF", "bozuk.dxf", "dongu.dxf", "kayip.dxf", "klasor.dxf/c.dxf",
                                      "Plan.dxf", "plan.dxf", "sub/b.dxf"}));
  // The second argument turns off the walk into subfolders, so the drawings in sub and klasor.dxf
  // are missing here.
  EXPECT_EQ(relative(list_dxf_files(t.root(), false), t.root()),
            (std::vector<std::string>{"a.DXF", "bozuk.dxf", "dongu.dxf", "kayip.dxf", "Plan.dxf", "plan.dxf"}));
  // From the subfolder the link leads up to the top folder, which is walked once, and the
  // subfolder is not walked again from there.
  EXPECT_EQ(relative(list_dxf_files(t.root() / "sub"), t.root()),
            (std::vector<std::string>{"sub/b.dxf", "sub/yukari/a.DXF", "sub/yukari/bozuk.dxf",
                                      "sub/yukari/dongu.dxf", "sub/yukari/kayip.dxf",
                                      "sub/yukari/klasor.dxf/c.dxf", "sub/yukari/Plan.dxf", "sub/yukari/plan.dxf"}));
  // A path that is a file, or that does not exist, gives an empty list and no exception.
  EXPECT_TRUE(list_dxf_files(t.dir / "a.DXF").empty());
  EXPECT_TRUE(list_dxf_files(t.dir / "yok").empty());
}

TEST(AnalyzeDxfFile, CountsTopLevelModelSpaceReferencesInOrderOfFirstAppearance) {
  TempDir dir;
  write_batch_plan(dir / "kat1.dxf", {"PRIZ", "LAMBA", "PRIZ", "Priz", "PRIZ"});
  const BatchFileRecord r = analyze_dxf_file(dir / "kat1.dxf");
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.file, (dir / "kat1.dxf").string());
  EXPECT_EQ(r.name, "kat1.dxf");
  EXPECT_EQ(r.size_bytes, static_cast<std::int64_t>(fs::file_size(dir / "kat1.dxf")));
  // Date and time to the second, as in 2024-01-31T12:00:00: 19 characters with the T at index 10.
  EXPECT_EQ(r.modified_at.size(), 19u);
  EXPECT_EQ(r.modified_at[10], 'T');
  // AC1015 is the version code of R2000, which the fixture writes; "mm" comes from its default
  // $INSUNITS of 4.
  EXPECT_EQ(r.dxf_version, "AC1015");
  EXPECT_EQ(r.ins_units, "mm");
  // The two layers of the fixture and layer 0, which a drawing has by itself.
  EXPECT_EQ(r.layer_count, 3);
  EXPECT_EQ(r.block_count, 6);  // the four blocks and the two layout blocks
  // One line and five references. The LAMBA inside block PANO and the PANO in paper space are not
  // counted.
  EXPECT_EQ(r.modelspace_entities, 6);
  EXPECT_EQ(r.insert_count, 5);
  // Block names keep their letter case, so Priz has an entry of its own beside the three PRIZ.
  EXPECT_EQ(r.block_histogram, (std::vector<std::pair<std::string, std::int64_t>>{
                                   {"PRIZ", 3}, {"LAMBA", 1}, {"Priz", 1}}));
  EXPECT_GE(r.load_seconds, 0.0);
}

TEST(AnalyzeDxfFile, FailuresBecomeErrorsWithTheValuesFoundBeforeThem) {
  TempDir dir;
  write_file(dir / "bozuk.dxf", std::string(256, 'x'));
  const BatchFileRecord garbage = analyze_dxf_file(dir / "bozuk.dxf");
  // The part of the error before the colon names the step that failed. Here the file could be
  // examined, so its size is known, but not read as a drawing. Layers, blocks and entities stay at
  // -1 for unknown, while the insert count is 0.
  EXPECT_EQ(garbage.error.rfind("read: ", 0), 0u) << garbage.error;
  EXPECT_EQ(garbage.size_bytes, 256);
  EXPECT_EQ(garbage.dxf_version, "");
  EXPECT_EQ(garbage.layer_count, -1);
  EXPECT_EQ(garbage.block_count, -1);
  EXPECT_EQ(garbage.modelspace_entities, -1);
  EXPECT_EQ(garbage.insert_count, 0);
  EXPECT_TRUE(garbage.block_histogram.empty());

  const BatchFileRecord missing = analyze_dxf_file(dir / "yok.dxf");
  // The file is already missed at the first step, so size and time are unknown too, and the load
  // time stays 0 because no load was tried. The text has the form of a Python OSError.
  EXPECT_EQ(missing.error, "stat: [Errno 2] No such file or directory: '" + (dir / "yok.dxf").string() + "'");
  EXPECT_EQ(missing.name, "yok.dxf");
  EXPECT_EQ(missing.size_bytes, -1);
  EXPECT_EQ(missing.modified_at, "");
  EXPECT_EQ(missing.load_seconds, 0.0);

  // A drawing cut off before its end is read by the recovering reader and counts as read.
  const std::string whole = test::batch_plan_text({"PRIZ", "LAMBA"});
  // Cuts at the last ENDSEC, so the closing marks of the final section and of the file are gone
  // while everything before them is kept, both references included.
  write_file(dir / "kesik.dxf", whole.substr(0, whole.rfind("ENDSEC")));
  const BatchFileRecord cut = analyze_dxf_file(dir / "kesik.dxf");
  EXPECT_EQ(cut.error, "");
  EXPECT_EQ(cut.insert_count, 2);
}

TEST(BatchAnalysisJobs, EveryDrawingOnceWhateverTheLimitsAndNothingAfterACancel) {
  TempDir dir;
  std::vector<fs::path> paths;
  for (int i = 0; i < 9; ++i) {
    paths.push_back(dir / ("p" + std::to_string(i) + ".dxf"));
    // Plan number i holds i references, so the insert count of a record shows which drawing it was
    // really made from.
    write_batch_plan(paths.back(), std::vector<std::string>(static_cast<std::size_t>(i), "PRIZ"));
  }
  // A missing file must be delivered as well, as a record with an error; otherwise the loop below
  // would not see every index.
  paths.push_back(dir / "yok.dxf");
  for (const BatchJobLimits limits : {BatchJobLimits{}, BatchJobLimits{3, 1}, BatchJobLimits{1, 0}}) {
    BatchAnalysisJobs jobs(paths, limits);
    std::vector<int> seen(paths.size(), 0);
    while (!jobs.drained()) {
      auto d = jobs.wait_next(std::chrono::milliseconds(50));
      // An empty result means that nothing was finished within the 50 ms, not that the work is
      // over. The end is told by drained() alone.
      if (!d) continue;
      ASSERT_LT(d->index, paths.size());
      ++seen[d->index];
      EXPECT_EQ(d->record.file, paths[d->index].string());
      // Index 9 is the missing file, which has no count to compare.
      if (d->index < 9) {
        EXPECT_EQ(d->record.insert_count, static_cast<std::int64_t>(d->index));
      }
    }
    // Results may arrive in any order, so they are tallied by index. Exactly one per path rules
    // out both lost and repeated records.
    EXPECT_EQ(seen, std::vector<int>(paths.size(), 1)) << limits.max_parallel;
    // With everything delivered no index is pending, and the value is one past the last.
    EXPECT_EQ(jobs.first_pending(), paths.size());
  }

  BatchAnalysisJobs jobs(paths, {2, 0});
  std::optional<BatchAnalysisJobs::Done> first;
  while (!first) first = jobs.wait_next(std::chrono::milliseconds(50));
  // One result has been taken by now, so the cancel meets a run that has really started. From here
  // on drained() holds at once and results not yet taken are not handed out, while wait_idle()
  // gives work still running up to 30 seconds to end.
  jobs.cancel();
  EXPECT_TRUE(jobs.drained());
  EXPECT_FALSE(jobs.wait_next(std::chrono::milliseconds(0)));
  EXPECT_TRUE(jobs.wait_idle(std::chrono::seconds(30)));
}

// The batch workbook of a folder, as openpyxl reads it: values (with the formulas' cached results),
// the formulas themselves, panes, filters and sheet order.
constexpr const char* kReadBack = R"(
import sys, os, openpyxl
path, root = sys.stdin.read().split('\n')[:2]
values = openpyxl.load_workbook(path, data_only=True)
formulas = openpyxl.load_workbook(path)
print(values.sheetnames, values.active.title)
d = values['Dosyalar']
print(d.freeze_panes, d.auto_filter.ref)
for r in d.iter_rows(min_row=2, values_only=True):
    print([r[0], os.path.relpath(r[1], root), r[6], r[7], r[8], r[9], (r[11] or '')[:6]])
b = values['Bloklar']
print(b.freeze_panes, [c.value for c in b[1]])
for r in b.iter_rows(min_row=2, values_only=True):
    print(list(r))
print([c.value for c in formulas['Bloklar'][b.max_row]])
if 'Hatalar' in values.sheetnames:
    for r in values['Hatalar'].iter_rows(values_only=True):
        print([r[0], r[2][:6]])
)";

TEST(BatchWorkbook, FolderTreeGivesRowsErrorsAndBlockColumns) {
  if (!test::python_available()) GTEST_SKIP() << "/usr/bin/python3 missing";
  Tree t;
  std::vector<BatchFileRecord> records;
  // Broken files are not filtered out, so the workbook gets all eight records, three of them with
  // an error.
  for (const auto& p : list_dxf_files(t.root())) records.push_back(analyze_dxf_file(p));
  // The folder rapor does not exist yet, so the report has to create it.
  const fs::path out = t.dir / "rapor/toplu.xlsx";
  EXPECT_EQ(build_batch_excel_report(records, out), out);
  const auto got = test::run_python(kReadBack, out.string() + "\n" + t.root().string() + "\n");
  ASSERT_TRUE(got);
  // Nine rows are the header and eight files. In Dosyalar the four numbers are layers, blocks,
  // model-space entities and references: a.DXF has one line and three references, hence 4 and 3.
  // In Bloklar a block that a file lacks leaves an empty cell, not a 0, but the sum of the row is
  // written even when it is 0. The total row is printed twice, first as cached results (3 + 1 + 1
  // + 1 = 6) and then as formulas.
  EXPECT_EQ(*got,
            "['Dosyalar', 'Bloklar', 'Hatalar'] Dosyalar\n"
            "B2 A1:L9\n"
            "['a.DXF', '.', 3, 6, 4, 3, '']\n"
            "['bozuk.dxf', '.', -1, -1, -1, 0, 'read: ']\n"
            "['dongu.dxf', '.', -1, -1, -1, 0, 'stat: ']\n"
            "['kayip.dxf', '.', -1, -1, -1, 0, 'stat: ']\n"
            "['c.dxf', 'klasor.dxf', 3, 6, 2, 1, '']\n"
            "['Plan.dxf', '.', 3, 6, 1, 0, '']\n"
            "['plan.dxf', '.', 3, 6, 2, 1, '']\n"
            "['b.dxf', 'sub', 3, 6, 2, 1, '']\n"
            "B2 ['Dosya', 'LAMBA', 'PANO', 'PRIZ', 'Priz', 'Toplam']\n"
            "['a.DXF', 1, None, 2, None, 3]\n"
            "['bozuk.dxf', None, None, None, None, 0]\n"
            "['dongu.dxf', None, None, None, None, 0]\n"
            "['kayip.dxf', None, None, None, None, 0]\n"
            "['c.dxf', None, 1, None, None, 1]\n"
            "['Plan.dxf', None, None, None, None, 0]\n"
            "['plan.dxf', 1, None, None, None, 1]\n"
            "['b.dxf', None, None, None, 1, 1]\n"
            "['TOPLAM', 2, 1, 2, 1, 6]\n"
            "['TOPLAM', '=SUM(B2:B9)', '=SUM(C2:C9)', '=SUM(D2:D9)', '=SUM(E2:E9)', '=SUM(F2:F9)']\n"
            "['Dosya', 'Hata']\n"
            "['bozuk.dxf', 'read: ']\n"
            "['dongu.dxf', 'stat: ']\n"
            "['kayip.dxf', 'stat: ']\n");
}

// Builds a record without a file on disk. Layers, blocks and entities are not set and keep their
// defaults, and the fixed load time gives the same text in every run.
BatchFileRecord record(std::string name, std::int64_t size, std::string error,
                       std::vector<std::pair<std::string, std::int64_t>> blocks = {}) {
  BatchFileRecord r;
  // Must come before the move in the next line, which takes the content of name.
  r.file = "/proje/" + name;
  r.name = std::move(name);
  r.size_bytes = size;
  r.error = std::move(error);
  r.load_seconds = 0.125;
  // Sums the counts while blocks still has its content; the next line moves it into the record.
  for (const auto& [n, c] : blocks) r.insert_count += c;
  r.block_histogram = std::move(blocks);
  return r;
}

// Two drawings read and two failed: stripes only on even rows of read drawings, the error in red
// on pink, sizes in KB to one decimal (256 bytes: 0.2; an unknown size: 0.0).
std::vector<BatchFileRecord> styled_records() {
  return {record("a.dxf", 256, "", {{"PRIZ", 2}}), record("b.dxf", 1536, "", {{"LAMBA", 1}}),
          record("c.dxf", -1, "stat: yok"), record("d.dxf", 10, "read: bozuk")};
}

// look() packs the format of a cell into one text: fill type, fill colour, bold, font colour,
// number format, horizontal and vertical alignment, and wrap. A font colour that is not a plain
// RGB text is printed as None. Widths are rounded, so a fraction in the stored width does not
// matter.
constexpr const char* kStyles = R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.stdin.read().strip())
def look(c):
    color = c.font.color.rgb if c.font.color is not None and isinstance(c.font.color.rgb, str) else None
    return '%s/%s/%s/%s/%s/%s/%s/%s' % (c.fill.fill_type, c.fill.fgColor.rgb, c.font.b, color, c.number_format,
        c.alignment.horizontal, c.alignment.vertical, c.alignment.wrap_text)
def widths(ws, cols):
    return [round(ws.column_dimensions[c].width) for c in cols]
d = wb['Dosyalar']
print('head', look(d['A1']), d['A1'].border.left.style, d['A1'].border.bottom.color.rgb)
print('kb', [d.cell(r, 3).value for r in range(2, 6)], look(d['C2']), look(d['K2']), look(d['G2']))
print('fills', [d.cell(r, 1).fill.fgColor.rgb for r in range(2, 6)], look(d['L4']), d['L5'].border.right.style)
print('widths', widths(d, 'ABCDEFGHIJKL'))
b = wb['Bloklar']
print('head', look(b['A1']), widths(b, 'ABCD'))
print('rows', look(b['A2']), look(b['C2']), look(b['D2']), look(b['D3']))
print('total', look(b['A6']), look(b['B6']), look(b['D6']), b['D6'].border.top.style)
h = wb['Hatalar']
print('head', look(h['A1']), widths(h, 'ABC'), h.freeze_panes)
)";

TEST(BatchWorkbook, StylesStripesAndFormats) {
  if (!test::python_available()) GTEST_SKIP() << "/usr/bin/python3 missing";
  TempDir dir;
  const fs::path out = dir / "toplu.xlsx";
  build_batch_excel_report(styled_records(), out);
  const auto got = test::run_python(kStyles, out.string());
  ASSERT_TRUE(got);
  // Row 2 is even and read, so it is striped. Row 3 is odd, row 4 is even but failed, and row 5 is
  // both odd and failed, so none of these is striped. Sizes are rounded in the cell itself: 256 /
  // 1024 = 0.25 is stored as 0.2, and 10 bytes as 0. Four records put the total row of Bloklar at
  // row 6. Its last column is bold in every row, and the sheet of errors has no frozen pane.
  EXPECT_EQ(*got,
            "head solid/FF1E3A8A/True/FFFFFFFF/General/center/center/None thin FFCBD5E1\n"
            "kb [0.2, 1.5, 0, 0] solid/FFF8FAFC/False/None/0.0/right/None/None "
            "solid/FFF8FAFC/False/None/0.000/right/None/None solid/FFF8FAFC/False/None/General/right/None/None\n"
            "fills ['FFF8FAFC', '00000000', '00000000', '00000000'] "
            "solid/FFFEE2E2/False/FF991B1B/General/None/None/None thin\n"
            "widths [41, 51, 13, 21, 15, 16, 11, 11, 19, 15, 15, 31]\n"
            "head solid/FF0E7490/True/FFFFFFFF/General/center/center/True [41, 15, 15, 13]\n"
            "rows solid/FFECFEFF/False/None/General/None/None/None solid/FFECFEFF/False/None/General/right/None/None "
            "solid/FFECFEFF/True/FF0E7490/General/right/None/None None/00000000/True/FF0E7490/General/right/None/None\n"
            "total solid/FFA5F3FC/True/None/General/None/None/None solid/FFA5F3FC/True/FF0E7490/General/right/None/None "
            "solid/FFA5F3FC/True/FF0E7490/General/right/None/None thin\n"
            "head solid/FF991B1B/True/FFFFFFFF/General/center/None/None [41, 51, 81] None\n");
}

TEST(BatchWorkbook, WithoutBlocksOrFailuresAndWhenItCannotBeWritten) {
  if (!test::python_available()) GTEST_SKIP() << "/usr/bin/python3 missing";
  TempDir dir;
  const fs::path out = dir / "toplu.xlsx";
  // The target exists already and is no workbook; the report has to replace it.
  write_file(out, "eski");
  build_batch_excel_report({record("a.dxf", 1, ""), record("b.dxf", 2, "")}, out);
  const auto got = test::run_python(R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.stdin.read().strip())
print(wb.sheetnames, [[c.value for c in r] for r in wb['Bloklar'].iter_rows()])
)", out.string());
  ASSERT_TRUE(got);
  // Without any block the sheet still has the names and the sum column, and without a failure
  // there is no sheet Hatalar. Two files make the sum run from row 2 to row 3.
  EXPECT_EQ(*got, "['Dosyalar', 'Bloklar'] [['Dosya', 'Toplam'], ['a.dxf', 0], ['b.dxf', 0], ['TOPLAM', '=SUM(B2:B3)']]\n");

  fs::create_directories(dir / "klasor.xlsx");  // a folder where the file should go
  EXPECT_THROW(build_batch_excel_report(styled_records(), dir / "klasor.xlsx"), std::runtime_error);
  write_file(dir / "dosya", "x");  // a file where the folder should be
  EXPECT_THROW(build_batch_excel_report(styled_records(), dir / "dosya/toplu.xlsx"), std::runtime_error);
  // A default iterator is the end, so equality means that the folder is still empty: the failed
  // write left no partial file in it.
  EXPECT_EQ(fs::directory_iterator(dir / "klasor.xlsx"), fs::directory_iterator());
}

// LibreOffice reads the workbook as Excel would: every sheet, the sums of the total row included.
TEST(BatchWorkbook, OpensInLibreOffice) {
  if (!fs::exists("/usr/bin/soffice")) GTEST_SKIP() << "LibreOffice missing";
  TempDir dir;
  build_batch_excel_report(styled_records(), dir / "toplu.xlsx");
  // The profile of its own inside the temporary folder keeps this run apart from a LibreOffice the
  // user may have open. The -1 at the end of the filter options exports every sheet, each to a
  // file named after the workbook and the sheet. The output goes to a log, which is shown if the
  // command fails.
  const std::string cmd = "cd '" + dir.path().string() + "' && /usr/bin/soffice -env:UserInstallation=file://" +
                          (dir / "profile").string() +
                          " --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,"
                          "false,false,-1' --outdir csv toplu.xlsx > soffice.log 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << test::read_file(dir / "soffice.log");
  const std::string blocks = test::read_file(dir / "csv/toplu-Bloklar.csv");
  // Blocks a file lacks are empty fields here too, and the last line holds the values of the sums,
  // not the formulas.
  EXPECT_EQ(blocks,
            "Dosya,LAMBA,PRIZ,Toplam\n"
            "a.dxf,,2,2\n"
            "b.dxf,1,,1\n"
            "c.dxf,,,0\n"
            "d.dxf,,,0\n"
            "TOPLAM,1,2,3\n");
  const std::string files = test::read_file(dir / "csv/toplu-Dosyalar.csv");
  // The three empty fields after the size are time, version and units, and the three -1 are the
  // counts that record() does not set. Sizes appear with one decimal, so 10 bytes read 0.0.
  EXPECT_NE(files.find("a.dxf,/proje,0.2,,,,-1,-1,-1,2,0.125,\n"), std::string::npos) << files;
  EXPECT_NE(files.find("d.dxf,/proje,0.0,,,,-1,-1,-1,0,0.125,read: bozuk\n"), std::string::npos) << files;
  EXPECT_NE(test::read_file(dir / "csv/toplu-Hatalar.csv").find("c.dxf,/proje,stat: yok"), std::string::npos);
}

}  // namespace
}  // namespace velkora::reports
