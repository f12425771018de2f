#pragma once
// The curve path of one entity in world XY. `m` maps the entity's coordinates to the world: the
// identity for an entity of a layout, the composed block-reference matrix for block content.
// Planar entities are built in their OCS and mapped by (m ∘ OCS) restricted to their plane, so
// every curve comes out as the exact affine image (a circle under a (2, 1) scale is an ellipse).
#include <vector>

#include "cad_engine/dxf/document.h"
#include "cad_engine/dxf/geom_path.h"

namespace velkora::dxf {

// Builds the path of `e` into `out` (cleared first). Handles LINE, POINT (a single point),
// CIRCLE, ARC, ELLIPSE, LWPOLYLINE, POLYLINE (2D with bulges, 3D, mesh and polyface as edges),
// SPLINE (control points, or fit points interpolated), SOLID / TRACE / 3DFACE outlines, HATCH
// boundary loops (one sub-path per loop), VIEWPORT frames, IMAGE and WIPEOUT clip frames.
// Returns false for entities without a path (XLINE, RAY, text, proxies, solid bodies, ...)
// and for entities whose data cannot make one; `out` is then empty.
bool entity_path(const Entity& e, const Matrix44& m, Path& out);

// One sub-path per boundary loop of a HATCH (polyline loops with bulges; edge loops of lines,
// arcs, ellipses and splines), in world XY.
void hatch_boundary_path(const HatchData& h, Vec3 extrusion, const Matrix44& m, Path& out);
// One loop on its own (for fill triangulation, which handles loops one by one).
void hatch_loop_path(const HatchBoundaryPath& loop, double elevation, Vec3 extrusion,
                     const Matrix44& m, Path& out);

// The vertices of an LWPOLYLINE in world XY (bulges ignored), for the straight fast path.
std::vector<Vec2> lwpolyline_world_points(const Entity& e, const Matrix44& m);

// Corner points 1..4 of SOLID, TRACE or 3DFACE in world XY (a missing fourth corner is the
// third); empty when the entity is none of these.
std::vector<Vec2> corner_world_points(const Entity& e, const Matrix44& m);

// The fallback flattening of a SPLINE or an ELLIPSE: the curve flattened with the distance
// max(d, 1e-6) raised to kSplineFallbackDistance / kEllipseFallbackDistance; a spline whose data
// make no curve gives its control (else fit) points, so it fails only without two of them.
// Empty for other entities.
std::vector<Vec2> flatten_entity_fallback(const Entity& e, const Matrix44& m, double d);

}  // namespace velkora::dxf
