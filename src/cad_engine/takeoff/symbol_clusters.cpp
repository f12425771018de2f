#include "cad_engine/takeoff/symbol_clusters.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "cad_engine/takeoff/fingerprint_bounds.h"
#include "cad_engine/takeoff/json_numbers.h"
#include "platform/ascii_text.h"
#include "platform/json_text.h"
#include "platform/log_ignored.h"
#include "platform/text_forms.h"

namespace velkora::takeoff {

using nlohmann::ordered_json;

namespace {

// Union-find with union by size and path halving.
class SizeDsu {
 public:
  explicit SizeDsu(std::size_t n) : parent_(n), size_(n, 1) {
    for (std::size_t i = 0; i < n; ++i) parent_[i] = i;
  }
  std::size_t find(std::size_t x) {
    while (parent_[x] != x) {
      parent_[x] = parent_[parent_[x]];
      x = parent_[x];
    }
    return x;
  }
  // The smaller set goes under the larger; on equal sizes `a`'s root stays the root.
  void unite(std::size_t a, std::size_t b) {
    std::size_t ra = find(a), rb = find(b);
    if (ra == rb) return;
    if (size_[ra] < size_[rb]) std::swap(ra, rb);
    parent_[rb] = ra;
    size_[ra] += size_[rb];
  }

