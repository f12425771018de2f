/*
 * Finds the block references that resemble a set of template references. The constructor gives
 * handles, block names and fingerprints small integer ids and builds the cluster and neighbour
 * indexes once, so that matching mostly compares integers and flags. A match first gathers what is
 * known about the templates, then limits the references to the region, and then runs tiers from
 * exact cluster membership to geometric similarity, each adding what the earlier ones left out.
 * Geometric fingerprints are computed on first request and cached. The matcher points into the
 * scene's data, so that data must outlive it or be replaced through rebind.
 */
#include "cad_engine/takeoff/template_matching.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

#include "platform/ascii_text.h"

namespace velkora::takeoff {

using nlohmann::ordered_json;

namespace {

std::string trimmed(std::string_view s) { return std::string(platform::trim_ascii_space(s)); }

// "?" is the placeholder for a missing name; treating it as a real one would make all unnamed
// blocks match each other.
bool is_named_block(std::string_view name) { return !name.empty() && name != "?"; }

// The result depends on the order of the calls, so lists with the same values in another order
// normally hash differently.
std::size_t mix(std::size_t h, std::size_t v) { return h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2)); }

// A hash of a fingerprint's JSON form that agrees with JSON equality: numbers hash by their value
// as a double (so 1 and 1.0 agree) with -0.0 written as 0.0 first, as the two compare equal.
std::size_t json_hash(const ordered_json& v) {
  using T = ordered_json::value_t;
  switch (v.type()) {
    case T::array: {
      std::size_t h = mix(0xA11A, v.size());
      for (const ordered_json& e : v) h = mix(h, json_hash(e));
      return h;
    }
    case T::number_integer:
    case T::number_unsigned:
    case T::number_float: {
      // Large integers that round to the same double share a hash; the equality test in
      // fingerprint_id tells them apart.
      double d = v.get<double>();
      if (d == 0.0) d = 0.0;
      return mix(0x4E, std::hash<double>{}(d));
    }
    case T::string:
      return mix(0x57, std::hash<std::string>{}(v.get_ref<const std::string&>()));
    case T::boolean:
      return mix(0xB0, v.get<bool>() ? 1 : 0);
    case T::object: {
      // Keys are folded in stored order, which agrees with ordered_json, whose equality depends on
      // key order too.
      std::size_t h = mix(0x0B, v.size());
      for (const auto& [k, e] : v.items()) h = mix(mix(h, std::hash<std::string>{}(k)), json_hash(e));
      return h;
    }
    default:
      return 0x2E11;
  }
}

// The sizes of the maps a matcher reads, to tell its own maps from another scene's.
std::array<std::size_t, 4> map_sizes(const SymbolSceneView& v) {
  // An absent map counts as size 0, the same as an empty one.
  const auto size_of = [](const auto* map) { return map ? map->size() : std::size_t{0}; };
  return {size_of(v.fp_by_handle), size_of(v.cluster_by_handle), size_of(v.cluster_members),
          size_of(v.handle_to_seg_indices)};
}

}  // namespace

bool _insert_in_region(std::string_view handle, double x, double y, const MatchRegion* region) {
  if (!region) return true;
  // Either test is enough: a reference whose insertion point lies outside the rectangle still
  // belongs to the region when its handle is listed. The listed handles are compared with a
  // trimmed one, so they must be trimmed themselves.
  if (point_in_rect(x, y, region->rect)) return true;
  const std::string_view h = platform::trim_ascii_space(handle);
  if (h.empty() || !region->handles) return false;
  return region->handles->count(std::string(h)) > 0;
}

