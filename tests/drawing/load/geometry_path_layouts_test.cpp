// The layout list, the model-space block-reference list and the geometry check command.
#include <cstdio>
#include <fstream>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "cad_engine/drawing/load/geometry_path.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace velkora {
namespace {

using dxf::Entity;
using dxf::EntityKind;

Entity line() {
  Entity e;
  e.kind = EntityKind::Line;
  e.type = "LINE";
  e.data = dxf::LineData{{0, 0, 0}, {1, 0, 0}};
  return e;
}

// The handle is passed in, not generated, because the reference list reports it back.
Entity insert(const std::string& handle, const std::string& block, double x, double y) {
  Entity e;
  e.kind = EntityKind::Insert;
  e.type = "INSERT";
  e.handle = handle;
  dxf::InsertData d;
  d.block_name = block;
  d.insert = {x, y, 0};
  e.data = d;
  return e;
}

// All entities are copies of one line; only their number matters for the order of the list.
dxf::Layout paper(const std::string& name, int count) {
  dxf::Layout l;
  l.name = name;
  l.entities.assign(static_cast<std::size_t>(count), line());
  return l;
}

TEST(Layouts, ModelFirstThenLargestWithStableTies) {
  dxf::Document doc;
  doc.layouts[0].entities.assign(10, line());
  doc.layouts.push_back(paper("Layout1", 0));
  doc.layouts.push_back(paper("Plan", 50));
  doc.layouts.push_back(paper("A", 7));
  doc.layouts.push_back(paper("B", 7));
  const auto got = list_layout_names(doc);
  // Model space comes first although "Plan" has more entities. The others go by falling count, "A"
  // and "B" with 7 each keep document order, and an empty layout is still listed.
  const std::vector<std::pair<std::string, std::int64_t>> expected = {
      {doc.layouts[0].name, 10}, {"Plan", 50}, {"A", 7}, {"B", 7}, {"Layout1", 0}};
  EXPECT_EQ(got, expected);
}

TEST(Layouts, ModelSpaceReferencesWithCellsAndWorldPoints) {
  dxf::Document doc;
  dxf::Block blk;
  blk.name = "K";
  blk.entities = {insert("N1", "K2", 0, 0)};  // nested: never listed
  doc.blocks.push_back(blk);
  Entity m = insert("M1", "K", 1, 2);
  auto& d = *m.as<dxf::InsertData>();
  d.row_count = 2;
  d.column_count = 3;
  d.row_spacing = 10;
  d.column_spacing = 5;
  // No block of this name exists in the document, yet the reference is listed with "?": the list
  // does not need the block itself.
  Entity flipped = insert("F1", "  ", 5, 2);
  flipped.extrusion = {0, 0, -1};
  doc.layouts[0].entities = {line(), m, flipped};
  doc.layouts.push_back(paper("Plan", 1));
  doc.layouts.back().entities = {insert("P1", "K", 0, 0)};  // paper space: not listed
  doc.build_indexes();
  const auto refs = collect_modelspace_inserts_wcs(doc);
  // Six cells from the 2 by 3 reference plus the flipped one.
  ASSERT_EQ(refs.size(), 7u);
  for (int k = 0; k < 6; ++k) {
    const auto& r = refs[static_cast<std::size_t>(k)];
    EXPECT_EQ(r.handle, "M1#" + std::to_string(k));
    EXPECT_EQ(r.block, "K");
    // Columns advance first: cell 4 is column 1, row 1, so it lies at (1 + 5, 2 + 10) = (6, 12).
    EXPECT_DOUBLE_EQ(r.x, 1 + 5.0 * (k % 3));
    EXPECT_DOUBLE_EQ(r.y, 2 + 10.0 * (k / 3));
  }
  EXPECT_EQ(refs[6].handle, "F1");
  EXPECT_EQ(refs[6].block, "?");
  // The extrusion (0, 0, -1) mirrors x, so the stored (5, 2) is (-5, 2) in world coordinates.
  EXPECT_DOUBLE_EQ(refs[6].x, -5.0);
  EXPECT_DOUBLE_EQ(refs[6].y, 2.0);
}

struct CommandResult {
  int code;
  std::string out;
};

// The arguments go to the shell unquoted, so a path with spaces would be split. Error output is
// merged into the result, and the code is -1 if the command could not be started or did not exit
// normally.
CommandResult run(const std::string& args) {
  const std::string cmd = (test::bin_dir() / "velkora-geomcheck").string() + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[512];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  // Comes after reading to the end, since pclose waits for the command and returns its status.
  const int status = p ? pclose(p) : -1;
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(GeomCheck, UsageMissingFileAndSummary) {
  // The tool is a separate program, so a build without it skips the test instead of failing.
  if (!std::filesystem::exists(test::bin_dir() / "velkora-geomcheck")) GTEST_SKIP() << "tool not built";
  const auto usage = run("");
  EXPECT_EQ(usage.code, 2);
  EXPECT_EQ(usage.out.rfind("Kullanim: ", 0), 0u);
  EXPECT_NE(usage.out.find("<dosya.dxf>"), std::string::npos);

  test::TempDir dir;
  const auto missing = run((dir / "yok.dxf").string());
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.out, "Dosya yok: " + (dir / "yok.dxf").string() + "\n");

  // The smallest drawing with one line: layer "KAT", colour 1, from (1.5, 2) to (3, 4). Colour 1
  // appears in the sample output as 1.0, 0.0, 0.0.
  const std::string dxf =
      "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nKAT\n62\n1\n10\n1.5\n20\n2\n30\n0\n11\n3\n21\n4\n31\n0\n"
      "0\nENDSEC\n0\nEOF\n";
  test::write_file(dir / "a.dxf", dxf);
  const auto ok = run((dir / "a.dxf").string());
  EXPECT_EQ(ok.code, 0);
  EXPECT_EQ(ok.out, "Segment: 1\nQA: geometri yolu temiz\nOrnek: (1.5, 2.0, 3.0, 4.0, 1.0, 0.0, 0.0, 'KAT', '', '')\n");
}

}  // namespace
}  // namespace velkora