 private:
  std::vector<std::size_t> parent_;
  std::vector<std::size_t> size_;
};

// A similarity call that never fails: a throw or a NaN counts as nothing (nullopt). Called for
// many pairs, so a throw is only counted in `failures`.
std::optional<double> try_similarity(const SimilarityFn& fn, const BlockShapeFingerprint& a,
                                     const BlockShapeFingerprint& b, platform::IgnoredTally& failures) {
  try {
    const double s = fn ? fn(a, b) : _fingerprint_similarity(a, b);
    if (std::isnan(s)) return std::nullopt;
    return s;
  } catch (...) {
    failures.note();
    return std::nullopt;
  }
}

bool is_named_block(std::string_view name) { return !name.empty() && name != "?"; }

// -0.0 and 0.0 are one value: written as +0.0 before an identity is hashed, so that the hash
// cannot tell apart two identities that compare equal.
void normalise_zeros(ShapeIdentity& id) {
  const auto fix = [](double& v) {
    if (v == 0.0) v = 0.0;
  };
  fix(id.aspect);
  for (double& v : id.lengths) fix(v);
  for (double& v : id.angles) fix(v);
}

std::string count_text(std::size_t n) { return platform::format_int(static_cast<std::int64_t>(n)); }

// Cluster label from its block-name counts (in the order first counted) and member count.
std::string cluster_label(const std::vector<std::pair<std::string, std::size_t>>& name_counts,
                          std::size_t members) {
  std::vector<std::pair<std::string, std::size_t>> named;
  for (const auto& nc : name_counts)
    if (is_named_block(nc.first)) named.push_back(nc);
  std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  const std::string tail = " \xE2\x80\x94 " + count_text(members) + " adet";  // em dash
  if (named.empty()) return "Anonim sembol" + tail;
  if (named.size() == 1) return named.front().first + tail;
  return named.front().first + " (+" + count_text(named.size() - 1) + " varyant)" + tail;
}

using FingerprintLookup = std::function<std::optional<BlockShapeFingerprint>(const std::string&)>;

// The merges of the bucket pairing, found without comparing every pair: only the pairs that the
// distance's lower bound leaves open are scored, and a pair already in one set is not scored
// again (uniting it would change nothing). The sets that come out are the connected sets of the
// similar pairs, whatever order they are found in, so the clusters and their numbering are those
// of the pairing over every pair. A key set aside still joins the first similar bucket in bucket
// order.
void pair_buckets_pruned(const std::vector<std::optional<BlockShapeFingerprint>>& rep,
                         const std::vector<std::size_t>& bucket_first, const std::vector<std::size_t>& set_aside,
                         double threshold, SizeDsu& dsu) {
  std::vector<const BlockShapeFingerprint*> reps;
  reps.reserve(bucket_first.size());
  for (std::size_t k : bucket_first) reps.push_back(&*rep[k]);
  const FingerprintNeighbours neighbours(reps);
  std::vector<std::size_t> cand;
  for (std::size_t i = 0; i < bucket_first.size(); ++i) {
    cand.clear();
    neighbours.candidates(*reps[i], threshold, cand);
    for (std::size_t j : cand) {
      if (j <= i || dsu.find(bucket_first[i]) == dsu.find(bucket_first[j])) continue;
      if (_fingerprint_similarity(*reps[i], *reps[j]) >= threshold) dsu.unite(bucket_first[i], bucket_first[j]);
    }
  }
  for (std::size_t k : set_aside) {
    cand.clear();
    neighbours.candidates(*rep[k], threshold, cand);
    std::sort(cand.begin(), cand.end());
    for (std::size_t b : cand) {
      if (_fingerprint_similarity(*rep[k], *reps[b]) >= threshold) {
        dsu.unite(bucket_first[b], k);
        break;
      }
    }
  }
}

SymbolClusters build_clusters(const std::vector<InsertRef>& insert_refs, const FingerprintLookup& lookup,
                              const SimilarityFn& similarity_fn, double sim_threshold, bool adaptive,
                              BucketPairing pairing) {
  SymbolClusters out;
  // Usable references as (handle, block name), both trimmed, in input order.
  std::vector<std::pair<std::string, std::string>> refs;
  refs.reserve(insert_refs.size());
  for (const InsertRef& r : insert_refs) {
    std::string_view handle = platform::trim_ascii_space(r.handle);
    if (handle.empty()) continue;
    refs.emplace_back(std::string(handle), std::string(platform::trim_ascii_space(r.block)));
  }
  if (refs.empty()) return out;

  // Keys: one per block name; a reference without a name is a key of its own.
  std::vector<std::vector<std::size_t>> key_members;
  {
    std::unordered_map<std::string, std::size_t> key_of_name;
    for (std::size_t i = 0; i < refs.size(); ++i) {
      const std::string& name = refs[i].second;
      if (!is_named_block(name)) {
        key_members.push_back({i});
        continue;
      }
      auto [it, fresh] = key_of_name.emplace(name, key_members.size());
      if (fresh) key_members.emplace_back();
      key_members[it->second].push_back(i);
    }
  }
  const std::size_t n_keys = key_members.size();

  // Representative fingerprint of each key: its first member that has one.
  std::vector<std::optional<BlockShapeFingerprint>> rep(n_keys);
  for (std::size_t k = 0; k < n_keys; ++k) {
    for (std::size_t m : key_members[k]) {
      rep[k] = lookup(refs[m].first);
      if (rep[k]) break;
    }
  }

  SizeDsu dsu(n_keys);

  double threshold = sim_threshold;
  std::vector<std::size_t> with_rep;
  for (std::size_t k = 0; k < n_keys; ++k)
    if (rep[k]) with_rep.push_back(k);
  if (adaptive && with_rep.size() >= 8) {
    try {
      std::vector<BlockShapeFingerprint> fps;
      fps.reserve(with_rep.size());
      for (std::size_t k : with_rep) fps.push_back(*rep[k]);
      threshold = detect_adaptive_threshold(fps, similarity_fn, sim_threshold);
    } catch (...) {
      platform::log_ignored("symbol clusters: adaptive threshold, taking the given one");
      threshold = sim_threshold;
    }
  }
  platform::IgnoredTally similarity_failures;
  const auto similar = [&](std::size_t a, std::size_t b) {
    return try_similarity(similarity_fn, *rep[a], *rep[b], similarity_failures).value_or(0.0) >= threshold;
  };

  // Keys of one exact shape share a bucket and merge without any similarity call.
  std::vector<std::size_t> bucket_first;
  std::vector<std::size_t> set_aside;
  {
    std::unordered_map<ShapeIdentity, std::size_t, ShapeIdentityHash> bucket_of;
    platform::IgnoredTally identity_failures;
    for (std::size_t k : with_rep) {
      std::optional<ShapeIdentity> id;
      try {
        id = shape_identity(*rep[k]);
      } catch (...) {
        identity_failures.note();
        id.reset();
      }
      if (!id) {
        set_aside.push_back(k);
        continue;
      }
      normalise_zeros(*id);
      auto [it, fresh] = bucket_of.emplace(std::move(*id), bucket_first.size());
      if (fresh) {
        bucket_first.push_back(k);
      } else {
        dsu.unite(bucket_first[it->second], k);
      }
    }
    identity_failures.log("symbol clusters: shape identity, key set aside");
  }
  if (pairing == BucketPairing::pruned && !similarity_fn && threshold > 0.0 && threshold <= 1.0) {
    pair_buckets_pruned(rep, bucket_first, set_aside, threshold, dsu);
  } else {
    for (std::size_t i = 0; i < bucket_first.size(); ++i)
      for (std::size_t j = i + 1; j < bucket_first.size(); ++j)
        if (similar(bucket_first[i], bucket_first[j])) dsu.unite(bucket_first[i], bucket_first[j]);
    // A key without a shape identity joins at most one bucket and never another such key directly.
    for (std::size_t k : set_aside) {
      for (std::size_t b : bucket_first) {
        if (similar(k, b)) {
          dsu.unite(b, k);
          break;
        }
      }
    }
  }
  similarity_failures.log("symbol clusters: similarity of a pair, counted as unlike");

  struct Cluster {
    std::vector<std::string> members;
    std::vector<std::pair<std::string, std::size_t>> name_counts;  // in the order first counted
  };
  std::vector<Cluster> clusters;
  {
    std::unordered_map<std::size_t, std::size_t> cluster_of_root;
    for (std::size_t k = 0; k < n_keys; ++k) {
      auto [it, fresh] = cluster_of_root.emplace(dsu.find(k), clusters.size());
      if (fresh) clusters.emplace_back();
      Cluster& c = clusters[it->second];
      for (std::size_t m : key_members[k]) c.members.push_back(refs[m].first);
      // Every member of a key carries the key's block name, so a key is counted at once.
      const std::string& first_name = refs[key_members[k].front()].second;
      const std::string name = first_name.empty() ? std::string("?") : first_name;
      auto nc = std::find_if(c.name_counts.begin(), c.name_counts.end(),
                             [&](const auto& p) { return p.first == name; });
      if (nc == c.name_counts.end()) {
        c.name_counts.emplace_back(name, key_members[k].size());
      } else {
        nc->second += key_members[k].size();
      }
    }
  }
  std::stable_sort(clusters.begin(), clusters.end(),
                   [](const Cluster& a, const Cluster& b) { return a.members.size() > b.members.size(); });

  out.clusters.reserve(clusters.size());
  out.labels.reserve(clusters.size());
  for (std::size_t c = 0; c < clusters.size(); ++c) {
    for (const std::string& h : clusters[c].members) out.handle_to_cluster[h] = static_cast<int>(c);
    out.labels.push_back(cluster_label(clusters[c].name_counts, clusters[c].members.size()));
    out.clusters.push_back(std::move(clusters[c].members));
  }
  return out;
}

// A cached value as a whole number, as the cache's writer would have read it (a text of digits
// included); a value that has none makes the reader fail, so that its caller builds afresh.
std::int64_t whole_number(const ordered_json& v) {
  if (const auto w = whole_number_of(v)) return *w;
  throw std::runtime_error("value is not a whole number");
}

std::string as_text(const ordered_json& v) {
  return v.is_string() ? v.get<std::string>() : platform::json_dump(v, -1);
}

}  // namespace

double _fingerprint_similarity(const BlockShapeFingerprint& a, const BlockShapeFingerprint& b) {
  if (a == b) return 1.0;
  const double d = fingerprint_distance(a, b);
  if (std::isnan(d)) return 0.0;
  return std::clamp(1.0 / (1.0 + d / 4.5), 0.0, 1.0);
}

double _fingerprint_similarity(const ordered_json& a, const ordered_json& b) {
  const auto fa = fingerprint_from_jsonable(a);
  const auto fb = fingerprint_from_jsonable(b);
  if (!fa || !fb) return 0.0;
  return _fingerprint_similarity(*fa, *fb);
}

SymbolClusters build_symbol_clusters(const std::vector<InsertRef>& insert_refs,
                                     const std::unordered_map<std::string, BlockShapeFingerprint>& fp_by_handle,
                                     const SimilarityFn& similarity_fn, double sim_threshold, bool adaptive,
                                     BucketPairing pairing) {
  const FingerprintLookup lookup = [&](const std::string& h) -> std::optional<BlockShapeFingerprint> {
    const auto it = fp_by_handle.find(h);
    if (it == fp_by_handle.end()) return std::nullopt;
    return it->second;
  };
  return build_clusters(insert_refs, lookup, similarity_fn, sim_threshold, adaptive, pairing);
}

SymbolClusters build_symbol_clusters(const std::vector<InsertRef>& insert_refs,
                                     const FingerprintsByHandle& fp_by_handle, const SimilarityFn& similarity_fn,
                                     double sim_threshold, bool adaptive, BucketPairing pairing) {
  const FingerprintLookup lookup = [&](const std::string& h) -> std::optional<BlockShapeFingerprint> {
    const auto it = fp_by_handle.find(h);
    if (it == fp_by_handle.end() || !it->second) return std::nullopt;
    return fingerprint_from_jsonable(*it->second);
  };
  return build_clusters(insert_refs, lookup, similarity_fn, sim_threshold, adaptive, pairing);
}

double detect_adaptive_threshold(const std::vector<BlockShapeFingerprint>& fps, const SimilarityFn& similarity_fn,
                                 double default_threshold, std::uint64_t rng_seed, std::size_t max_samples) {
  const std::size_t n = fps.size();
  if (n < 4) return default_threshold;
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  const std::uint64_t all_pairs = std::uint64_t{n} * (n - 1) / 2;
  if (all_pairs <= max_samples) {
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = i + 1; j < n; ++j) pairs.emplace_back(i, j);
  } else {
    // mt19937_64 is fixed bit for bit by the C++ standard, so the sample is the same on every
    // platform; the reduction to 0..n-1 is ours (library distributions are not portable).
    std::mt19937_64 rng(rng_seed);
    std::unordered_set<std::uint64_t> seen;
    // Drawing stops after a bounded number of draws even when distinct pairs grow scarce (a
    // sample close to all pairs needs ever more draws per new pair); what was drawn is used.
    const std::uint64_t max_draws = std::uint64_t{kSampleDrawsPerPair} * max_samples;
    for (std::uint64_t draw = 0; pairs.size() < max_samples && draw < max_draws; ++draw) {
      const std::size_t i = static_cast<std::size_t>(rng() % n);
      const std::size_t j = static_cast<std::size_t>(rng() % n);
      if (i == j) continue;
      const std::uint64_t key = std::uint64_t{std::min(i, j)} * n + std::max(i, j);
      if (!seen.insert(key).second) continue;
      pairs.emplace_back(i, j);
    }
  }
  std::vector<double> sims;
  sims.reserve(pairs.size());
  platform::IgnoredTally failures;
  for (const auto& [i, j] : pairs)
    if (auto s = try_similarity(similarity_fn, fps[i], fps[j], failures)) sims.push_back(*s);
  failures.log("symbol clusters: similarity of a sampled pair, left out");
  if (sims.empty()) return default_threshold;
  std::sort(sims.begin(), sims.end(), std::greater<>());
  const double p75 = sims[sims.size() / 4];
  if (p75 > 0.7) return 0.78;
  if (p75 > 0.55) return 0.82;
  return default_threshold;
}