// Builds every index that depends on the references. The steps build on each other: handle ids
// must exist before cluster members can be resolved, and the scene's fingerprints must all be
// registered before the neighbour index is made from them.
TemplateMatcher::TemplateMatcher(const SymbolSceneView& scene) : scene_(scene), map_sizes_(map_sizes(scene)) {
  static const std::vector<InsertRef> kNone;
  const std::vector<InsertRef>& refs = scene_.insert_refs ? *scene_.insert_refs : kNone;
  refs_.reserve(refs.size());
  for (std::size_t i = 0; i < refs.size(); ++i) {
    const InsertRef& r = refs[i];
    // Keeps a pointer into the scene's reference list, so that list must not be moved or resized
    // while the matcher is in use. -1 stands for no usable block name and for no fingerprint.
    Ref out{&r, 0, -1, -1};
    std::string h = trimmed(r.handle);
    // The next free id is offered, and a repeated handle gets its earlier id back.
    // first_ref_of_handle_ grows only for new handles, so it is indexed by handle id and holds the
    // earliest reference.
    const auto [hit, fresh] = handle_ids_.emplace(h, static_cast<int>(first_ref_of_handle_.size()));
    if (fresh) first_ref_of_handle_.push_back(i);
    out.handle_id = hit->second;
    const std::string block = trimmed(r.block);
    if (is_named_block(block)) out.block_id = block_ids_.emplace(block, static_cast<int>(block_ids_.size())).first->second;
    if (scene_.fp_by_handle) {
      // The handle is tried as written before its trimmed form.
      auto fp = scene_.fp_by_handle->find(r.handle);
      if (fp == scene_.fp_by_handle->end()) fp = scene_.fp_by_handle->find(h);
      if (fp != scene_.fp_by_handle->end() && fp->second) out.fp_id = fingerprint_id(*fp->second);
    }
    refs_.push_back(out);
  }
  // Marks where the scene's own fingerprints end. Looking up templates later may register more,
  // with ids from this count upwards; those can serve as queries but are not candidates.
  scene_fp_count_ = fps_.size();
  std::vector<const BlockShapeFingerprint*> ptrs;
  ptrs.reserve(fps_.size());
  for (const BlockShapeFingerprint& fp : fps_) ptrs.push_back(&fp);
  neighbours_ = std::make_unique<FingerprintNeighbours>(std::move(ptrs));

  // Which clusters list each handle (normally exactly one), as offsets into one array.
  const std::size_t n_handles = first_ref_of_handle_.size();
  member_offsets_.assign(n_handles + 1, 0);
  std::vector<std::pair<int, std::int32_t>> listed;
  if (scene_.cluster_members) {
    cluster_count_ = scene_.cluster_members->size();
    for (std::size_t c = 0; c < cluster_count_; ++c)
      for (const std::string& member : (*scene_.cluster_members)[c]) {
        // Cluster members that no reference carries are left out, as they have no handle id.
        const auto it = handle_ids_.find(trimmed(member));
        if (it != handle_ids_.end()) listed.emplace_back(it->second, static_cast<std::int32_t>(c));
      }
  }
  // Counts are stored one place further on, so that the running sum turns them into start offsets.
  // Three handles listed 2, 0 and 1 times give 0, 2, 0, 1 and then 0, 2, 2, 3; handle 0 owns
  // places 0 and 1, handle 1 none, and handle 2 place 2.
  for (const auto& [hid, c] : listed) ++member_offsets_[static_cast<std::size_t>(hid) + 1];
  for (std::size_t k = 0; k < n_handles; ++k) member_offsets_[k + 1] += member_offsets_[k];
  member_clusters_.resize(listed.size());
  // The next free place per handle, in a copy, because filling moves these values on while
  // member_offsets_ must keep the starts.
  std::vector<std::int32_t> fill(member_offsets_.begin(), member_offsets_.end() - 1);
  for (const auto& [hid, c] : listed) member_clusters_[static_cast<std::size_t>(fill[static_cast<std::size_t>(hid)]++)] = c;

  // Sized once here, so the pointers that geom_fingerprint returns into it stay valid. The
  // separate done flags are needed because "no fingerprint" is a result worth caching too.
  geom_.resize(n_handles);
  geom_done_.assign(n_handles, 0);
}

// Accepts a view of the same scene whose maps may now live elsewhere, and keeps all ids and
// caches. The references are compared by address because the stored pointers lead into them, the
// maps by size alone. The check comes before the assignment, so a refused view leaves the matcher
// as it was.
void TemplateMatcher::rebind(const SymbolSceneView& moved) {
  // The line buffer by identity: two empty ones count as the same.
  const bool same = moved.insert_refs == scene_.insert_refs &&
                    moved.line_buffer.span().data() == scene_.line_buffer.span().data() &&
                    moved.line_buffer.size() == scene_.line_buffer.size() && map_sizes(moved) == map_sizes_;
  if (!same) throw std::invalid_argument("symbol matcher moved onto another scene");
  scene_ = moved;
}

