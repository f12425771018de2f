#pragma once
// Block shape fingerprints: a summary of a block definition's geometry that does not depend on
// the block's name, position or size, so that symbols of one kind match although their blocks
// are named differently.
//
// Fingerprints and shape identities are persistent data (the scene carries them, caches and the
// user's palette store them): the same drawing gives the same values on every run and build.
#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cad_engine/drawing/load_result.h"  // InsertRef

namespace velkora::dxf {
class Document;
}

namespace velkora {

// Positions in BlockShapeFingerprint::counts.
enum FingerprintCount : std::size_t {
  FP_LINES = 0,
  FP_CIRCLES,
  FP_ARCS,
  FP_POLYLINES,
  FP_TEXTS,
  FP_INSERTS,
  FP_OTHER,
  FP_COUNT_SLOTS
};

// How many values each list keeps (the smallest ones).
inline constexpr std::size_t FP_MAX_RADII = 18;
inline constexpr std::size_t FP_MAX_LENGTHS = 28;
inline constexpr std::size_t FP_MAX_TEXT_HEIGHTS = 12;
inline constexpr std::size_t FP_MAX_ANGLES = 28;
// Deepest nesting walked below the fingerprinted block (which is depth 0).
inline constexpr int FP_MAX_DEPTH = 6;

// Six parts: entity counts (lines, circles, arcs, polylines, texts, nested references, other),
// extent width / height (4 decimals), and sorted lists of radii, piece lengths and text heights
// relative to the extent diagonal and of piece directions in [0, 180) / 180 (5 decimals).
struct BlockShapeFingerprint {
  std::vector<std::int64_t> counts = std::vector<std::int64_t>(FP_COUNT_SLOTS, 0);
  double aspect = 1.0;
  std::vector<double> radii;
  std::vector<double> lengths;
  std::vector<double> text_heights;
  std::vector<double> angles;

  bool operator==(const BlockShapeFingerprint&) const = default;
  // The fingerprint of a missing block or of one without any extent point: counts all 0,
  // aspect 1.0, empty lists.
  bool is_degenerate() const;
};

// The fingerprint of the named block definition (name as stored); never throws.
BlockShapeFingerprint collect_block_shape_fingerprint(const dxf::Document& doc,
                                                      std::string_view block_name);

// A weighted L1 distance between two fingerprints, >= 0, and 0.0 for equal fingerprints.
double fingerprint_distance(const BlockShapeFingerprint& a, const BlockShapeFingerprint& b);

// An exact shape key: the counts, the aspect to 2 decimals and the first ten lengths and angles
// to 3 decimals. Equal keys count as the same shape.
struct ShapeIdentity {
  std::vector<std::int64_t> counts;
  double aspect = 0.0;
  std::vector<double> lengths;
  std::vector<double> angles;

  auto operator<=>(const ShapeIdentity&) const = default;
  bool operator==(const ShapeIdentity&) const = default;
  // [[counts], aspect, [lengths], [angles]]
  nlohmann::ordered_json to_json() const;
};

struct ShapeIdentityHash {
  std::size_t operator()(const ShapeIdentity& id) const;
};

// The shape key, or nullopt when the fingerprint says nothing about a shape (all counts 0 and
// neither lengths nor angles).
std::optional<ShapeIdentity> shape_identity(const BlockShapeFingerprint& fp);
// The same for a fingerprint in its JSON form; nullopt for anything that is not an array of at
// least six parts with an array of counts, or that holds values of the wrong kind.
std::optional<ShapeIdentity> shape_identity(const nlohmann::ordered_json& fp);

// [[7 integers], aspect, [radii], [lengths], [text heights], [angles]]; numbers unchanged.
nlohmann::ordered_json fingerprint_to_jsonable(const BlockShapeFingerprint& fp);

// The fingerprint of a JSON form, read as the distance reads it: an array of five parts gets an
// empty angle list, one of fewer parts counts as no counts, aspect 1.0 and four empty lists.
// nullopt when `obj` is not an array or holds values of the wrong kind.
std::optional<BlockShapeFingerprint> fingerprint_from_jsonable(const nlohmann::ordered_json& obj);

// InsertFingerprintMap: for each reference in order, its handle text -> the JSON form of the
// fingerprint of its block (the listed block name, trimmed). A handle that comes again replaces
// the earlier entry. Each block is fingerprinted once, however often it is referenced.
nlohmann::ordered_json build_fingerprint_map_for_inserts(const dxf::Document& doc,
                                                         const std::vector<InsertRef>& raw_ins);
// The same map with each block's fingerprint made once and shared by its references.
InsertFingerprintMap build_shared_fingerprint_map(const dxf::Document& doc, const std::vector<InsertRef>& raw_ins);

// The map's JSON text, exactly as platform::json_dump(map.to_json(), -1) writes it, each distinct
// fingerprint written once.
std::string insert_fingerprint_map_json(const InsertFingerprintMap& map);

}  // namespace velkora
