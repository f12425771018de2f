// Shape clusters of hand-made block references: merging by name, exact shape and similarity,
// labels, the per-drawing threshold and the cache form.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <set>
#include <stdexcept>

#include "cad_engine/takeoff/fingerprint_bounds.h"
#include "cad_engine/takeoff/symbol_clusters.h"
#include "platform/json_text.h"

namespace velkora::takeoff {
namespace {

using nlohmann::ordered_json;
using FpMap = std::unordered_map<std::string, BlockShapeFingerprint>;

// A fingerprint of `lines` lines with one length each; distinct `lines` give distinct shapes.
BlockShapeFingerprint shape(int lines, double aspect = 1.0) {
  BlockShapeFingerprint fp;
  fp.counts[FP_LINES] = lines;
  fp.aspect = aspect;
  for (int i = 0; i < lines; ++i) fp.lengths.push_back(0.1 * (i + 1));
  for (int i = 0; i < lines; ++i) fp.angles.push_back(0.0);
  return fp;
}

// Radii only: a usable fingerprint without a shape identity.
BlockShapeFingerprint round_shape(double r) {
  BlockShapeFingerprint fp;
  fp.counts.assign(FP_COUNT_SLOTS, 0);
  fp.radii = {r};
  return fp;
}

InsertRef ref(const std::string& h, const std::string& block) { return {h, block, 0.0, 0.0}; }

TEST(SymbolClusters, NothingToClusterGivesEmptyValues) {
  for (const auto& refs : {std::vector<InsertRef>{}, std::vector<InsertRef>{ref("  ", "A"), ref("", "B")}}) {
    const SymbolClusters c = build_symbol_clusters(refs, FpMap{});
    EXPECT_TRUE(c.handle_to_cluster.empty());
    EXPECT_TRUE(c.clusters.empty());
    EXPECT_TRUE(c.labels.empty());
  }
}

TEST(SymbolClusters, NamesShapesAndAnonymousReferences) {
  // A and B share an exact shape (B more frequent); C has no fingerprint; two anonymous
  // references share a shape; two more anonymous ones have no fingerprint; D stands alone.
  const std::vector<InsertRef> refs = {
      ref("1", "A"),  ref("2", "B"),  ref("3", " B "), ref("4", "C"), ref("5", ""),  ref("6", "?"),
      ref("7", "A"),  ref("8", "B"),  ref("9", "C"),   ref("10", ""), ref("11", "?"), ref("12", "D"),
  };
  const FpMap fps = {{"1", shape(2)}, {"7", shape(2)}, {"2", shape(2)}, {"5", shape(3)}, {"6", shape(3)},
                     {"12", shape(9, 4.0)}};
  const SymbolClusters c = build_symbol_clusters(refs, fps);
  ASSERT_EQ(c.clusters.size(), 6u);
  EXPECT_EQ(c.clusters[0], (std::vector<std::string>{"1", "7", "2", "3", "8"}));
  EXPECT_EQ(c.labels[0], "B (+1 varyant) \xE2\x80\x94 5 adet");
  EXPECT_EQ(c.clusters[1], (std::vector<std::string>{"4", "9"}));
  EXPECT_EQ(c.labels[1], "C \xE2\x80\x94 2 adet");
  EXPECT_EQ(c.clusters[2], (std::vector<std::string>{"5", "6"}));
  EXPECT_EQ(c.labels[2], "Anonim sembol \xE2\x80\x94 2 adet");
  // Equal sizes keep the order of their first reference.
  EXPECT_EQ(c.clusters[3], (std::vector<std::string>{"10"}));
  EXPECT_EQ(c.clusters[4], (std::vector<std::string>{"11"}));
  EXPECT_EQ(c.clusters[5], (std::vector<std::string>{"12"}));
  EXPECT_EQ(c.labels[5], "D \xE2\x80\x94 1 adet");
  for (std::size_t k = 0; k < c.clusters.size(); ++k)
    for (const auto& h : c.clusters[k]) EXPECT_EQ(c.handle_to_cluster.at(h), static_cast<int>(k));
}

TEST(SymbolClusters, EqualCountsNameTheBlockMetFirst) {
  const std::vector<InsertRef> refs = {ref("1", "Yeni"), ref("2", "Eski"), ref("3", "Eski"), ref("4", "Yeni")};
  const FpMap fps = {{"1", shape(4)}, {"2", shape(4)}};
  const SymbolClusters c = build_symbol_clusters(refs, fps);
  ASSERT_EQ(c.labels.size(), 1u);
  EXPECT_EQ(c.labels[0], "Yeni (+1 varyant) \xE2\x80\x94 4 adet");
}

TEST(SymbolClusters, KeysWithoutIdentityJoinOneBucketOnly) {
  // Every similarity is 1, so everything that is compared merges. R1 and R2 have no shape
  // identity: each joins the first bucket (S), never each other directly.
  const std::vector<InsertRef> refs = {ref("1", "S"), ref("2", "T"), ref("3", "R1"), ref("4", "R2")};
  const FpMap fps = {{"1", shape(2)}, {"2", shape(5)}, {"3", round_shape(0.2)}, {"4", round_shape(0.3)}};
  const auto always = [](const BlockShapeFingerprint&, const BlockShapeFingerprint&) { return 1.0; };
  EXPECT_EQ(build_symbol_clusters(refs, fps, always).clusters.size(), 1u);

  // Similar to nothing but each other: the two keys without identity stay apart.
  const FpMap round_only = {{"3", round_shape(0.2)}, {"4", round_shape(0.3)}};
  const SymbolClusters c = build_symbol_clusters(refs, round_only, always);
  EXPECT_EQ(c.clusters.size(), 4u);
}

TEST(SymbolClusters, FailingSimilarityCountsAsNoMatch) {
  const std::vector<InsertRef> refs = {ref("1", "S"), ref("2", "T")};
  const FpMap fps = {{"1", shape(2)}, {"2", shape(5)}};
  const auto throws = [](const BlockShapeFingerprint&, const BlockShapeFingerprint&) -> double {
    throw std::runtime_error("x");
  };
  const auto nan = [](const BlockShapeFingerprint&, const BlockShapeFingerprint&) { return std::nan(""); };
  EXPECT_EQ(build_symbol_clusters(refs, fps, throws).clusters.size(), 2u);
  EXPECT_EQ(build_symbol_clusters(refs, fps, nan).clusters.size(), 2u);
}

TEST(SymbolClusters, ThresholdIsChosenPerDrawingFromEightShapes) {
  // Distinct shapes all 0.8 similar: below the given 0.85, above the loosened 0.78.
  const auto fixed = [](const BlockShapeFingerprint&, const BlockShapeFingerprint&) { return 0.8; };
  for (int shapes : {7, 8}) {
    SCOPED_TRACE(shapes);
    std::vector<InsertRef> refs;
    FpMap fps;
    for (int i = 0; i < shapes; ++i) {
      refs.push_back(ref(std::to_string(i), "B" + std::to_string(i)));
      fps[std::to_string(i)] = shape(i + 1);
    }
    EXPECT_EQ(build_symbol_clusters(refs, fps, fixed).clusters.size(), shapes == 8 ? 1u : 7u);
    EXPECT_EQ(build_symbol_clusters(refs, fps, fixed, 0.85, false).clusters.size(), static_cast<std::size_t>(shapes));
  }
}

TEST(SymbolClusters, AdaptiveThresholdBands) {
  std::vector<BlockShapeFingerprint> fps;
  for (int i = 0; i < 6; ++i) fps.push_back(shape(i + 1));
  const struct {
    double sim;
    double threshold;
  } cases[] = {{0.95, 0.78}, {0.71, 0.78}, {0.7, 0.82}, {0.56, 0.82}, {0.55, 0.85}, {0.1, 0.85}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sim);
    const double s = c.sim;
    EXPECT_EQ(detect_adaptive_threshold(fps, [s](const auto&, const auto&) { return s; }), c.threshold);
  }
  const auto high = [](const auto&, const auto&) { return 0.99; };
  EXPECT_EQ(detect_adaptive_threshold({fps[0], fps[1], fps[2]}, high), 0.85);  // fewer than 4
  EXPECT_EQ(detect_adaptive_threshold(fps, [](const auto&, const auto&) -> double { throw 1; }, 0.9), 0.9);
}

TEST(SymbolClusters, ThresholdSampleIsCappedAndRepeatable) {
  // The upper quartile is taken from the sorted similarities at position floor(count / 4).
  std::vector<BlockShapeFingerprint> fps;
  for (int i = 0; i < 50; ++i) fps.push_back(shape(i + 1));
  const auto sampler = [](std::vector<std::set<std::pair<int, int>>>& runs) {
    return [&runs](const BlockShapeFingerprint& a, const BlockShapeFingerprint& b) {
      const int i = static_cast<int>(a.counts[FP_LINES]), j = static_cast<int>(b.counts[FP_LINES]);
      runs.back().insert({std::min(i, j), std::max(i, j)});
      return 0.5;
    };
  };
  std::vector<std::set<std::pair<int, int>>> runs(1);
  detect_adaptive_threshold(fps, sampler(runs));
  runs.emplace_back();
  detect_adaptive_threshold(fps, sampler(runs));
  EXPECT_EQ(runs[0].size(), 1200u);  // 1225 pairs exist; 1200 distinct ones are drawn
  EXPECT_EQ(runs[0], runs[1]);

  // 49 shapes have 1176 pairs: all of them.
  fps.pop_back();
  runs.assign(1, {});
  detect_adaptive_threshold(fps, sampler(runs));
  EXPECT_EQ(runs[0].size(), 1176u);
}

TEST(SymbolClusters, SimilarityFollowsTheDistance) {
  const BlockShapeFingerprint a = shape(4), b = shape(5);
  EXPECT_EQ(_fingerprint_similarity(a, a), 1.0);
  const double d = fingerprint_distance(a, b);
  EXPECT_DOUBLE_EQ(_fingerprint_similarity(a, b), 1.0 / (1.0 + d / 4.5));
  EXPECT_EQ(_fingerprint_similarity(fingerprint_to_jsonable(a), ordered_json("x")), 0.0);
  EXPECT_DOUBLE_EQ(_fingerprint_similarity(fingerprint_to_jsonable(a), fingerprint_to_jsonable(b)),
                   _fingerprint_similarity(a, b));
  // A distance of exactly 0.5 falls just short of 0.9.
  BlockShapeFingerprint c = a;
  c.aspect = a.aspect + 0.5 / 5.5;
  EXPECT_NEAR(_fingerprint_similarity(a, c), 0.9, 1e-9);
}

TEST(SymbolClusters, CacheFormRoundTripsThroughText) {
  const std::vector<InsertRef> refs = {ref("1", "Priz"), ref("2", "Lamba"), ref("3", "Priz"), ref("4", "")};
  const SymbolClusters c = build_symbol_clusters(refs, FpMap{{"1", shape(2)}, {"2", shape(6)}});
  const ordered_json j = clusters_to_jsonable(c);
  const std::string text = platform::json_dump(j, -1);
  EXPECT_EQ(text,
            "{\"handle_to_cluster\": {\"1\": 0, \"3\": 0, \"2\": 1, \"4\": 2}, \"clusters\": [[\"1\", \"3\"], "
            "[\"2\"], [\"4\"]], \"labels\": [\"Priz \xE2\x80\x94 2 adet\", \"Lamba \xE2\x80\x94 1 adet\", "
            "\"Anonim sembol \xE2\x80\x94 1 adet\"], \"schema_version\": 1}");
  const SymbolClusters back = clusters_from_jsonable(platform::json_parse(text));
  EXPECT_EQ(back.handle_to_cluster, c.handle_to_cluster);
  EXPECT_EQ(back.clusters, c.clusters);
  EXPECT_EQ(back.labels, c.labels);
}

TEST(SymbolClusters, UnusableCacheFormsGiveNothing) {
  const struct {
    const char* json;
    std::size_t clusters;
    std::vector<std::string> labels;
  } cases[] = {
      {R"({"clusters": [["a"]], "schema_version": 2})", 0, {}},
      {R"({"clusters": [["a"]]})", 0, {}},  // no version counts as 0
      {R"({"clusters": {"a": 1}, "schema_version": 1})", 0, {}},
      {R"({"handle_to_cluster": [], "clusters": [["a"]], "schema_version": 1})", 0, {}},
      {R"([1, 2])", 0, {}},
      {R"({"clusters": [["a"], 7, ["b", "c"]], "labels": ["P"], "schema_version": 1.9})", 2, {"P", "Küme 1"}},
      {R"({"clusters": [["a"]], "labels": ["P", "Q"], "schema_version": "1"})", 1, {"P"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const SymbolClusters got = clusters_from_jsonable(platform::json_parse(c.json));
    EXPECT_EQ(got.clusters.size(), c.clusters);
    EXPECT_EQ(got.labels, c.labels);
  }
  EXPECT_THROW(clusters_from_jsonable(platform::json_parse(R"({"schema_version": "bir"})")), std::runtime_error);

  // Ids that cannot be read, or that name no cluster, are left out.
  const SymbolClusters got = clusters_from_jsonable(platform::json_parse(
      R"({"handle_to_cluster": {"a": 0, "b": "x", "c": 5, "d": -1, "e": "0"}, "clusters": [["a", "e"]], "schema_version": 1})"));
  EXPECT_EQ(got.handle_to_cluster, (std::unordered_map<std::string, int>{{"a", 0}, {"e", 0}}));
}

}  // namespace
}  // namespace velkora::takeoff

namespace velkora::takeoff {
namespace {

// Random shapes built to lie close together: few counts, aspects and lengths from small sets,
// so that many pairs sit near every threshold; a few have no shape identity, a count list of
// another length or an aspect that is not finite.
BlockShapeFingerprint random_shape(std::mt19937_64& rng) {
  const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };
  BlockShapeFingerprint fp;
  if (pick(12) == 0) fp.counts.resize(6);
  for (auto& c : fp.counts) c = pick(4) == 0 ? pick(3) : 0;
  const double aspects[] = {1.0, 1.04, 1.1, 1.2, 1.5, 2.0};
  fp.aspect = aspects[pick(6)] + (pick(3) == 0 ? 0.01 * pick(5) : 0.0);
  const auto list = [&](std::vector<double>& v, int max_len) {
    const int len = pick(max_len + 1);
    for (int i = 0; i < len; ++i) v.push_back(0.1 * (1 + pick(3)) + (pick(2) ? 0.02 * pick(4) : 0.0));
    std::sort(v.begin(), v.end());
  };
  list(fp.radii, 2);
  list(fp.lengths, 4);
  list(fp.angles, 3);
  if (pick(15) == 0) {  // no identity: all counts 0, no lengths or angles
    std::fill(fp.counts.begin(), fp.counts.end(), 0);
    fp.lengths.clear();
    fp.angles.clear();
    if (fp.radii.empty()) fp.radii = {0.2};
    if (pick(4) == 0) fp.aspect = std::numeric_limits<double>::infinity();
  }
  return fp;
}

TEST(SymbolClusters, PrunedPairingGivesTheSamePartitionAndNumbering) {
  int merged_across_shapes = 0;
  for (std::uint64_t seed = 1; seed <= 60; ++seed) {
    std::mt19937_64 rng(seed);
    std::vector<BlockShapeFingerprint> shapes;
    const int n_shapes = 20 + static_cast<int>(rng() % 120);
    for (int i = 0; i < n_shapes; ++i) shapes.push_back(random_shape(rng));
    std::vector<InsertRef> refs;
    FpMap fps;
    for (int i = 0; i < n_shapes; ++i) {
      const int copies = 1 + static_cast<int>(rng() % 3);
      const bool anonymous = rng() % 3 == 0;
      for (int c = 0; c < copies; ++c) {
        const std::string h = std::to_string(refs.size());
        refs.push_back(ref(h, anonymous ? (c % 2 ? "?" : "") : "B" + std::to_string(i)));
        if (rng() % 8 != 0) fps[h] = shapes[static_cast<std::size_t>(i)];
      }
    }
    for (const bool adaptive : {true, false}) {
      for (const double threshold : {0.5, 0.6, 0.78, 0.82, 0.85, 0.9}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << " adaptive " << adaptive << " threshold " << threshold);
        const SymbolClusters pruned = build_symbol_clusters(refs, fps, nullptr, threshold, adaptive);
        const SymbolClusters every =
            build_symbol_clusters(refs, fps, nullptr, threshold, adaptive, BucketPairing::every_pair);
        ASSERT_EQ(pruned.clusters, every.clusters);
        ASSERT_EQ(pruned.labels, every.labels);
        ASSERT_EQ(pruned.handle_to_cluster, every.handle_to_cluster);
        for (const auto& members : every.clusters) {
          std::set<std::string> names;
          for (const auto& h : members) names.insert(refs[std::stoul(h)].block);
          merged_across_shapes += names.size() > 1;
        }
      }
    }
  }
  // The sets must hold merges of different shapes for the comparison to mean something.
  EXPECT_GT(merged_across_shapes, 200);
}

TEST(SymbolClusters, DistanceBoundNeverExceedsTheDistance) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    const BlockShapeFingerprint a = random_shape(rng), b = random_shape(rng);
    const double d = fingerprint_distance(a, b);
    if (std::isnan(d)) continue;
    ASSERT_LE(fingerprint_distance_lower_bound(a, b), d);
    ASSERT_GE(fingerprint_similarity_upper_bound(a, b), _fingerprint_similarity(a, b));
  }
}

