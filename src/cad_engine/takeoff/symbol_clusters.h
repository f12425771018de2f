#pragma once
// Shape clusters of block references: every reference of one block name shares a cluster, and
// clusters of different block names merge when their block shapes have the same identity or are
// similar enough, so that one symbol pick reaches a symbol drawn under several block names.
// Pure functions; the window keeps the result.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "cad_engine/drawing/load_result.h"
#include "cad_engine/drawing/shapes/symbol_fingerprint.h"

namespace velkora::takeoff {

// Cluster ids run 0..K-1, largest cluster first.
struct SymbolClusters {
  std::unordered_map<std::string, int> handle_to_cluster;  // each clustered handle -> cluster id
  std::vector<std::vector<std::string>> clusters;           // cluster id -> member handles
  std::vector<std::string> labels;                          // cluster id -> label
};

// Two fingerprints to a similarity in [0, 1], 1 for the same shape. A call that throws or gives
// NaN counts as a failure.
using SimilarityFn = std::function<double(const BlockShapeFingerprint&, const BlockShapeFingerprint&)>;

// The merge threshold the scene uses: the symbol matcher's default 0.9 minus 0.05.
inline constexpr double kDefaultSimilarityThreshold = 0.9;
inline constexpr double kClusterSimilarityThreshold = kDefaultSimilarityThreshold - 0.05;

// 1.0 for equal fingerprints, else 1 / (1 + d / 4.5) with d their fingerprint distance, clamped
// to [0, 1]; 0.0 when the distance cannot be computed.
double _fingerprint_similarity(const BlockShapeFingerprint& a, const BlockShapeFingerprint& b);
// The same for fingerprints in their JSON form; 0.0 when either is not a readable fingerprint.
double _fingerprint_similarity(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b);

// How the shape buckets are paired. `pruned` scores only the pairs whose distance bound leaves a
// merge possible (and only with the built-in similarity); `every_pair` scores each pair in order.
// Both give the same clusters with the same numbering.
enum class BucketPairing { pruned, every_pair };

// Draws per wanted pair after which the threshold sample stops with the pairs it has.
inline constexpr unsigned kSampleDrawsPerPair = 100;

// Clusters of `insert_refs` (in their order; x and y unused). `fp_by_handle` holds the usable
// fingerprints only (degenerate ones already left out). References without a block name ("" or
// "?") start alone and join by shape. With `adaptive` and at least 8 block shapes the threshold
// is chosen per drawing by detect_adaptive_threshold. Empty for no usable reference.
SymbolClusters build_symbol_clusters(const std::vector<InsertRef>& insert_refs,
                                     const std::unordered_map<std::string, BlockShapeFingerprint>& fp_by_handle,
                                     const SimilarityFn& similarity_fn = nullptr,
                                     double sim_threshold = kClusterSimilarityThreshold, bool adaptive = true,
                                     BucketPairing pairing = BucketPairing::pruned);
// The same with fingerprints in their JSON form (as the scene keeps them); a fingerprint that
// cannot be read, or a null one, counts as missing.
SymbolClusters build_symbol_clusters(const std::vector<InsertRef>& insert_refs, const FingerprintsByHandle& fp_by_handle,
                                     const SimilarityFn& similarity_fn = nullptr,
                                     double sim_threshold = kClusterSimilarityThreshold, bool adaptive = true,
                                     BucketPairing pairing = BucketPairing::pruned);

// The merge threshold for one drawing from the similarities of pairs of its block shapes: 0.78
// when the upper quartile of the sampled similarities lies above 0.7, 0.82 above 0.55, else
// `default_threshold` (also for fewer than 4 shapes or no usable pair). Up to `max_samples`
// pairs: all of them when that many exist, else a sample drawn with a generator seeded with
// `rng_seed`, the same for the same input on every run (drawing gives up after
// kSampleDrawsPerPair draws per wanted pair and uses what it has).
double detect_adaptive_threshold(const std::vector<BlockShapeFingerprint>& fps, const SimilarityFn& similarity_fn,
                                 double default_threshold = kClusterSimilarityThreshold,
                                 std::uint64_t rng_seed = 42, std::size_t max_samples = 1200);

// {"handle_to_cluster": {...}, "clusters": [[...]], "labels": [...], "schema_version": 1}; the
// handles in cluster order.
nlohmann::ordered_json clusters_to_jsonable(const std::unordered_map<std::string, int>& handle_to_cluster,
                                            const std::vector<std::vector<std::string>>& clusters,
                                            const std::vector<std::string>& labels);
inline nlohmann::ordered_json clusters_to_jsonable(const SymbolClusters& c) {
  return clusters_to_jsonable(c.handle_to_cluster, c.clusters, c.labels);
}

// The clusters back from a parsed cache object; empty for anything unusable (not an object,
// another schema version, a wrong shape). Labels are completed with "Küme {i}" or cut to the
// cluster count. Throws std::runtime_error when "schema_version" cannot be read as a number.
SymbolClusters clusters_from_jsonable(const nlohmann::ordered_json& obj);

}  // namespace velkora::takeoff
