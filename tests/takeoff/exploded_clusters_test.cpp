// Loose-line components of hand-made scenes: joining by shared end points on the grid,
// candidates, signatures, similarity and the cache form.
#include <gtest/gtest.h>

#include <cmath>

#include "cad_engine/takeoff/exploded_clusters.h"
#include "platform/json_text.h"
#include "scene_builders.h"

namespace velkora::takeoff {
namespace {

using nlohmann::ordered_json;
using test::column;
using test::flat7;
using Ids = std::vector<std::int32_t>;
using Idx = std::vector<std::int64_t>;

Ids cids(const ExplodedComponents& e) { return e.cid_per_seg ? *e.cid_per_seg : Ids{}; }

Idx members(const ExplodedComponents& e, std::int32_t id) {
  const auto m = e.components.find(id);
  return m ? Idx(m->begin(), m->end()) : Idx{};
}

TEST(ExplodedComponents, SegmentsJoinOnlyThroughSharedGridEndPoints) {
  const struct {
    const char* name;
    std::initializer_list<test::Seg> segs;
    Ids expected;
  } cases[] = {
      {"chain sharing end points", {{0, 0, 1, 0}, {1, 0, 1, 1}, {5, 5, 6, 5}, {1, 1, 0, 0}}, {0, 0, 1, 0}},
      {"within the same grid cell", {{0, 0, 1, 0}, {1.0004, 0.0003, 2, 0}}, {0, 0}},
      {"on both sides of a grid half", {{0, 0, 1, 0}, {1.0006, 0, 2, 0}}, {0, 1}},
      {"crossing lines", {{0, 0, 2, 2}, {0, 2, 2, 0}}, {0, 1}},
      {"T away from an end point", {{0, 0, 2, 0}, {1, 0, 1, 1}}, {0, 1}},
      {"zero length alone", {{0, 0, 1, 0}, {3, 3, 3, 3}}, {0, 1}},
      {"zero length on a shared point", {{3, 3, 3, 3}, {0, 0, 3, 3}}, {0, 0}},
      // Ids follow each component's smallest segment: the later segment 1 joins 3's component.
      {"ids by smallest segment", {{9, 9, 8, 8}, {0, 0, 1, 0}, {4, 4, 5, 5}, {1, 0, 2, 0}}, {0, 1, 2, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ExplodedComponents e = build_exploded_components(flat7(c.segs), nullptr);
    EXPECT_EQ(cids(e), c.expected);
    for (std::size_t k = 0; k < e.components.size(); ++k) {
      EXPECT_EQ(e.components.ids[k], static_cast<std::int32_t>(k));
      const auto m = e.components.members_at(k);
      EXPECT_TRUE(std::is_sorted(m.begin(), m.end()));
      for (std::int64_t i : m) EXPECT_EQ(c.expected[static_cast<std::size_t>(i)], static_cast<std::int32_t>(k));
    }
  }
}

TEST(ExplodedComponents, BlockSegmentsAndExcludedOnesAreNoCandidates) {
  const F64Array buf = flat7({{0, 0, 1, 0}, {1, 0, 2, 0}, {2, 0, 3, 0}, {3, 0, 4, 0}});
  // Segment 1 belongs to a block reference, 2 is excluded: 0 and 3 are cut apart.
  const Idx excluded = {2, -5, 99};
  const ExplodedComponents e = build_exploded_components(buf, column({"", "2A", "", ""}), excluded);
  EXPECT_EQ(cids(e), (Ids{0, -1, -1, 1}));
  EXPECT_EQ(members(e, 1), (Idx{3}));
  // The same exclusion as a mask.
  const ExplodedComponents masked =
      build_exploded_components(buf, column({"", "2A", "", ""}), std::vector<std::uint8_t>{0, 0, 1, 0});
  EXPECT_EQ(cids(masked), cids(e));
  EXPECT_EQ(masked.components, e.components);
  // A handle column of another length is ignored.
  EXPECT_EQ(cids(build_exploded_components(buf, column({"2A"}))), (Ids{0, 0, 0, 0}));
  // Nothing left: all -1 and no components.
  const Idx all = {0, 1, 2, 3};
  const ExplodedComponents none = build_exploded_components(buf, nullptr, all);
  EXPECT_EQ(cids(none), (Ids{-1, -1, -1, -1}));
  EXPECT_TRUE(none.components.empty());
  // Malformed buffers: no id array at all.
  for (const F64Array& bad : {F64Array(), F64Array::from_vector({1, 2, 3}), F64Array::from_vector(std::vector<double>(8))})
    EXPECT_EQ(build_exploded_components(bad, nullptr).cid_per_seg, nullptr);
}

TEST(ExplodedComponents, SignatureOfSquaresLinesAndLargeSets) {
  const F64Array square = flat7({{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}, {0, 10, 0, 0}, {0, 0, 10, 10}});
  const auto sig = component_signature(square, Idx{0, 1, 2, 3, 4});
  ASSERT_TRUE(sig);
  EXPECT_EQ(sig->count, 5);
  EXPECT_EQ(sig->aspect, 1.0);
  EXPECT_EQ(sig->profile_values(), (std::vector<double>{0.71, 0.71, 0.71, 0.71, 1.0}));

  const auto line = component_signature(flat7({{0, 0, 7, 0}}), Idx{0});
  ASSERT_TRUE(line);
  EXPECT_GT(line->aspect, 1e9);
  EXPECT_EQ(line->profile_values(), (std::vector<double>{1.0}));

  // 100 segments from the origin of lengths 1..100 (diagonal 100): 16 samples at positions
  // floor(k * 99 / 15), the smallest and the largest among them.
  std::vector<double> v;
  Idx all;
  for (int i = 1; i <= 100; ++i) {
    v.insert(v.end(), {0, 0, static_cast<double>(i), 0, 1, 1, 1});
    all.push_back(i - 1);
  }
  const auto big = component_signature(F64Array::from_vector(v), all);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->profile_values(), (std::vector<double>{0.01, 0.07, 0.14, 0.2, 0.27, 0.34, 0.4, 0.47, 0.53, 0.6,
                                                        0.67, 0.73, 0.8, 0.86, 0.93, 1.0}));

  EXPECT_FALSE(component_signature(square, Idx{}));
  EXPECT_FALSE(component_signature(square, Idx{7}));
  EXPECT_FALSE(component_signature(F64Array::from_vector(std::vector<double>(8)), Idx{0}));
}

TEST(ExplodedComponents, ProfileRoundsHalvesOnTheExactValue) {
  // In an 8 x 6 box (diagonal 10) lengths 1.25 and 3.75 give the exact binary halves 0.125 and
  // 0.375, which round to even: 0.12 and 0.38.
  const F64Array buf = flat7({{0, 0, 8, 0}, {0, 0, 0, 6}, {0, 0, 1.25, 0}, {0, 0, 3.75, 0}});
  const auto sig = component_signature(buf, Idx{0, 1, 2, 3});
  ASSERT_TRUE(sig);
  EXPECT_EQ(sig->profile(0), 0.12);
  EXPECT_EQ(sig->profile(1), 0.38);
  EXPECT_EQ(sig->aspect, 1.3);
}

TEST(ExplodedComponents, DistanceAndSimilarComponents) {
  // Four and five segments of equal aspect whose profiles agree over the first four values.
  ComponentSignature four{4, 1e9, 4, {100, 100, 100, 100}};
  ComponentSignature five{5, 1e9, 5, {100, 100, 100, 100, 100}};
  EXPECT_DOUBLE_EQ(_signature_distance(four, five), 0.08);
  EXPECT_EQ(_signature_distance(four, four), 0.0);
  EXPECT_EQ(_signature_distance(four, std::nullopt), 1.0);
  ComponentSignature empty_profile{4, 1e9, 0, {}};
  EXPECT_DOUBLE_EQ(_signature_distance(four, empty_profile), 0.3);

  // Components: 0 and 2 are the same square, 1 a long line, 3 a larger copy of the square.
  const F64Array buf = flat7({{0, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 0, 0},
                              {10, 0, 20, 0},
                              {5, 5, 6, 5}, {6, 5, 6, 6}, {6, 6, 5, 6}, {5, 6, 5, 5},
                              {30, 30, 33, 30}, {33, 30, 33, 33}, {33, 33, 30, 33}, {30, 33, 30, 30}});
  const ExplodedComponents e = build_exploded_components(buf, nullptr);
  ASSERT_EQ(e.components.size(), 4u);
  const ComponentSignatures sigs = precompute_component_signatures(e.components, buf);
  ASSERT_EQ(sigs.size(), 4u);
  const auto target = component_signature(buf, members(e, 0));
  EXPECT_EQ(find_similar_components(target, e.components, buf, 0.85, std::nullopt, &sigs), (Ids{0, 2, 3}));
  EXPECT_EQ(find_similar_components(target, e.components, buf, 0.85, 2, &sigs), (Ids{0, 3}));
  EXPECT_EQ(find_similar_components(target, e.components, buf), (Ids{0, 2, 3}));  // computed on the fly
  EXPECT_TRUE(find_similar_components(std::nullopt, e.components, buf).empty());
  EXPECT_TRUE(precompute_component_signatures(ComponentMap{}, buf).empty());
}

// Reads all pieces in slices of `slice` bytes, as the cache file's compressor asks for them.
std::string read_pieces(TextPieces p, std::size_t slice) {
  std::string out(p.size, '\0');
  for (std::size_t at = 0; at < out.size(); at += slice)
    p.next(std::span<char>(out.data() + at, std::min(slice, out.size() - at)));
  return out;
}

TEST(ExplodedComponents, ThePiecesOfTheCacheTextAreTheWholeText) {
  // Negative ids, numbers of every length, and components and id lists longer than one batch of
  // the writer, so that a list is split between batches.
  auto big = std::make_shared<ExplodedComponents>();
  {
    auto ids = std::make_shared<Ids>();
    for (int i = 0; i < 150000; ++i) ids->push_back(i % 7 == 0 ? -1 : (i * 37) % 100003);
    big->cid_per_seg = ids;
    ComponentMap& c = big->components;
    c.offsets = {0};
    // Members up to ten digits, near the top of the index range.
    for (std::int32_t id : {0, 9, 10, 99999}) {
      const SegIndex n = id == 9 ? 140000 : static_cast<SegIndex>(id) + 1;
      for (SegIndex m = 0; m < n; ++m) c.segments.push_back(m * 30011);
      c.ids.push_back(id);
      c.offsets.push_back(static_cast<SegIndex>(c.segments.size()));
    }
  }
  auto small = std::make_shared<ExplodedComponents>(
      build_exploded_components(flat7({{0, 0, 1, 0}, {5, 5, 6, 6}, {1, 0, 1, 1}}), column({"", "", ""}), Idx{}));
  auto no_components = std::make_shared<ExplodedComponents>();
  no_components->cid_per_seg = std::make_shared<Ids>(Ids{-1, -1});
  const std::shared_ptr<const ExplodedComponents> cases[] = {big, small, no_components,
                                                              std::make_shared<ExplodedComponents>()};
  for (const auto& e : cases) {
    const std::string whole = exploded_to_json_text(*e);
    for (std::size_t slice : {std::size_t{1} << 20, std::size_t{7}}) {
      if (slice == 7 && whole.size() > 100000) continue;  // one fine slicing of the large text is plenty below
      EXPECT_EQ(read_pieces(exploded_json_pieces(e), slice), whole) << slice;
    }
  }
  EXPECT_EQ(read_pieces(exploded_json_pieces(big), 4093), exploded_to_json_text(*big));
  EXPECT_EQ(platform::json_dump(exploded_to_jsonable(*big), -1), exploded_to_json_text(*big));
}

TEST(ExplodedComponents, CacheFormRoundTripsAndRefusesWrongShapes) {
  const F64Array buf = flat7({{0, 0, 1, 0}, {5, 5, 6, 6}, {1, 0, 1, 1}});
  const ExplodedComponents e = build_exploded_components(buf, column({"", "", ""}), Idx{});
  const std::string text = exploded_to_json_text(e);
  EXPECT_EQ(text, R"({"cid_per_seg": [0, 1, 0], "components": {"0": [0, 2], "1": [1]}})");
  EXPECT_EQ(platform::json_dump(exploded_to_jsonable(e), -1), text);
  const ExplodedComponents back = exploded_from_jsonable(platform::json_parse(text));
  EXPECT_EQ(cids(back), cids(e));
  EXPECT_EQ(back.components, e.components);

  // The text reader agrees with the general one, also on spellings it does not read itself.
  for (const std::string& t : {text, std::string(R"({ "cid_per_seg": [0, 1, 0], "components": {"1": [1], "0": [0, 2]} })")}) {
    SCOPED_TRACE(t);
    const ExplodedComponents fast = exploded_from_json_text(t);
    EXPECT_EQ(cids(fast), cids(e));
    EXPECT_EQ(fast.components, e.components);
  }
  EXPECT_EQ(exploded_from_json_text(R"({"cid_per_seg": null, "components": {}})").cid_per_seg, nullptr);
  EXPECT_EQ(exploded_from_json_text(R"({"cid_per_seg": [3000000000], "components": {}})").cid_per_seg, nullptr);
  EXPECT_THROW(exploded_from_json_text(R"({"cid_per_seg": [0)"), platform::JsonParseError);

  // A member that is no segment index (negative, or past what 32 bits hold, which must not wrap
  // round to a small index) leaves components that fit no scene, with either reader.
  for (const char* t : {R"({"cid_per_seg": [0, 0], "components": {"0": [0, -1]}})",
                        R"({"cid_per_seg": [0, 0], "components": {"0": [0, 4294967297]}})",
                        R"({"cid_per_seg": [0, 0], "components": {"0": [0, 2147483648]}})"}) {
    SCOPED_TRACE(t);
    for (const ExplodedComponents& got : {exploded_from_json_text(t), exploded_from_jsonable(platform::json_parse(t))}) {
      EXPECT_EQ(got.components.size(), 1u);
      EXPECT_FALSE(components_fit_scene(got, 2));
    }
  }
  EXPECT_TRUE(components_fit_scene(exploded_from_json_text(R"({"cid_per_seg": [0, 0], "components": {"0": [0, 1]}})"), 2));

  const ExplodedComponents null_ids;
  EXPECT_EQ(exploded_to_json_text(null_ids), R"({"cid_per_seg": null, "components": {}})");
  EXPECT_EQ(platform::json_dump(exploded_to_jsonable(null_ids), -1), exploded_to_json_text(null_ids));

  const struct {
    const char* json;
    bool ids;
    std::size_t components;
  } cases[] = {
      {R"({"cid_per_seg": [0], "components": [[0]]})", false, 0},
      {R"({"cid_per_seg": ["a"], "components": {"0": [0]}})", false, 0},
      {R"({"cid_per_seg": 5})", false, 0},
      {R"([1])", false, 0},
      {R"({"components": {"0": [0]}})", false, 1},
      {R"({"cid_per_seg": [0, 1], "components": {"1": [1], "x": [0], "0": [0], "2": "y", "3": ["z"]}})", true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const ExplodedComponents got = exploded_from_jsonable(platform::json_parse(c.json));
    EXPECT_EQ(got.cid_per_seg != nullptr, c.ids);
    EXPECT_EQ(got.components.size(), c.components);
  }
  // Read back in id order whatever the order of the keys.
  const ExplodedComponents got = exploded_from_jsonable(
      platform::json_parse(R"({"cid_per_seg": [1, 0], "components": {"1": [0], "0": [1]}})"));
  EXPECT_EQ(got.components.ids, (Ids{0, 1}));
  EXPECT_EQ(members(got, 0), (Idx{1}));
}

}  // namespace
}  // namespace velkora::takeoff