TEST(SymbolClusters, InjectedSimilarityIsCalledForTheSampleThenThePairs) {
  // Every call is logged as the pair of shape numbers it compares.
  std::vector<std::pair<int, int>> calls;
  const auto logging = [&calls](const BlockShapeFingerprint& a, const BlockShapeFingerprint& b) {
    calls.emplace_back(static_cast<int>(a.counts[FP_LINES]), static_cast<int>(b.counts[FP_LINES]));
    return 0.8;
  };
  const auto all_pairs = [](int n) {
    std::vector<std::pair<int, int>> v;
    for (int i = 1; i <= n; ++i)
      for (int j = i + 1; j <= n; ++j) v.emplace_back(i, j);
    return v;
  };
  for (int keys : {7, 8}) {
    SCOPED_TRACE(keys);
    std::vector<InsertRef> refs;
    FpMap fps;
    for (int i = 1; i <= keys; ++i) {
      refs.push_back(ref(std::to_string(i), "B" + std::to_string(i)));
      fps[std::to_string(i)] = shape(i);
    }
    calls.clear();
    const SymbolClusters c = build_symbol_clusters(refs, fps, logging);
    std::vector<std::pair<int, int>> expected = all_pairs(keys);  // the pairing of the buckets
    if (keys == 8) {
      // The sample comes first, every pair in order; 0.8 then passes the loosened 0.78.
      std::vector<std::pair<int, int>> sample = all_pairs(keys);
      expected.insert(expected.begin(), sample.begin(), sample.end());
      EXPECT_EQ(c.clusters.size(), 1u);
    } else {
      EXPECT_EQ(c.clusters.size(), 7u);  // 0.85 stays; no sample was drawn
    }
    EXPECT_EQ(calls, expected);
  }

  // 49 fingerprints: all 1176 pairs in order.
  std::vector<BlockShapeFingerprint> fps;
  for (int i = 1; i <= 49; ++i) fps.push_back(shape(i));
  calls.clear();
  detect_adaptive_threshold(fps, logging);
  EXPECT_EQ(calls, all_pairs(49));
}

}  // namespace
}  // namespace velkora::takeoff
