#pragma once
// Flattening of curve paths into point sequences by chord distance: every chord stays within
// the distance d of its curve (and the curve within d of the chord), arcs get at least one chord
// per 45 degrees of sweep, and every curve piece is bounded by a hard point cap so that a tiny or
// broken distance can never hang a load.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cad_engine/dxf/geom_path.h"

namespace velkora::dxf {

// Most points one curve piece (arc, ellipse, spline) may add.
inline constexpr std::size_t kMaxPointsPerCurve = 20000;
// The distance a non-positive, NaN or infinite chord distance is replaced by.
inline constexpr double kMinChordDistance = 1e-3;
// Smallest distances of the SPLINE and ELLIPSE fallback flattening (flatten_entity_fallback).
inline constexpr double kSplineFallbackDistance = 0.05;
inline constexpr double kEllipseFallbackDistance = 0.08;

struct ChordDistance {
  double value = kMinChordDistance;
  bool clamped = false;  // the given distance was unusable and replaced
};
// The usable distance for d: d itself when finite and positive, else kMinChordDistance.
ChordDistance sanitize_chord_distance(double d);
// The warning text for a replaced distance.
std::string chord_distance_warning(double given);

// The coarsest chord distance a drawing of known length unit is flattened with: 2.8 mm, the
// default distance of 0.28 read in centimetres. Cable runs are measured along their chords, so a
// distance given in drawing units would shorten the arcs of a drawing in metres by per cents.
inline constexpr double kMaxChordMetres = 0.0028;

// The chord distance for a drawing whose unit is `metres_per_unit` long (none: a drawing without
// a length unit): `configured` itself, unless that is coarser than kMaxChordMetres in the
// drawing's unit, then kMaxChordMetres in that unit (0.0028 in metres, about 0.11 in inches).
// Millimetres, centimetres and drawings without a unit keep the default 0.28 exactly; an unusable
// `configured` or unit factor is returned as it is given (the flattener sanitizes it).
double chord_distance_for_unit(double configured, std::optional<double> metres_per_unit);

// Counters of one flattening, for statistics and warnings.
struct FlattenReport {
  std::size_t subpaths = 0;     // point sequences produced
  std::size_t points = 0;       // points in them
  std::size_t capped_curves = 0;  // curve pieces cut short by kMaxPointsPerCurve
  bool distance_clamped = false;
};

// Appends the points of one piece after its start point (the start is not repeated).
// `d` must be a sanitized distance.
void flatten_arc(const ArcPiece& arc, double d, std::vector<Vec2>& out, FlattenReport* report = nullptr);
void flatten_spline(const SplinePiece& spline, double d, std::vector<Vec2>& out,
                    FlattenReport* report = nullptr);

// One sub-path as a point sequence: its start, then every piece's points; a closed sub-path ends
// on its start point. Consecutive duplicate points are kept out.
void flatten_subpath(const SubPath& sp, double d, std::vector<Vec2>& out, FlattenReport* report = nullptr);

// Receives flattened point sequences, one call per sub-path. The span is valid during the call.
class PolylineSink {
 public:
  virtual ~PolylineSink() = default;
  virtual void polyline(std::span<const Vec2> points, bool closed) = 0;
};

// Flattens every sub-path of `path` with chord distance d (sanitized here) into `sink`, one
// sequence per sub-path (two loops of one hatch are never joined); sequences of fewer than two
// points are not passed on. Returns the counters.
FlattenReport flatten_path(const Path& path, double d, PolylineSink& sink);

// The same into a list of sequences.
std::vector<std::vector<Vec2>> flatten_path_to_lists(const Path& path, double d,
                                                     FlattenReport* report = nullptr);

// Largest distance from any point of `curve_samples` to the polyline `chords` (test and bench
// helper for measuring chord error).
double max_distance_to_polyline(std::span<const Vec2> samples, std::span<const Vec2> chords);

}  // namespace velkora::dxf