ordered_json clusters_to_jsonable(const std::unordered_map<std::string, int>& handle_to_cluster,
                                  const std::vector<std::vector<std::string>>& clusters,
                                  const std::vector<std::string>& labels) {
  ordered_json h2c = ordered_json::object();
  // Pushed straight into the object's item list: a key lookup in an ordered object is a linear
  // scan, and the handles of a large plan run to six figures. Duplicates are kept out here.
  auto& items = static_cast<std::vector<std::pair<const std::string, ordered_json>>&>(
      h2c.get_ref<ordered_json::object_t&>());
  std::unordered_set<std::string_view> done;
  for (std::size_t k = 0; k < clusters.size(); ++k) {
    for (const std::string& h : clusters[k]) {
      if (!done.insert(h).second) continue;
      const auto it = handle_to_cluster.find(h);
      items.emplace_back(h, it != handle_to_cluster.end() ? it->second : static_cast<int>(k));
    }
  }
  // Handles mapped but listed in no cluster still travel, in a fixed order.
  std::vector<std::pair<std::string, int>> rest;
  for (const auto& [h, id] : handle_to_cluster)
    if (!done.count(h)) rest.emplace_back(h, id);
  std::sort(rest.begin(), rest.end());
  for (auto& [h, id] : rest) items.emplace_back(h, id);
  ordered_json lists = ordered_json::array();
  for (const auto& members : clusters) lists.push_back(members);
  ordered_json out = ordered_json::object();
  out["handle_to_cluster"] = std::move(h2c);
  out["clusters"] = std::move(lists);
  out["labels"] = labels;
  out["schema_version"] = 1;
  return out;
}