// Gives equal fingerprints one id, so that similarity is computed once for many copies of a block.
// The hash narrows the search and JSON equality decides, so two fingerprints with colliding hashes
// keep separate ids.
int TemplateMatcher::fingerprint_id(const ordered_json& fp) {
  const std::size_t h = json_hash(fp);
  const auto [lo, hi] = fp_by_hash_.equal_range(h);
  for (auto it = lo; it != hi; ++it)
    if (fp_json_[static_cast<std::size_t>(it->second)] == fp) return it->second;
  auto parsed = fingerprint_from_jsonable(fp);
  // An unreadable fingerprint is not registered; its reference is treated as having none.
  if (!parsed) return -1;
  const int id = static_cast<int>(fps_.size());
  // fps_ and fp_json_ grow together, since an id indexes both.
  fps_.push_back(std::move(*parsed));
  fp_json_.push_back(fp);
  fp_by_hash_.emplace(h, id);
  return id;
}

int TemplateMatcher::fingerprint_id_of_handle(std::string_view trimmed_handle) {
  const std::string h(trimmed_handle);
  // A handle the references know takes the fingerprint of its first reference. Other handles are
  // looked up in the scene's map and the answer is remembered, including -1 for none.
  if (const auto it = handle_ids_.find(h); it != handle_ids_.end())
    return refs_[first_ref_of_handle_[static_cast<std::size_t>(it->second)]].fp_id;
  if (const auto it = fp_id_by_handle_.find(h); it != fp_id_by_handle_.end()) return it->second;
  int id = -1;
  if (scene_.fp_by_handle)
    if (const auto fp = scene_.fp_by_handle->find(h); fp != scene_.fp_by_handle->end() && fp->second)
      id = fingerprint_id(*fp->second);
  fp_id_by_handle_.emplace(h, id);
  return id;
}

// Gives nothing when the scene has no segment list for the handle.
std::optional<InsertGeomFingerprint> TemplateMatcher::compute_geom(const std::string& trimmed_handle) const {
  if (!scene_.handle_to_seg_indices) return std::nullopt;
  const auto it = scene_.handle_to_seg_indices->find(trimmed_handle);
  if (it == scene_.handle_to_seg_indices->end()) return std::nullopt;
  return insert_geom_fingerprint(scene_.line_buffer, it->second);
}

const InsertGeomFingerprint* TemplateMatcher::geom_fingerprint(std::string_view handle) {
  const std::string h = trimmed(handle);
  if (h.empty()) return nullptr;
  // Without a line buffer nothing is known yet, so nothing is cached either.
  if (!scene_.line_buffer) return nullptr;
  if (const auto it = handle_ids_.find(h); it != handle_ids_.end()) {
    const auto id = static_cast<std::size_t>(it->second);
    if (!geom_done_[id]) {
      // Computed on the first request for this handle; later calls return the same address, which
      // template_facts uses to recognise duplicates.
      geom_[id] = compute_geom(h);
      geom_done_[id] = 1;
    }
    return geom_[id] ? &*geom_[id] : nullptr;
  }
  // Handles outside the reference list have no id and are cached by text instead.
  auto it = geom_other_.find(h);
  if (it == geom_other_.end()) it = geom_other_.emplace(h, compute_geom(h)).first;
  return it->second ? &*it->second : nullptr;
}

// When several references share a handle, the earliest in the list gives the point, just as it
// gives the name in first_block_name.
std::optional<PointXY> TemplateMatcher::first_insertion_point(std::string_view handle) const {
  const auto it = handle_ids_.find(trimmed(handle));
  if (it == handle_ids_.end()) return std::nullopt;
  const InsertRef& r = *refs_[first_ref_of_handle_[static_cast<std::size_t>(it->second)]].source;
  return PointXY{r.x, r.y};
}

std::string TemplateMatcher::first_block_name(std::string_view handle) const {
  const auto it = handle_ids_.find(trimmed(handle));
  if (it == handle_ids_.end()) return {};
  return trimmed(refs_[first_ref_of_handle_[static_cast<std::size_t>(it->second)]].source->block);
}

