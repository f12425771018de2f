#pragma once
// Points, 2D affine maps and 4x4 matrices in double, the arbitrary-axis rule that places an
// entity's object coordinate system (OCS) in the world, and the placement matrices of block
// references and the cells of multiple inserts.
//
// Convention: column vectors, p' = M * p; composing "first A, then B" is B * A.
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "cad_engine/dxf/entities.h"

namespace velkora::dxf {

// Vec2 and Vec3 are the entity model's plain points; the arithmetic on them lives here.
inline constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline constexpr Vec2 operator*(Vec2 a, double s) { return {a.x * s, a.y * s}; }
inline constexpr Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline constexpr Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline constexpr Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline constexpr Vec2 xy(Vec3 a) { return {a.x, a.y}; }

inline double dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline double cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
inline double length(Vec2 a) { return std::hypot(a.x, a.y); }
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length(Vec3 a) { return std::sqrt(dot(a, a)); }
// Unit vector along a; the zero vector stays zero.
Vec3 normalized(Vec3 a);

// x' = a*x + c*y + e, y' = b*x + d*y + f.
struct Affine2 {
  double a = 1.0, b = 0.0, c = 0.0, d = 1.0, e = 0.0, f = 0.0;

  Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  // The linear part only (for direction and axis vectors).
  Vec2 apply_vector(Vec2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
  double determinant() const { return a * d - b * c; }
  // This map applied after `first`.
  Affine2 after(const Affine2& first) const;
  bool is_identity() const { return a == 1 && b == 0 && c == 0 && d == 1 && e == 0 && f == 0; }

  static Affine2 translation(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
  static Affine2 rotation_deg(double degrees);
  static Affine2 scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
};

struct Matrix44 {
  // Row-major: m[row * 4 + col].
  std::array<double, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  double at(int row, int col) const { return m[row * 4 + col]; }
  Vec3 apply(Vec3 p) const;
  Vec3 apply_vector(Vec3 v) const;
  Matrix44 operator*(const Matrix44& o) const;
  bool is_identity() const;
  // The map restricted to the plane z = elevation and projected onto world XY (z dropped):
  // exact for every point of that plane.
  Affine2 plane_to_xy(double elevation = 0.0) const;

  static Matrix44 identity() { return {}; }
  static Matrix44 translation(Vec3 t);
  static Matrix44 scaling(Vec3 s);
  static Matrix44 rotation_z_deg(double degrees);
  // Columns ux, uy, uz, origin: maps (1,0,0) to origin + ux, and so on.
  static Matrix44 from_axes(Vec3 ux, Vec3 uy, Vec3 uz, Vec3 origin = {});
};

// The OCS axes of an extrusion direction by the arbitrary-axis rule.
struct OcsAxes {
  Vec3 ax{1, 0, 0};
  Vec3 ay{0, 1, 0};
  Vec3 az{0, 0, 1};
};
// Axes for `extrusion`; a zero or non-finite extrusion counts as (0, 0, 1).
OcsAxes ocs_axes(Vec3 extrusion);
// True when the extrusion is (0, 0, 1) within 1e-12, i.e. OCS and WCS coincide.
bool is_world_z(Vec3 extrusion);
// An OCS point in world coordinates.
Vec3 ocs_to_wcs(Vec3 p, Vec3 extrusion);
// The matrix taking OCS points to world points.
Matrix44 ocs_matrix(Vec3 extrusion);

// Everything a block reference stores that places its block.
struct BlockPlacement {
  Vec3 base_point;                 // the block's base point (block coordinates)
  Vec3 insertion_point;            // in the reference's OCS
  Vec3 scale{1, 1, 1};
  double rotation_deg = 0.0;
  Vec3 extrusion{0, 0, 1};
  int rows = 1;
  int columns = 1;
  double row_spacing = 0.0;
  double column_spacing = 0.0;
};

// Block coordinates -> world coordinates for a single reference (or cell 0 of a multiple insert):
// minus the base point, scale, rotation about the OCS z axis, plus the insertion point, OCS to WCS.
Matrix44 block_reference_matrix(const BlockPlacement& p);
// The matrix of cell (row, column) of a multiple insert: the cell offset (column * column
// spacing, row * row spacing) is laid along the reference's rotated OCS axes and is not scaled.
Matrix44 block_cell_matrix(const BlockPlacement& p, int row, int column);
// Handle text of cell k (k = row * columns + column, from 0): "<handle>#<k>".
std::string cell_handle(std::string_view handle, std::int64_t k);

}  // namespace velkora::dxf
