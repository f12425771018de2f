/*
 * Reduces a block's geometry to short lists of numbers that can be compared, hashed and stored as
 * JSON. A BlockWalker summarises the block, summary_to_fingerprint makes the sizes relative and
 * rounds them, and the result feeds a distance, a coarser identity for exact matching, or a JSON
 * array. For a drawing's references, one walker and one JSON value per block name are shared, and
 * the text writer relies on that sharing to serialise each value once.
 */
#include "cad_engine/drawing/shapes/symbol_fingerprint.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>

#include "cad_engine/drawing/shapes/symbol_fingerprint_walk.h"
#include "cad_engine/dxf/document.h"
#include "platform/json_text.h"
#include "platform/log_ignored.h"

namespace velkora {
namespace {

using Json = nlohmann::ordered_json;

// Python's round(x, n): the double nearest to the correctly rounded decimal of x. Fingerprints
// are compared and stored, so this must not depend on the platform's printf.
double round_decimals(double x, int n) {
  if (!std::isfinite(x)) return x;
  // The largest double has 309 digits before the point, so with sign, point and the few decimals
  // asked for here it fits.
  char buf[400];
  // Rounding starts from the exact binary value: 2.675 to two decimals gives 2.67, because the
  // double lies just below 2.675. Multiplying by 100 and rounding could give 2.68.
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, n);
  if (res.ec != std::errc()) return x;
  double out = 0.0;
  std::from_chars(buf, res.ptr, out);
  return out;
}

// Sorted smallest `keep` values, each divided by `scale` and rounded to 5 decimals.
std::vector<double> relative_list(std::vector<double> raw, double scale, std::size_t keep) {
  // Sorting has to precede the cut, so that the smallest values survive whatever order the walk
  // found them in: 40, 10, 20 with keep 2 and scale 100 gives 0.1, 0.2.
  std::sort(raw.begin(), raw.end());
  if (raw.size() > keep) raw.resize(keep);
  // Dividing by a positive scale and rounding keep the order, so the list stays sorted.
  for (double& v : raw) v = round_decimals(v / scale, 5);
  return raw;
}

// L1 over the common positions plus 0.35 for every position only the longer list has.
double l1(const std::vector<double>& p, const std::vector<double>& q) {
  // The lists are sorted, so position i compares the i-th smallest values. For 0.1, 0.2, 0.3
  // against 0.1, 0.25 the result is 0.05 + 0.35 = 0.4.
  const std::size_t common = std::min(p.size(), q.size());
  double s = 0.0;
  for (std::size_t i = 0; i < common; ++i) s += std::abs(p[i] - q[i]);
  const std::size_t extra = std::max(p.size(), q.size()) - common;
  return s + 0.35 * static_cast<double>(extra);
}

bool read_number(const Json& v, double& out) {
  if (!v.is_number()) return false;
  out = v.get<double>();
  return true;
}

// On failure `out` may already hold the values read so far, so a caller has to discard it when
// this returns false.
bool read_number_list(const Json& v, std::vector<double>& out) {
  if (!v.is_array()) return false;
  out.clear();
  out.reserve(v.size());
  for (const Json& x : v) {
    double d = 0.0;
    if (!read_number(x, d)) return false;
    out.push_back(d);
  }
  return true;
}

bool read_count_list(const Json& v, std::vector<std::int64_t>& out) {
  if (!v.is_array()) return false;
  out.clear();
  for (const Json& x : v) {
    // Floats are accepted as counts too, 3.9 reading as 3. The bound of 9e18 stays below 2^63,
    // about 9.22e18, because casting a larger value to 64 bits is undefined.
    if (x.is_number_integer()) out.push_back(x.get<std::int64_t>());
    else if (x.is_number_float() && std::isfinite(x.get<double>()) && std::abs(x.get<double>()) < 9e18)
      out.push_back(static_cast<std::int64_t>(x.get<double>()));  // int() truncates
    else return false;
  }
  return true;
}

Json number_array(const std::vector<double>& v) {
  Json a = Json::array();
  for (double x : v) a.push_back(x);
  return a;
}

std::string_view trim(std::string_view s) {
  constexpr std::string_view ws = " \t\n\r\f\v";
  const auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

std::vector<double> first_rounded(const std::vector<double>& v, std::size_t n, int decimals) {
  std::vector<double> out;
  for (std::size_t i = 0; i < v.size() && i < n; ++i) out.push_back(round_decimals(v[i], decimals));
  return out;
}

std::optional<ShapeIdentity> identity_of(const std::vector<std::int64_t>& counts, double aspect,
                                         const std::vector<double>& lengths,
                                         const std::vector<double>& angles) {
  // An empty count list also passes all_of, so a shape with nothing in it gets no identity, and
  // empty shapes are not matched with one another.
  const bool all_zero = std::all_of(counts.begin(), counts.end(), [](std::int64_t c) { return c == 0; });
  if (all_zero && lengths.empty() && angles.empty()) return std::nullopt;
  ShapeIdentity id;
  id.counts = counts;
  // Rounding is coarser than in the fingerprint, so nearly equal shapes fall together: lengths
  // 0.12341 and 0.12338 both become 0.123. Radii and text heights do not enter the identity.
  id.aspect = round_decimals(aspect, 2);
  id.lengths = first_rounded(lengths, 10, 3);
  id.angles = first_rounded(angles, 10, 3);
  // A key that holds a non-finite value can never match itself reliably: no identity.
  auto finite = [](double x) { return std::isfinite(x); };
  if (!finite(id.aspect) || !std::all_of(id.lengths.begin(), id.lengths.end(), finite) ||
      !std::all_of(id.angles.begin(), id.angles.end(), finite))
    return std::nullopt;
  return id;
}

}  // namespace

// A block without extent and a collection that failed both yield the default value, so this test
// cannot tell them apart.
bool BlockShapeFingerprint::is_degenerate() const { return *this == BlockShapeFingerprint{}; }

BlockShapeFingerprint fp_detail::summary_to_fingerprint(const fp_detail::BlockSummary& s) {
  BlockShapeFingerprint fp;
  if (!s.has_extent) return fp;
  fp.counts.assign(s.counts.begin(), s.counts.end());
  // The floors keep the divisions below finite: a horizontal line of width 5 and height 0 gets an
  // aspect of 5e9 instead of infinity.
  const double w = std::max(s.max_x - s.min_x, 1e-9);
  const double h = std::max(s.max_y - s.min_y, 1e-9);
  const double diag = std::max(std::sqrt(w * w + h * h), 1e-9);
  fp.aspect = round_decimals(w / h, 4);
  // Dividing by the diagonal removes the block's size: radius 5 in a 30 by 40 extent gives 5 / 50
  // = 0.1, and so does the same block drawn twice as large.
  fp.radii = relative_list(s.radii, diag, FP_MAX_RADII);
  fp.lengths = relative_list(s.lengths, diag, FP_MAX_LENGTHS);
  fp.text_heights = relative_list(s.text_heights, diag, FP_MAX_TEXT_HEIGHTS);
  // Angles do not grow with the block, so they are divided by 180 rather than by the diagonal; 45
  // gives 0.25.
  fp.angles = relative_list(s.angles, 180.0, FP_MAX_ANGLES);
  return fp;
}

BlockShapeFingerprint collect_block_shape_fingerprint(const dxf::Document& doc,
                                                      std::string_view block_name) {
  // A block that cannot be walked comes back as the degenerate fingerprint, whereas
  // build_shared_fingerprint_map leaves its references out.
  try {
    fp_detail::BlockWalker walker(doc);
    return fp_detail::summary_to_fingerprint(walker.summary(block_name, 0));
  } catch (...) {
    return BlockShapeFingerprint{};
  }
}

double fingerprint_distance(const BlockShapeFingerprint& a, const BlockShapeFingerprint& b) {
  if (a == b) return 0.0;
  const std::size_t common = std::min(a.counts.size(), b.counts.size());
  double count_diff = 0.0;
  for (std::size_t i = 0; i < common; ++i) count_diff += static_cast<double>(std::llabs(a.counts[i] - b.counts[i]));
  // Counts 2, 1 against 1, 1, 4 differ by 1 in the common part and add 0.5 for the extra position,
  // whose value 4 plays no part; together they contribute 1.15 * 1.5 = 1.725.
  const double count_len_diff =
      static_cast<double>(std::max(a.counts.size(), b.counts.size()) - common) * 0.5;
  return 1.15 * count_diff + 1.15 * count_len_diff + 5.5 * std::abs(a.aspect - b.aspect) +
         6.0 * l1(a.radii, b.radii) + 3.0 * l1(a.lengths, b.lengths) +
         2.4 * l1(a.text_heights, b.text_heights) + 4.4 * l1(a.angles, b.angles);
}

Json ShapeIdentity::to_json() const {
  Json c = Json::array();
  for (std::int64_t v : counts) c.push_back(v);
  return Json::array({c, aspect, number_array(lengths), number_array(angles)});
}

std::size_t ShapeIdentityHash::operator()(const ShapeIdentity& id) const {
  std::size_t h = 1469598103934665603ull;
  auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
  for (std::int64_t c : id.counts) mix(std::hash<std::int64_t>{}(c));
  mix(std::hash<double>{}(id.aspect));
  for (double v : id.lengths) mix(std::hash<double>{}(v));
  // Marks the border between the lists, so that moving a value from the end of the lengths to the
  // start of the angles changes the sequence being hashed.
  mix(0xABCDu);
  for (double v : id.angles) mix(std::hash<double>{}(v));
  return h;
}

std::optional<ShapeIdentity> shape_identity(const BlockShapeFingerprint& fp) {
  return identity_of(fp.counts, fp.aspect, fp.lengths, fp.angles);
}

std::optional<ShapeIdentity> shape_identity(const Json& fp) {
  // All six entries are required, although the radii at 2 and the text heights at 4 are not read.
  // A five-entry array, which fingerprint_from_jsonable accepts, has no identity here.
  if (!fp.is_array() || fp.size() < 6 || !fp[0].is_array()) return std::nullopt;
  std::vector<std::int64_t> counts;
  double aspect = 0.0;
  std::vector<double> lengths, angles;
  if (!read_count_list(fp[0], counts) || !read_number(fp[1], aspect) ||
      !read_number_list(fp[3], lengths) || !read_number_list(fp[5], angles))
    return std::nullopt;
  return identity_of(counts, aspect, lengths, angles);
}

// The positions are the format: shape_identity and fingerprint_from_jsonable read the entries by
// index, so reordering them would break fingerprints already stored.
Json fingerprint_to_jsonable(const BlockShapeFingerprint& fp) {
  Json counts = Json::array();
  for (std::int64_t c : fp.counts) counts.push_back(c);
  return Json::array({counts, fp.aspect, number_array(fp.radii), number_array(fp.lengths),
                      number_array(fp.text_heights), number_array(fp.angles)});
}

std::optional<BlockShapeFingerprint> fingerprint_from_jsonable(const Json& obj) {
  if (!obj.is_array()) return std::nullopt;
  BlockShapeFingerprint fp;
  // An array too short to be a fingerprint gives a default one without counts, while entries of
  // the wrong type give nullopt.
  if (obj.size() < 5) {
    fp.counts.clear();
    return fp;
  }
  if (!read_count_list(obj[0], fp.counts) || !read_number(obj[1], fp.aspect) ||
      !read_number_list(obj[2], fp.radii) || !read_number_list(obj[3], fp.lengths) ||
      !read_number_list(obj[4], fp.text_heights))
    return std::nullopt;
  // Angles are optional: an array of five entries keeps the default ones.
  if (obj.size() >= 6 && !read_number_list(obj[5], fp.angles)) return std::nullopt;
  return fp;
}

InsertFingerprintMap build_shared_fingerprint_map(const dxf::Document& doc, const std::vector<InsertRef>& raw_ins) {
  InsertFingerprintMap out;
  std::unordered_map<std::string, std::size_t> position;
  fp_detail::BlockWalker walker(doc);  // shares the per-block summaries across all references
  std::unordered_map<std::string, JsonPtr> by_block;  // null: left out of the map
  platform::IgnoredTally unreadable_blocks;
  for (const InsertRef& ref : raw_ins) {
    // Trimming comes before the lookup, so names differing only in outer blanks share one walk and
    // one JSON value.
    const std::string name(trim(ref.block));
    auto it = by_block.find(name);
    if (it == by_block.end()) {
      JsonPtr fp;
      try {
        fp = std::make_shared<const Json>(fingerprint_to_jsonable(fp_detail::summary_to_fingerprint(walker.summary(name, 0))));
      } catch (...) {
        fp = nullptr;  // the block's references go without a fingerprint
        unreadable_blocks.note();
      }
      // A failure is stored as null as well, so an unreadable block is tried and tallied once
      // however many references name it.
      it = by_block.emplace(name, std::move(fp)).first;
    }
    if (!it->second) continue;
    // A handle that comes again keeps its place and takes the later value.
    if (auto at = position.find(ref.handle); at != position.end()) {
      out.entries[at->second].second = it->second;
      continue;
    }
    // The index is taken before the entry is appended, while size() is still the place it is about
    // to get.
    position.emplace(ref.handle, out.entries.size());
    out.entries.emplace_back(ref.handle, it->second);
  }
  unreadable_blocks.log("symbol fingerprints: fingerprint a block");
  return out;
}

Json InsertFingerprintMap::to_json() const {
  Json out = Json::object();
  // ordered_json looks keys up by a linear scan; the handles are distinct, so they are appended
  // to its list directly.
  auto& items = static_cast<std::vector<std::pair<const std::string, Json>>&>(out.get_ref<Json::object_t&>());
  items.reserve(entries.size());
  for (const auto& [handle, fp] : entries) items.emplace_back(handle, fp ? *fp : Json());
  return out;
}

Json build_fingerprint_map_for_inserts(const dxf::Document& doc, const std::vector<InsertRef>& raw_ins) {
  return build_shared_fingerprint_map(doc, raw_ins).to_json();
}

std::string insert_fingerprint_map_json(const InsertFingerprintMap& map) {
  if (map.entries.empty()) return "{}";
  // Keyed by address, not content: 5000 references to 20 blocks serialise 20 values. The addresses
  // stay valid because `map` holds the shared owners throughout.
  std::unordered_map<const Json*, std::string> written;
  std::string out = "{";
  bool first = true;
  for (const auto& [handle, fp] : map.entries) {
    if (!first) out += ", ";
    first = false;
    out += platform::json_dump(Json(handle), -1);
    out += ": ";
    auto it = written.find(fp.get());
    // Each entry must hold a non-null value here, which build_shared_fingerprint_map ensures by
    // skipping blocks that failed.
    if (it == written.end()) it = written.emplace(fp.get(), platform::json_dump(*fp, -1)).first;
    out += it->second;
  }
  out += "}";
  return out;
}

}  // namespace velkora