bool TemplateMatcher::pick_in_region(std::string_view handle, const MatchRegion* region) const {
  if (!region) return true;
  // A handle that no reference carries has no point, yet the region can still accept it through
  // its handle list.
  if (const auto p = first_insertion_point(handle)) return _insert_in_region(handle, p->first, p->second, region);
  constexpr double nowhere = std::numeric_limits<double>::quiet_NaN();  // inside no rectangle
  return _insert_in_region(handle, nowhere, nowhere, region);
}

// What the templates have in common with possible matches, in forms that are quick to test: flags
// indexed by cluster and block id, and short lists without repeats. The two booleans let match
// skip a tier that has nothing to look for.
struct TemplateMatcher::TemplateFacts {
  std::unordered_set<std::string> handles;
  std::vector<char> clusters;   // by cluster id
  std::vector<char> blocks;     // by block id
  bool any_cluster = false;
  bool any_block = false;
  std::vector<int> fps;                                // distinct fingerprint ids
  std::vector<const InsertGeomFingerprint*> geoms;     // distinct geometric fingerprints
};

TemplateMatcher::TemplateFacts TemplateMatcher::template_facts(const std::vector<std::string>& template_handles) {
  TemplateFacts t;
  t.clusters.assign(cluster_count_, 0);
  t.blocks.assign(block_ids_.size(), 0);
  for (const std::string& raw : template_handles) {
    const std::string h = trimmed(raw);
    if (h.empty()) continue;
    t.handles.insert(h);
    // The cluster id comes from a different map than the member lists, so its range is checked
    // before it is used as an index.
    if (scene_.cluster_by_handle)
      if (const auto c = scene_.cluster_by_handle->find(h); c != scene_.cluster_by_handle->end())
        if (c->second >= 0 && static_cast<std::size_t>(c->second) < cluster_count_) {
          t.clusters[static_cast<std::size_t>(c->second)] = 1;
          t.any_cluster = true;
        }
    const std::string block = first_block_name(h);
    if (is_named_block(block)) {
      // The lookup cannot miss: the name comes from one of the references and passed the same
      // trimming and naming test as in the constructor.
      t.blocks[static_cast<std::size_t>(block_ids_.at(block))] = 1;
      t.any_block = true;
    }
    // Geometry is consulted only for a template without a block-shape fingerprint, which mirrors
    // the rule tier 3 applies to the candidates.
    if (const int fp = fingerprint_id_of_handle(h); fp >= 0) {
      if (std::find(t.fps.begin(), t.fps.end(), fp) == t.fps.end()) t.fps.push_back(fp);
    } else if (const InsertGeomFingerprint* g = geom_fingerprint(h)) {
      if (std::find(t.geoms.begin(), t.geoms.end(), g) == t.geoms.end()) t.geoms.push_back(g);
    }
  }
  return t;
}

std::vector<char> TemplateMatcher::accepted_fingerprints(const std::vector<int>& template_fps, double threshold) const {
  // The decision depends on the candidate's fingerprint only, so it is made once per distinct
  // fingerprint of the scene, not once per reference.
  std::vector<char> accepted(scene_fp_count_, 0);
  // A NaN threshold fails this test and goes to the full comparison below, where no similarity
  // reaches it and nothing is accepted.
  if (threshold > 0.0 && threshold <= 1.0) {
    std::vector<std::size_t> cand;
    for (int t : template_fps) {
      const BlockShapeFingerprint& q = fps_[static_cast<std::size_t>(t)];
      cand.clear();
      // The neighbour index only narrows the choice; the similarity computed below decides. `cand`
      // is cleared for each template, and ids already accepted are not compared again.
      neighbours_->candidates(q, threshold, cand);
      for (std::size_t c : cand)
        if (!accepted[c] && _fingerprint_similarity(q, fps_[c]) >= threshold) accepted[c] = 1;
    }
    return accepted;
  }
  // A threshold outside (0, 1] gives the bounds nothing to prune.
  for (std::size_t c = 0; c < scene_fp_count_; ++c)
    for (int t : template_fps)
      if (_fingerprint_similarity(fps_[static_cast<std::size_t>(t)], fps_[c]) >= threshold) {
        accepted[c] = 1;
        break;
      }
  return accepted;
}

