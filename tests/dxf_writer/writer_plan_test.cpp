// The synthetic plan of tools/make_plan: the same seed gives the same file, and the drawing holds
// what the benchmarks are meant to exercise.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "cad_engine/dxf/reader.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace velkora::dxf {
namespace {

// Runs the make_plan tool as a separate process and reads its output back with the strict reader.
// The test first compares three files byte for byte, two with seed 7 and one with seed 8, then
// walks the model space of the first and tallies what it finds. Most tallies need only be above
// zero, while block names and line types must match exact sets.
std::filesystem::path make_plan(const test::TempDir& dir, const std::string& name, const std::string& seed) {
  const auto out = dir / name;
  const std::string cmd = (test::bin_dir() / "make_plan").string() + " --mb 0.5 --seed " + seed + " " + out.string();
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  return out;
}

TEST(WriterPlan, DeterministicElectricalPlan) {
  test::TempDir dir;
  const auto a = make_plan(dir, "a.dxf", "7");
  const auto b = make_plan(dir, "b.dxf", "7");
  const auto c = make_plan(dir, "c.dxf", "8");
  const std::string bytes = test::read_file(a);
  // Half a megabyte is about 500 KiB; the bounds leave room because the tool only aims at the
  // size.
  EXPECT_GT(bytes.size(), 400u * 1024);
  EXPECT_LT(bytes.size(), 700u * 1024);
  EXPECT_EQ(bytes, test::read_file(b));
  EXPECT_NE(bytes, test::read_file(c));

  const Document doc = read_file(a);
  EXPECT_EQ(doc.dxfversion, "AC1015");
  std::set<std::string> cable_layers, blocks, linetypes;
  int rotated = 0, mirrored = 0, grids = 0, dims = 0, hatches = 0, texts = 0, arcs = 0;
  for (const auto& e : doc.modelspace().entities) {
    if (e.layer.rfind("KABLO_", 0) == 0) {
      cable_layers.insert(e.layer);
      if (const auto* lw = e.as<LwPolylineData>(); lw && lw->has_arc()) ++arcs;
      // Only line types set on the entity itself are gathered. CENTER belongs to the layer
      // KABLO_ZAYIF, so it is checked there and must not turn up in this set.
      if (!e.linetype.empty()) linetypes.insert(e.linetype);
    }
    if (const auto* ins = e.as<InsertData>()) {
      blocks.insert(ins->block_name);
      rotated += ins->rotation != 0.0;
      mirrored += ins->scale.x < 0.0;
      grids += ins->cell_count() > 1;
    }
    if (const auto* d = e.as<DimensionData>()) {
      ++dims;
      // A dimension names the block that holds its drawn geometry; a missing or empty one would
      // leave nothing to show.
      const Block* geometry = doc.block(d->block_name);
      ASSERT_NE(geometry, nullptr);
      EXPECT_FALSE(geometry->entities.empty());
    }
    hatches += e.kind == EntityKind::Hatch;
    texts += e.kind == EntityKind::Text;
  }
  EXPECT_EQ(blocks, (std::set<std::string>{"ANAHTAR", "BUAT", "LAMBA", "PRIZ"}));
  EXPECT_GE(cable_layers.size(), 3u);
  EXPECT_GT(rotated, 0);
  EXPECT_GT(mirrored, 0);
  EXPECT_GT(grids, 0);
  EXPECT_GT(dims, 0);
  EXPECT_GT(hatches, 0);
  EXPECT_GT(texts, 0);
  EXPECT_GT(arcs, 0);
  EXPECT_EQ(linetypes, (std::set<std::string>{"DASHED", "HIDDEN"}));
  EXPECT_NE(doc.layer("KABLO_ZAYIF"), nullptr);
  EXPECT_EQ(doc.layer("KABLO_ZAYIF")->linetype, "CENTER");
}

}  // namespace
}  // namespace velkora::dxf
