// Template matching over small hand-made scenes: the five tiers and their order, the region
// test, geometric fingerprints, and one reading per distinct fingerprint.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>

#include "cad_engine/takeoff/template_matching.h"
#include "scene_builders.h"

namespace velkora::takeoff {
namespace {

using nlohmann::ordered_json;

// A scene assembled piece by piece: references, their segments, fingerprints and clusters.
struct Scene {
  std::vector<InsertRef> refs;
  std::vector<double> buf;
  std::unordered_map<std::string, ordered_json> fps;
  FingerprintsByHandle shared_fps;  // `fps` as the scene holds them, made by matcher()
  std::unordered_map<std::string, int> cluster_by_handle;
  std::vector<std::vector<std::string>> cluster_members;
  std::unordered_map<std::string, SegIndexList> segs;

  // A reference whose segments are `lines` (x1, y1, x2, y2) scaled by `s` and moved to (x, y).
  void add(const std::string& h, const std::string& block, double x, double y,
           const std::vector<std::array<double, 4>>& lines, double s = 1.0) {
    refs.push_back({h, block, x, y});
    for (const auto& l : lines) {
      segs[h].push_back(static_cast<SegIndex>(buf.size() / 7));
      buf.insert(buf.end(), {x + s * l[0], y + s * l[1], x + s * l[2], y + s * l[3], 1, 1, 1});
    }
  }
  void cluster(const std::vector<std::string>& members) {
    for (const auto& h : members) cluster_by_handle[h] = static_cast<int>(cluster_members.size());
    cluster_members.push_back(members);
  }
  TemplateMatcher matcher() {
    view.insert_refs = std::make_shared<const std::vector<InsertRef>>(refs);
    shared_fps.clear();
    for (const auto& [h, fp] : fps) shared_fps.emplace(h, std::make_shared<const ordered_json>(fp));
    view.fp_by_handle = &shared_fps;
    view.cluster_by_handle = &cluster_by_handle;
    view.cluster_members = &cluster_members;
    view.line_buffer = F64Array::from_vector(std::vector<double>(buf));
    view.handle_to_seg_indices = &segs;
    return TemplateMatcher(view);
  }
  SymbolSceneView view;
};

std::vector<std::string> handles_of(const std::vector<InsertPickRef>& refs) {
  std::vector<std::string> out;
  for (const auto& r : refs) out.push_back(r.handle);
  return out;
}

// A 3 x 1 figure: a rectangle with one diagonal.
const std::vector<std::array<double, 4>> kFigure = {{0, 0, 3, 0}, {3, 0, 3, 1}, {3, 1, 0, 1}, {0, 1, 0, 0}, {0, 0, 3, 1}};
// The same turned by 90 degrees.
const std::vector<std::array<double, 4>> kTurned = {{0, 0, 0, 3}, {0, 3, -1, 3}, {-1, 3, -1, 0}, {-1, 0, 0, 0}, {0, 0, -1, 3}};

ordered_json fp_json(int lines, double aspect) {
  BlockShapeFingerprint fp;
  fp.counts[FP_LINES] = lines;
  fp.aspect = aspect;
  for (int i = 0; i < lines; ++i) fp.lengths.push_back(0.1 * (i + 1));
  return fingerprint_to_jsonable(fp);
}

TEST(TemplateMatching, GeometricTierFindsScaledCopiesButNotTurnedOnes) {
  Scene s;
  s.add("A", "ESKI", 0, 0, kFigure);
  s.add("B", "YENI", 100, 0, kFigure, 2.0);
  s.add("C", "DONUK", 200, 0, kTurned);
  s.add("D", "TEK", 300, 0, {{0, 0, 1, 0}, {0, 0, 0, 0}});  // one segment is a point: no fingerprint
  TemplateMatcher m = s.matcher();

  const InsertGeomFingerprint* a = m.geom_fingerprint("A");
  const InsertGeomFingerprint* b = m.geom_fingerprint(" B ");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->count, 5);
  EXPECT_NEAR(_insert_geom_similarity(a, b), 0.3 + 0.25 + 0.25 + 0.15 + 0.05 * 0.5, 1e-12);
  EXPECT_EQ(_insert_geom_similarity(a, m.geom_fingerprint("C")), 0.0);
  EXPECT_EQ(m.geom_fingerprint("D"), nullptr);
  EXPECT_EQ(m.geom_fingerprint("D"), nullptr);  // the failure is kept too