// Tiers run in a fixed order and a handle joined by one is skipped by the later ones, so the
// result lists cluster members first, then block names, then similar shapes, each in reference
// order. The region limits every tier, including the last, so the result is empty when nothing
// fits and no template lies inside it.
std::vector<InsertPickRef> TemplateMatcher::match(const std::vector<std::string>& template_handles,
                                                  const MatchRegion* region, double block_threshold,
                                                  double geom_threshold) {
  const TemplateFacts t = template_facts(template_handles);

  // Positions of the references inside the region, worked out once because several tiers walk
  // them.
  std::vector<std::size_t> catalogue;
  catalogue.reserve(refs_.size());
  for (std::size_t i = 0; i < refs_.size(); ++i) {
    const InsertRef& r = *refs_[i].source;
    if (_insert_in_region(r.handle, r.x, r.y, region)) catalogue.push_back(i);
  }

  std::vector<InsertPickRef> result;
  // Kept per handle, not per reference, so two references with the same trimmed handle yield one
  // result, the first to be joined.
  std::vector<char> matched(first_ref_of_handle_.size(), 0);
  const auto join = [&](std::size_t i) {
    const Ref& ref = refs_[i];
    matched[static_cast<std::size_t>(ref.handle_id)] = 1;
    // The handle is passed on as stored, untrimmed; plan_symbol_commit trims it before use.
    result.push_back({ref.source->handle, ref.source->block, ref.source->x, ref.source->y});
  };
  const auto is_matched = [&](std::size_t i) { return matched[static_cast<std::size_t>(refs_[i].handle_id)] != 0; };

  // Tier 0: every member of the templates' shape clusters.
  if (t.any_cluster) {
    for (std::size_t i : catalogue) {
      if (is_matched(i)) continue;
      const auto hid = static_cast<std::size_t>(refs_[i].handle_id);
      // Walks the clusters that list this handle; one flagged cluster is enough, and stopping
      // there avoids joining the reference twice.
      for (auto k = member_offsets_[hid]; k < member_offsets_[hid + 1]; ++k)
        if (t.clusters[static_cast<std::size_t>(member_clusters_[static_cast<std::size_t>(k)])]) {
          join(i);
          break;
        }
    }
  }
  // Tier 1: the templates' block names.
  if (t.any_block)
    for (std::size_t i : catalogue)
      if (!is_matched(i) && refs_[i].block_id >= 0 && t.blocks[static_cast<std::size_t>(refs_[i].block_id)]) join(i);
  // Tier 2: block-shape similarity to any template's fingerprint.
  if (!t.fps.empty()) {
    // One flag per fingerprint of the scene; the fp_id of a reference was assigned in the
    // constructor and so lies within it.
    const std::vector<char> accepted = accepted_fingerprints(t.fps, block_threshold);
    for (std::size_t i : catalogue)
      if (!is_matched(i) && refs_[i].fp_id >= 0 && accepted[static_cast<std::size_t>(refs_[i].fp_id)]) join(i);
  }
  // Tier 3: geometric similarity, for references without a block-shape fingerprint only.
  if (!t.geoms.empty()) {
    for (std::size_t i : catalogue) {
      // A reference with a block-shape fingerprint was already judged in tier 2 and gets no second
      // chance through its geometry.
      if (is_matched(i) || refs_[i].fp_id >= 0) continue;
      const InsertGeomFingerprint* g = geom_fingerprint(refs_[i].source->handle);
      if (!g) continue;
      double best = 0.0;
      for (const InsertGeomFingerprint* tg : t.geoms) {
        best = std::max(best, _insert_geom_similarity(tg, g));
        // Stopping early may leave `best` below what a later template would give. That does not
        // change the outcome as long as geom_threshold is not above kGeomEarlyStop.
        if (best >= kGeomEarlyStop) break;
      }
      if (best >= geom_threshold) join(i);
    }
  }
  // Tier 4: nothing found, the templates themselves (those in the catalogue).
  if (result.empty())
    for (std::size_t i : catalogue)
      if (!is_matched(i) && t.handles.count(trimmed(refs_[i].source->handle))) join(i);
  return result;
}

}  // namespace velkora::takeoff
