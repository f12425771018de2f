// The tour's demo drawing read through the program's own load: what each step that plays on it
// takes from it must be there (the socket block in the symbol box, one cable bucket with its
// metres, single cable lines, units in millimetres), and the committed file is what its generator
// writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#include "app/drawing/scene_state.h"
#include "cad_engine/drawing/load/dxf_worker.h"
#include "cad_engine/stock/stock_record.h"
#include "cad_engine/takeoff/cable_index.h"
#include "cad_engine/takeoff/symbol_clusters.h"
#include "cad_engine/ui/learning_mode/demo_assets.h"
#include "cad_engine/ui/learning_mode/tour_autoplay.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

using namespace velkora;
using learning::TourRect;

namespace {

// The drawing in the source tree, so the tests judge the committed file and not a copy beside the
// program.
const std::filesystem::path kCommitted = test::source_dir() / "assets" / "tutorial" / "velkora_demo.dxf";

// The rectangle is left, bottom, right, top with the smaller values first. Points on an edge count
// as inside.
bool inside(const TourRect& r, double x, double y) { return x >= r[0] && x <= r[2] && y >= r[1] && y <= r[3]; }

class DemoDrawing : public ::testing::Test {
 protected:
  // The drawing is loaded once for the whole suite. The tests share the result and reach it
  // through a const reference, so none can change what the next one reads.
  static void SetUpTestSuite() {
    DxfLoadOptions o;
    o.print_summary = false;
    o.glyph_text = true;
    load_ = new DxfLoadResult(run_dxf_load(kCommitted.string(), o, {}).result);
  }
  static void TearDownTestSuite() {
    delete load_;
    load_ = nullptr;
  }
  static const DxfLoadResult& r() { return *load_; }
  // Each segment takes seven consecutive numbers in line_buf. The first four are the x and y of
  // its two ends; the handle, layer and other lists are indexed by segment, not by number.
  static std::size_t segments() { return r().line_buf->size() / 7; }

  // Centre of the bounding box of the segments a block reference produced.
  static std::optional<std::pair<double, double>> symbol_centre(const std::string& handle) {
    const auto& b = *r().line_buf;
    // The limits start inside out, so the first matching segment replaces all four. If none
    // matches they would stay meaningless, hence the flag and the empty result.
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    bool any = false;
    for (std::size_t i = 0; i < segments(); ++i) {
      if (r().tags.handles->at(i) != handle) continue;
      any = true;
      x0 = std::min({x0, b[i * 7], b[i * 7 + 2]});
      x1 = std::max({x1, b[i * 7], b[i * 7 + 2]});
      y0 = std::min({y0, b[i * 7 + 1], b[i * 7 + 3]});
      y1 = std::max({y1, b[i * 7 + 1], b[i * 7 + 3]});
    }
    if (!any) return std::nullopt;
    return std::make_pair((x0 + x1) / 2, (y0 + y1) / 2);
  }

  static DxfLoadResult* load_;
};

DxfLoadResult* DemoDrawing::load_ = nullptr;

TEST(DemoDrawingFile, GeneratorWritesTheCommittedFileAndTheBuildCopiesIt) {
  const std::filesystem::path generator = test::bin_dir() / "make_demo_drawing";
  if (!std::filesystem::exists(generator)) GTEST_SKIP() << "generator not built";
  test::TempDir dir;
  const std::filesystem::path out = dir / "demo.dxf";
  ASSERT_EQ(std::system((generator.string() + " " + out.string()).c_str()), 0);
  const std::string committed = test::read_file(kCommitted);
  // Compared inside EXPECT_TRUE so that a mismatch prints the hint and not the contents of both
  // drawings.
  EXPECT_TRUE(test::read_file(out) == committed) << "run make_demo_drawing and commit its output";
  // The program finds the drawing among the assets beside it.
  const auto found = learning::tutorial_dxf_path();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->filename(), "velkora_demo.dxf");
  EXPECT_TRUE(test::read_file(*found) == committed);
}

TEST_F(DemoDrawing, MillimetresWithTheSheetCentreAsOrigin) {
  EXPECT_EQ(r().unit_label, "mm");
  EXPECT_DOUBLE_EQ(r().origin_x, 6000.0);
  EXPECT_DOUBLE_EQ(r().origin_y, 4000.0);
}