  EXPECT_EQ(handles_of(m.match({"A"}, nullptr)), (std::vector<std::string>{"A", "B"}));
  // B's own block name comes first (tier 1), its scaled copy after it (tier 3).
  EXPECT_EQ(handles_of(m.match({"B"}, nullptr)), (std::vector<std::string>{"B", "A"}));
  // The turned copy finds nothing but itself (the last tier).
  EXPECT_EQ(handles_of(m.match({"C"}, nullptr)), (std::vector<std::string>{"C"}));
}

TEST(TemplateMatching, TiersRunInOrderAndEachHandleComesOnce) {
  Scene s;
  s.add("C1", "ANA", 0, 0, kFigure);
  s.add("N1", "LAMBA", 10, 0, kFigure);
  s.add("V1", "VARYANT", 20, 0, kFigure);
  s.add("N2", "LAMBA", 30, 0, kFigure);
  s.add("S1", "BENZER", 40, 0, kFigure);
  s.add("F1", "FARKLI", 50, 0, kFigure);
  s.add("G1", "", 60, 0, kFigure, 3.0);  // no shape fingerprint: tier 3 only
  s.cluster({"V1", "C1"});
  s.fps = {{"N1", fp_json(4, 1.0)}, {"N2", fp_json(4, 1.0)}, {"S1", fp_json(4, 1.02)}, {"F1", fp_json(9, 3.0)},
           {"C1", fp_json(2, 1.0)}, {"V1", fp_json(2, 1.0)}};
  TemplateMatcher m = s.matcher();
  // Tier 0: C1's cluster (V1 under another name); tier 1: LAMBA; tier 2: S1, close to N1's
  // shape; F1 is far from every template.
  EXPECT_EQ(handles_of(m.match({"C1", "N1", "N2"}, nullptr)),
            (std::vector<std::string>{"C1", "V1", "N1", "N2", "S1"}));
  // A candidate with a shape fingerprint that scores below 0.9 is never scored geometrically,
  // even though a template (G1) has no shape fingerprint.
  EXPECT_EQ(handles_of(m.match({"G1"}, nullptr)), (std::vector<std::string>{"G1"}));
}

TEST(TemplateMatching, MatcherFollowsItsMapsWhenTheyMove) {
  // Built beside its maps (as the install's analyses do), then the maps move into the scene and
  // the originals are emptied: the rebound matcher answers exactly as before, geometric tier too.
  auto s = std::make_unique<Scene>();
  s->add("C1", "ANA", 0, 0, kFigure);
  s->add("V1", "VARYANT", 20, 0, kFigure);
  s->add("N1", "LAMBA", 10, 0, kFigure);
  s->add("S1", "BENZER", 40, 0, kFigure);
  s->add("G1", "", 60, 0, kFigure, 3.0);
  s->add("G2", "", 80, 0, kFigure, 2.0);
  s->cluster({"V1", "C1"});
  s->fps = {{"N1", fp_json(4, 1.0)}, {"S1", fp_json(4, 1.02)}, {"C1", fp_json(2, 1.0)}, {"V1", fp_json(2, 1.0)}};
  TemplateMatcher m = s->matcher();
  const auto before_shape = handles_of(m.match({"C1", "N1"}, nullptr));
  // No geometric fingerprint is read before the move: they come from the moved segment lists.
  const std::vector<std::string> geom_match{"G1", "G2"};

  Scene moved;
  moved.shared_fps = std::move(s->shared_fps);
  moved.cluster_by_handle = std::move(s->cluster_by_handle);
  moved.cluster_members = std::move(s->cluster_members);
  moved.segs = std::move(s->segs);
  moved.view = s->view;
  moved.view.fp_by_handle = &moved.shared_fps;
  moved.view.cluster_by_handle = &moved.cluster_by_handle;
  moved.view.cluster_members = &moved.cluster_members;
  moved.view.handle_to_seg_indices = &moved.segs;
  m.rebind(moved.view);
  s.reset();
  EXPECT_EQ(handles_of(m.match({"C1", "N1"}, nullptr)), before_shape);
  EXPECT_EQ(handles_of(m.match({"G1"}, nullptr)), geom_match);

  // Another scene's maps are refused, and the matcher keeps reading its own.
  Scene other;
  other.add("X", "X", 0, 0, kFigure);
  (void)other.matcher();
  EXPECT_THROW(m.rebind(other.view), std::invalid_argument);
  SymbolSceneView shrunk = moved.view;
  FingerprintsByHandle fewer;
  shrunk.fp_by_handle = &fewer;
  EXPECT_THROW(m.rebind(shrunk), std::invalid_argument);
  EXPECT_EQ(handles_of(m.match({"C1", "N1"}, nullptr)), before_shape);
}

TEST(TemplateMatching, RegionsLimitTheCatalogueWhateverTheirCornerOrder) {
  Scene s;
  s.add("IN1", "PRIZ", 1, 1, kFigure);
  s.add("IN2", "PRIZ", 2, 2, kFigure);
  s.add("OUT", "PRIZ", 50, 50, kFigure);
  s.add("EDGE", "PRIZ", 70, 70, kFigure);  // insertion point outside, segments touch the region
  s.add("ALONE", "TEK", 60, 60, kTurned);
  TemplateMatcher m = s.matcher();
  const auto handle_set = std::make_shared<const std::unordered_set<std::string>>(std::unordered_set<std::string>{"EDGE"});
  for (const RegionRect stored : {RegionRect{0, 0, 10, 10}, RegionRect{10, 10, 0, 0}, RegionRect{10, 0, 0, 10}}) {
    SCOPED_TRACE(stored[0]);
    const MatchRegion region(stored, handle_set);
    EXPECT_EQ(region.rect, (RegionRect{0, 0, 10, 10}));
    // A template outside the region finds its look-alikes inside it, not itself.
    EXPECT_EQ(handles_of(m.match({"OUT"}, &region)), (std::vector<std::string>{"IN1", "IN2", "EDGE"}));
    // A template outside with no look-alike inside gives nothing.
    EXPECT_TRUE(m.match({"ALONE"}, &region).empty());
    EXPECT_TRUE(m.pick_in_region("IN1", &region));
    EXPECT_TRUE(m.pick_in_region("EDGE", &region));
    EXPECT_FALSE(m.pick_in_region("OUT", &region));
    EXPECT_TRUE(_insert_in_region("x", 10, 0, &region));  // edges included
  }
  // Two templates of one block give each handle once.
  EXPECT_EQ(handles_of(m.match({"IN1", " IN2 ", "", "IN1"}, nullptr)),
            (std::vector<std::string>{"IN1", "IN2", "OUT", "EDGE"}));
}

TEST(TemplateMatching, ShapeTierAgreesWithScoringEveryReference) {
  // Many distinct random shapes, one reference each under names of their own: tier 2 alone
  // decides, and its pruned search must accept exactly what scoring every reference accepts.
  std::mt19937_64 rng(11);
  Scene s;
  std::vector<BlockShapeFingerprint> shapes;
  for (int i = 0; i < 400; ++i) {
    BlockShapeFingerprint fp;
    fp.counts[FP_LINES] = static_cast<std::int64_t>(rng() % 4);
    fp.counts[FP_ARCS] = static_cast<std::int64_t>(rng() % 2);
    fp.aspect = 1.0 + 0.02 * static_cast<double>(rng() % 10);
    for (int k = 0, n = static_cast<int>(rng() % 4); k < n; ++k) fp.lengths.push_back(0.1 * static_cast<double>(1 + rng() % 3));
    shapes.push_back(fp);
    const std::string h = "H" + std::to_string(i);
    s.refs.push_back({h, "B" + std::to_string(i), 0, 0});
    s.fps[h] = fingerprint_to_jsonable(fp);
  }
  TemplateMatcher m = s.matcher();
  for (const std::vector<int>& templates : {std::vector<int>{0}, {5, 17}, {1, 2, 3, 4, 5, 6, 7, 8}}) {
    std::vector<std::string> tpl;
    std::set<std::string> expected;
    for (int t : templates) tpl.push_back("H" + std::to_string(t));
    for (int i = 0; i < 400; ++i)
      for (int t : templates)
        if (i == t || _fingerprint_similarity(shapes[static_cast<std::size_t>(t)], shapes[static_cast<std::size_t>(i)]) >= 0.9)
          expected.insert("H" + std::to_string(i));
    const auto got = handles_of(m.match(tpl, nullptr));
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), expected);
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_GT(expected.size(), templates.size());  // look-alikes were found, not only templates
  }
}

TEST(TemplateMatching, EachDistinctFingerprintIsReadOnce) {
  Scene s;
  // Equal fingerprints written differently: -0.0 against 0.0, 1 against 1.0.
  s.refs = {{"A", "X", 0, 0}, {"B", "Y", 0, 0}, {"C", "Z", 0, 0}};
  s.fps = {{"A", ordered_json::parse("[[1,0,0,0,0,0,0],1.0,[],[0.0],[],[0.5]]")},
           {"B", ordered_json::parse("[[1,0,0,0,0,0,0],1,[],[-0.0],[],[0.5]]")},
           {"C", ordered_json::parse("[[2,0,0,0,0,0,0],1.0,[],[0.0],[],[0.5]]")}};
  TemplateMatcher m = s.matcher();
  EXPECT_EQ(m.distinct_fingerprints(), 2u);
  EXPECT_EQ(handles_of(m.match({"A"}, nullptr)), (std::vector<std::string>{"A", "B"}));
}

}  // namespace
}  // namespace velkora::takeoff
