// Block shape fingerprints on small in-memory block definitions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "cad_engine/drawing/shapes/symbol_fingerprint.h"
#include "cad_engine/dxf/document.h"
#include "platform/json_text.h"

namespace velkora {
namespace {

using dxf::Entity;
using dxf::EntityKind;

Entity line(double x0, double y0, double x1, double y1) {
  Entity e;
  e.kind = EntityKind::Line;
  e.type = "LINE";
  e.data = dxf::LineData{{x0, y0, 0}, {x1, y1, 0}};
  return e;
}

Entity circle(double cx, double cy, double r) {
  Entity e;
  e.kind = EntityKind::Circle;
  e.type = "CIRCLE";
  e.data = dxf::CircleData{{cx, cy, 0}, r};
  return e;
}

Entity insert(const std::string& block) {
  Entity e;
  e.kind = EntityKind::Insert;
  e.type = "INSERT";
  dxf::InsertData d;
  d.block_name = block;
  d.insert = {1000, 1000, 0};  // placement is not applied to the nested block
  e.data = d;
  return e;
}

Entity text(double x, double y, double h, const std::string& s) {
  Entity e;
  e.kind = EntityKind::Text;
  e.type = "TEXT";
  dxf::TextData d;
  d.text = s;
  d.insert = {x, y, 0};
  d.height = h;
  e.data = d;
  return e;
}

// Carries no geometry, only a kind and a type name, for entities that should add nothing
// measurable.
Entity of_type(EntityKind kind, const char* type) {
  Entity e;
  e.kind = kind;
  e.type = type;
  return e;
}

// The last two sides run backwards, in the directions 180 and 270 degrees, which lets the tests
// show that a line's direction doesn't change its angle.
std::vector<Entity> square(double s) {
  return {line(0, 0, s, 0), line(s, 0, s, s), line(s, s, 0, s), line(0, s, 0, 0)};
}

class Blocks {
 public:
  Blocks& add(const std::string& name, std::vector<Entity> entities) {
    dxf::Block b;
    b.name = name;
    b.entities = std::move(entities);
    doc_.blocks.push_back(std::move(b));
    // Rebuilt after every block, because push_back can move the earlier ones in memory and fp()
    // may follow any add.
    doc_.build_indexes();
    return *this;
  }
  BlockShapeFingerprint fp(const std::string& name) const { return collect_block_shape_fingerprint(doc_, name); }
  const dxf::Document& doc() const { return doc_; }