TEST_F(DemoDrawing, SocketBlockIsTheOnlySymbolInTheBoxAndTheRegionHoldsEverySymbol) {
  std::map<std::string, int> count;
  std::vector<std::string> in_box;
  const TourRect region = learning::_drawing_bounds(r().line_buf);
  for (const InsertRef& ref : *r().inserts) {
    ++count[ref.block];
    const auto c = symbol_centre(ref.handle);
    ASSERT_TRUE(c) << ref.block;
    // The centre of the drawn shape decides, not the insertion point, since a block's lines need
    // not lie evenly around that point.
    if (inside(learning::_DEMO_SYMBOL_BOX, c->first, c->second)) in_box.push_back(ref.block);
    EXPECT_TRUE(inside(region, ref.x, ref.y) && inside(region, c->first, c->second)) << ref.block;
  }
  // Comparing whole maps also rejects a block name that is not listed. The counts add up to 27
  // references.
  const std::map<std::string, int> expected{
      {"DEMO_PRIZ", 14}, {"DEMO_ANAHTAR", 6}, {"DEMO_AYDINLATMA", 6}, {"DEMO_PANO", 1}};
  EXPECT_EQ(count, expected);
  // A list and not a set, so a second socket inside the box would fail as well.
  EXPECT_EQ(in_box, std::vector<std::string>{"DEMO_PRIZ"});
}

TEST_F(DemoDrawing, SocketsFormAShapeClusterOfTheirOwn) {
  const auto fps = app::_parse_fingerprints_map(*r().fingerprint_map);
  const takeoff::SymbolClusters c = takeoff::build_symbol_clusters(*r().inserts, fps);
  // Clusters hold reference handles, so this map is needed to get from a member back to its block
  // name.
  std::map<std::string, std::string> block_of;
  for (const InsertRef& ref : *r().inserts) block_of[ref.handle] = ref.block;
  std::set<std::string> socket_clusters;
  for (const auto& members : c.clusters) {
    std::set<std::string> blocks;
    for (const auto& h : members) blocks.insert(block_of[h]);
    EXPECT_EQ(blocks.size(), 1u) << "a cluster mixes symbols";
    // A cluster is named by its first member's handle. Sockets split over two clusters would leave
    // two names in the set and fail the check below.
    if (blocks.count("DEMO_PRIZ")) socket_clusters.insert(members.front());
  }
  EXPECT_EQ(socket_clusters.size(), 1u);
}

TEST_F(DemoDrawing, OneCableBucketOfSocketCircuitsAndSingleLightingLines) {
  const auto index = takeoff::build_cable_index(r().line_buf, r().layers, r().tags.handles, r().kinds);
  std::set<std::string> bucket_layers, line_layers;
  for (const std::string& layer : r().layers->table) {
    // Names are folded to upper case before the search, so a second layer that differs only in
    // case or has extra text around the name would also be caught.
    if (stock::upper_text(layer).find("KABLO_2.5") != std::string::npos) bucket_layers.insert(layer);
    if (stock::upper_text(layer).find("KABLO_1.5") != std::string::npos) line_layers.insert(layer);
  }
  EXPECT_EQ(bucket_layers, std::set<std::string>{"KABLO_2.5"});
  EXPECT_EQ(line_layers, std::set<std::string>{"KABLO_1.5"});

  // The bucket the cable step takes: every socket-circuit line, 54.60 m in millimetres.
  std::int64_t first = -1;
  std::size_t on_layer = 0;
  for (std::size_t i = 0; i < segments(); ++i) {
    if (r().layers->at(i) != "KABLO_2.5") continue;
    if (first < 0) first = static_cast<std::int64_t>(i);
    ++on_layer;
  }
  ASSERT_GE(first, 0);
  // Any segment of the layer should lead to the same bucket, so the first one serves as the sample
  // for the key.
  const auto key = takeoff::segment_signature(r().line_buf, r().layers, first);
  ASSERT_TRUE(key);
  const auto bucket = index.find(*key);
  ASSERT_NE(bucket, index.end());
  // The bucket and the layer hold the same number of segments, so no line of the layer has fallen
  // into another bucket because of a different signature.
  EXPECT_EQ(bucket->second.size(), 26u);
  EXPECT_EQ(on_layer, 26u);
  // The raw length is in drawing units: 54600 mm times 0.001 gives 54.60 m.
  const double metres = takeoff::cable_total_length_raw(r().line_buf, bucket->second) *
                        takeoff::insunits_label_to_meter(r().unit_label);
  EXPECT_NEAR(metres, 54.60, 1e-9);

  // The lighting lines the single-line step picks are loose lines, none in the bucket.
  std::size_t lighting = 0;
  for (std::size_t i = 0; i < segments(); ++i) {
    if (r().layers->at(i) != "KABLO_1.5") continue;
    ++lighting;
    EXPECT_EQ(r().tags.handles->at(i), "");
  }
  EXPECT_EQ(lighting, 11u);
}

}  // namespace