SymbolClusters clusters_from_jsonable(const ordered_json& obj) {
  SymbolClusters out;
  if (!obj.is_object()) return out;
  const auto version = obj.find("schema_version");
  if ((version == obj.end() ? 0 : whole_number(*version)) != 1) return out;
  const auto h2c = obj.find("handle_to_cluster");
  const auto clusters = obj.find("clusters");
  if (h2c != obj.end() && !h2c->is_object()) return out;
  if (clusters != obj.end() && !clusters->is_array()) return out;

  if (clusters != obj.end()) {
    for (const auto& entry : *clusters) {
      if (!entry.is_array()) continue;
      std::vector<std::string> members;
      members.reserve(entry.size());
      for (const auto& h : entry) members.push_back(as_text(h));
      out.clusters.push_back(std::move(members));
    }
  }
  const auto k = static_cast<std::int64_t>(out.clusters.size());
  if (h2c != obj.end()) {
    platform::IgnoredTally failures;
    for (const auto& [h, v] : h2c->items()) {
      std::int64_t id = 0;
      try {
        id = whole_number(v);
      } catch (const std::exception& error) {
        failures.note(error);
        continue;
      }
      // An id without its cluster would send a reader past the cluster list.
      if (id < 0 || id >= k) continue;
      out.handle_to_cluster[h] = static_cast<int>(id);
    }
    failures.log("symbol clusters: cached cluster id of a handle, left out");
  }
  const auto labels = obj.find("labels");
  if (labels != obj.end() && labels->is_array())
    for (const auto& l : *labels) out.labels.push_back(as_text(l));
  if (out.labels.size() > out.clusters.size()) out.labels.resize(out.clusters.size());
  while (out.labels.size() < out.clusters.size())
    out.labels.push_back("K\xC3\xBCme " + count_text(out.labels.size()));
  return out;
}

}  // namespace velkora::takeoff