 private:
  dxf::Document doc_;
};

using Counts = std::vector<std::int64_t>;

TEST(BlockFingerprint, ExamplesOfPlainGeometry) {
  Blocks b;
  b.add("LINE1", {line(0, 0, 10, 0)});
  b.add("SQ", square(10));
  b.add("CIRC", {circle(3, 4, 5)});
  b.add("TXT", {text(0, 0, 2.5, "ABCDEF")});  // extent 7.5 x 2.5 (3 characters wide per 2)
  b.add("NESTED", {insert("LINE1")});

  const auto one_line = b.fp("LINE1");
  EXPECT_EQ(one_line.counts, (Counts{1, 0, 0, 0, 0, 0, 0}));
  // A flat line has no height, yet the aspect stays finite: the figure equals 10 / 1e-9.
  EXPECT_EQ(one_line.aspect, 10000000000.0);
  // Lengths are divided by the diagonal of the block's extent, which makes them independent of
  // scale. Here the line is the diagonal, so 10 / 10 gives 1.
  EXPECT_EQ(one_line.lengths, (std::vector<double>{1.0}));
  EXPECT_EQ(one_line.angles, (std::vector<double>{0.0}));

  const auto sq = b.fp("SQ");
  EXPECT_EQ(sq.aspect, 1.0);
  // Each side is 10 and the diagonal is 14.1421, so 10 / 14.1421 rounds to 0.70711 at five
  // decimals.
  EXPECT_EQ(sq.lengths, (std::vector<double>(4, 0.70711)));
  // Angles are fractions of a half turn, so 90 degrees is 0.5. They are sorted, not kept in
  // drawing order.
  EXPECT_EQ(sq.angles, (std::vector<double>{0.0, 0.0, 0.5, 0.5}));

  const auto c = b.fp("CIRC");
  EXPECT_EQ(c.counts, (Counts{0, 1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(c.aspect, 1.0);
  // The circle's extent is 10 x 10, so the radius gives 5 / 14.1421 = 0.35355; its centre has no
  // effect.
  EXPECT_EQ(c.radii, (std::vector<double>{0.35355}));
  EXPECT_TRUE(c.lengths.empty());
  EXPECT_TRUE(c.angles.empty());

  const auto t = b.fp("TXT");
  EXPECT_EQ(t.counts, (Counts{0, 0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(t.aspect, 3.0);
  EXPECT_EQ(t.text_heights, (std::vector<double>{0.31623}));  // 2.5 / sqrt(62.5)

  const auto n = b.fp("NESTED");
  // The insert is counted in slot 5 and the line inside it in slot 0, as if drawn in the outer
  // block.
  EXPECT_EQ(n.counts, (Counts{1, 0, 0, 0, 0, 1, 0}));
  EXPECT_EQ(n.lengths, one_line.lengths);
}

TEST(BlockFingerprint, SquareAgainstSquareWithDiagonal) {
  Blocks b;
  auto with_diagonal = square(10);
  with_diagonal.push_back(line(0, 0, 10, 10));
  b.add("SQ", square(10)).add("SQD", with_diagonal);
  // The sum is 1.15 for one more line, 3.0 x 0.35 = 1.05 for the unmatched length, 4.4 x 0.35 =
  // 1.54 for the unmatched angle, and 4.4 x 0.25 = 1.1 because the sorted angle 0.25 is compared
  // with 0.5. Together they make 4.84.
  EXPECT_NEAR(fingerprint_distance(b.fp("SQ"), b.fp("SQD")), 4.84, 1e-9);
  EXPECT_NEAR(fingerprint_distance(b.fp("SQD"), b.fp("SQ")), 4.84, 1e-9);
  EXPECT_EQ(fingerprint_distance(b.fp("SQ"), b.fp("SQ")), 0.0);
  // Same shape at another size and place: same fingerprint.
  Blocks moved;
  std::vector<Entity> big;
  for (const auto& e : square(250)) {
    auto l = *e.as<dxf::LineData>();
    big.push_back(line(l.start.x - 70, l.start.y + 30, l.end.x - 70, l.end.y + 30));
  }
  moved.add("BIG", big);
  // Exact equality is possible because scaling by the diagonal and rounding cancel the size: 250 /
  // 353.553 also gives 0.70711.
  EXPECT_EQ(moved.fp("BIG"), b.fp("SQ"));
}

TEST(BlockFingerprint, DegenerateCases) {
  Blocks b;
  b.add("EMPTY", {}).add("HATCHONLY", {of_type(EntityKind::Hatch, "HATCH")});
  // A missing block is treated like an empty one: it gives a degenerate fingerprint instead of an
  // exception. Neither the structure nor its JSON form then has an identity.
  for (const char* name : {"MISSING", "EMPTY", "HATCHONLY"}) {
    const auto fp = b.fp(name);
    EXPECT_TRUE(fp.is_degenerate()) << name;
    EXPECT_FALSE(shape_identity(fp).has_value()) << name;
    EXPECT_FALSE(shape_identity(fingerprint_to_jsonable(fp)).has_value()) << name;
  }
}

TEST(BlockFingerprint, NestingStopsBelowSixLevels) {
  // B0 -> B1 -> ... -> B7, with a line of its own in each: B7 sits at depth 7 and is not walked.
  Blocks b;
  for (int i = 0; i < 8; ++i) {
    // Block Bi holds a line of length i + 1, so the walked ones are 1 to 7 long.
    std::vector<Entity> es{line(0, 0, i + 1.0, 0)};
    if (i < 7) es.push_back(insert("B" + std::to_string(i + 1)));
    b.add("B" + std::to_string(i), es);
  }
  const auto fp = b.fp("B0");
  // Seven inserts are counted although only six lead to walked blocks: the one in B6 counts even
  // though B7 is beyond the limit.
  EXPECT_EQ(fp.counts, (Counts{7, 0, 0, 0, 0, 7, 0}));
  EXPECT_EQ(fp.lengths.size(), 7u);
  EXPECT_EQ(fp.lengths.back(), 1.0);  // the longest walked line (7) spans the extent

  // A block referencing itself twice stays bounded and is walked to the same depth.
  Blocks self;
  self.add("SELF", {line(0, 0, 1, 0), insert("SELF"), insert("SELF")});
  // The walk doubles at each of seven levels: 1 + 2 + 4 + 8 + 16 + 32 + 64.
  EXPECT_EQ(self.fp("SELF").counts[0], 127);  // 2^7 - 1 walked copies
}

TEST(BlockFingerprint, ListsKeepTheSmallestValues) {
  Blocks b;
  std::vector<Entity> lines;
  // Line i is i long at height i, and the longest are added first. Cutting the list before sorting
  // would therefore keep the wrong values.
  for (int i = 30; i >= 1; --i) lines.push_back(line(0, i, i, i));
  b.add("L30", lines);
  const auto fp = b.fp("L30");
  // The list is capped at 28, so the lengths 29 and 30 are dropped.
  ASSERT_EQ(fp.lengths.size(), 28u);
  EXPECT_TRUE(std::is_sorted(fp.lengths.begin(), fp.lengths.end()));
  // The extent is still that of all 30 lines: x from 0 to 30 and y from 1 to 30, hence a height of
  // 29. The dropped lengths thus still affect the scale.
  const double diag = std::hypot(30.0, 29.0);
  EXPECT_NEAR(fp.lengths.front(), 1 / diag, 1e-5);
  EXPECT_NEAR(fp.lengths.back(), 28 / diag, 1e-5);
}

TEST(BlockFingerprint, JsonRoundTripIsExact) {
  Blocks b;
  // Sizes that don't divide evenly, so the text form must keep enough digits to give back the very
  // same doubles.
  auto es = square(7.3);
  es.push_back(circle(1.1, 2.2, 0.3));
  es.push_back(text(0.5, 0.5, 0.25, "Ş1"));
  b.add("MIX", es);
  const auto fp = b.fp("MIX");
  const std::string text_form = platform::json_dump(fingerprint_to_jsonable(fp), -1);
  const auto back = fingerprint_from_jsonable(platform::json_parse(text_form));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, fp);
  EXPECT_EQ(fingerprint_distance(*back, fp), 0.0);
  // An identity may be taken from stored JSON or from the structure, and both must agree or
  // lookups would miss.
  EXPECT_EQ(shape_identity(platform::json_parse(text_form)), shape_identity(fp));
}

TEST(BlockFingerprint, DistanceReadsShortFormsAsTheyCome) {
  using Json = nlohmann::ordered_json;
  BlockShapeFingerprint sq;
  sq.lengths = {0.5};
  sq.angles = {0.0};
  auto five = fingerprint_to_jsonable(sq);
  // The form is an array read by position, and element 5 holds the angles. Without it the rest is
  // still read.
  five.erase(5);
  const auto f5 = fingerprint_from_jsonable(five);
  ASSERT_TRUE(f5.has_value());
  EXPECT_TRUE(f5->angles.empty());
  // Only the angle lists differ, by one unmatched position: 4.4 x 0.35 = 1.54.
  EXPECT_NEAR(fingerprint_distance(sq, *f5), 4.4 * 0.35, 1e-12);

  // Two counts where seven are needed: the list is dropped as a whole, not padded.
  const auto short_form = fingerprint_from_jsonable(Json::array({Json::array({1, 2})}));
  ASSERT_TRUE(short_form.has_value());
  EXPECT_TRUE(short_form->counts.empty());
  // 7 counts missing: 7 x 0.5 x 1.15; lengths and angles one extra position each.
  EXPECT_NEAR(fingerprint_distance(sq, *short_form), 1.15 * 3.5 + 3.0 * 0.35 + 4.4 * 0.35, 1e-12);

  EXPECT_FALSE(fingerprint_from_jsonable(Json("x")).has_value());
  // Identity is stricter than reading: this same value was accepted as a fingerprint above.
  EXPECT_FALSE(shape_identity(five).has_value());
}

TEST(BlockFingerprint, ShapeIdentityRoundsCoarsely) {
  BlockShapeFingerprint a;
  a.counts = {4, 0, 0, 0, 0, 0, 0};
  a.aspect = 1.004;
  a.lengths = {0.70711, 0.70711};
  a.angles = {0.0, 0.5};
  BlockShapeFingerprint b = a;
  // Both aspects, 1.004 and 0.996, round to 1.00.
  b.aspect = 0.996;
  // At three decimals these lengths are 0.707, like those of the first fingerprint; the later
  // 0.7089 becomes 0.709 and so breaks the match.
  b.lengths = {0.70749, 0.70712};
  b.radii = {0.1};  // radii and text heights are not part of the identity
  ASSERT_TRUE(shape_identity(a).has_value());
  EXPECT_EQ(shape_identity(a), shape_identity(b));
  // Equal identities must hash alike, or a hashed container would fail to find them.
  EXPECT_EQ(ShapeIdentityHash{}(*shape_identity(a)), ShapeIdentityHash{}(*shape_identity(b)));
  b.lengths[0] = 0.7089;
  EXPECT_NE(shape_identity(a), shape_identity(b));
}

TEST(BlockFingerprint, MapForReferencesUsesTrimmedNamesAndLastHandle) {
  Blocks b;
  b.add("SQ", square(10)).add("CIRC", {circle(0, 0, 1)});
  const std::vector<InsertRef> refs{{"A1", " SQ ", 0, 0}, {"A2", "CIRC", 5, 5}, {"A3", "NOPE", 0, 0},
                                    {"A1", "CIRC", 1, 1}};
  const auto map = build_fingerprint_map_for_inserts(b.doc(), refs);
  // Four references give three entries, since A1 occurs twice and the last one wins.
  ASSERT_EQ(map.size(), 3u);
  auto it = map.begin();
  EXPECT_EQ(it.key(), "A1");  // replaced in place by the later entry
  EXPECT_EQ(*it, fingerprint_to_jsonable(b.fp("CIRC")));
  EXPECT_EQ(map["A2"], fingerprint_to_jsonable(b.fp("CIRC")));
  EXPECT_EQ(map["A3"], fingerprint_to_jsonable(BlockShapeFingerprint{}));  // degenerate kept
}

TEST(BlockFingerprint, SharedMapHoldsEachBlockOnceAndWritesTheSameText) {
  Blocks b;
  b.add("SQ", square(10)).add("CIRC", {circle(0, 0, 1)});
  // The handles include a quote and a non-ASCII letter to test the escaping in the directly
  // written text. A1 first names SQ and later CIRC, so its shared pointer must change.
  const std::vector<InsertRef> refs{{"A1", " SQ ", 0, 0}, {"A2", "CIRC", 5, 5}, {"A3", "SQ", 0, 0},
                                    {"A\"4", "NOPE", 0, 0}, {"A1", "CIRC", 1, 1}, {"Ç5", "SQ", 2, 2}};
  const InsertFingerprintMap shared = build_shared_fingerprint_map(b.doc(), refs);
  // Must hold before the indexing below; the order is A1, A2, A3, A"4, Ç5, by first appearance.
  ASSERT_EQ(shared.entries.size(), 5u);
  // One fingerprint per block, named by every reference to it.
  EXPECT_EQ(shared.entries[0].second.get(), shared.entries[1].second.get());  // A1 now CIRC, A2
  // The names " SQ " and "SQ" count as one block, so sharing goes by the trimmed name.
  EXPECT_EQ(shared.entries[2].second.get(), shared.entries[4].second.get());  // A3, Ç5: SQ
  EXPECT_NE(shared.entries[0].second.get(), shared.entries[2].second.get());
  const nlohmann::ordered_json map = shared.to_json();
  EXPECT_EQ(map, build_fingerprint_map_for_inserts(b.doc(), refs));
  // The text must match byte for byte what dumping the expanded map gives, so either route can be
  // used for output.
  EXPECT_EQ(insert_fingerprint_map_json(shared), platform::json_dump(map, -1));
  EXPECT_EQ(insert_fingerprint_map_json(InsertFingerprintMap{}), "{}");
}

}  // namespace
}  // namespace velkora
