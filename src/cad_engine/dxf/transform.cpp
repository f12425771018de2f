/*
 * Builds the maps that carry block coordinates and entity points into world coordinates. A
 * placement is a product of elementary matrices that acts from right to left, with the OCS matrix
 * leftmost when the extrusion is not the world z axis. The 2D and 3D rotations take their sine and
 * cosine from one helper, so both are exact at quarter turns. The functions share no mutable
 * state, so they can be called in any order.
 */
#include "cad_engine/dxf/transform.h"

#include "platform/text_forms.h"

namespace velkora::dxf {

namespace {
constexpr double kPi = 3.14159265358979323846;

// Sine and cosine of a whole number of quarter turns are exact, so that a reference rotated by
// 90 degrees places its points without a 6e-17 drift.
void sin_cos_deg(double degrees, double& s, double& c) {
  // fmod keeps the sign of its first argument, so -90 stays -90 here and becomes 270 on the next
  // line, where the exact case for 270 catches it.
  double r = std::fmod(degrees, 360.0);
  if (r < 0) r += 360.0;
  if (r == 0.0) { s = 0; c = 1; return; }
  if (r == 90.0) { s = 1; c = 0; return; }
  if (r == 180.0) { s = 0; c = -1; return; }
  if (r == 270.0) { s = -1; c = 0; return; }
  double rad = r * kPi / 180.0;
  s = std::sin(rad);
  c = std::cos(rad);
}
}  // namespace

Vec3 normalized(Vec3 a) {
  double len = length(a);
  // Written as !(len > 0) so that a NaN length is caught too; len <= 0 would let it through.
  if (!(len > 0) || !std::isfinite(len)) return {};
  return a * (1.0 / len);
}

// The translation of p passes through this map's linear part before e and f are added: a shift by
// (1, 0) followed by a 90 degree turn ends with the offset (0, 1).
Affine2 Affine2::after(const Affine2& p) const {
  // this ∘ p
  return {a * p.a + c * p.b,     b * p.a + d * p.b,     a * p.c + c * p.d,
          b * p.c + d * p.d,     a * p.e + c * p.f + e, b * p.e + d * p.f + f};
}

Affine2 Affine2::rotation_deg(double degrees) {
  double s, c;
  sin_cos_deg(degrees, s, c);
  return {c, s, -s, c, 0, 0};
}

// The bottom row is not read and nothing is divided by w, so the result holds only for matrices
// whose last row is 0 0 0 1, as the builders below produce.
Vec3 Matrix44::apply(Vec3 p) const {
  return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
          m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
}

Vec3 Matrix44::apply_vector(Vec3 v) const {
  return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
          m[8] * v.x + m[9] * v.y + m[10] * v.z};
}

Matrix44 Matrix44::operator*(const Matrix44& o) const {
  Matrix44 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += m[i * 4 + k] * o.m[k * 4 + j];
      r.m[i * 4 + j] = s;
    }
  return r;
}

// Exact comparison without tolerance: a matrix that carries rounding drift does not count as the
// identity.
bool Matrix44::is_identity() const { return m == Matrix44{}.m; }

Affine2 Matrix44::plane_to_xy(double elevation) const {
  // Affine2 lists its coefficients column by column, hence m[0], m[4] before m[1], m[5]. With z
  // constant, the z column becomes part of the offset.
  return {m[0], m[4], m[1], m[5], m[2] * elevation + m[3], m[6] * elevation + m[7]};
}

Matrix44 Matrix44::translation(Vec3 t) {
  Matrix44 r;
  r.m[3] = t.x;
  r.m[7] = t.y;
  r.m[11] = t.z;
  return r;
}

Matrix44 Matrix44::scaling(Vec3 s) {
  Matrix44 r;
  r.m[0] = s.x;
  r.m[5] = s.y;
  r.m[10] = s.z;
  return r;
}

Matrix44 Matrix44::rotation_z_deg(double degrees) {
  double s, c;
  sin_cos_deg(degrees, s, c);
  Matrix44 r;
  r.m[0] = c;
  r.m[1] = -s;
  r.m[4] = s;
  r.m[5] = c;
  return r;
}

Matrix44 Matrix44::from_axes(Vec3 ux, Vec3 uy, Vec3 uz, Vec3 o) {
  Matrix44 r;
  r.m = {ux.x, uy.x, uz.x, o.x, ux.y, uy.y, uz.y, o.y, ux.z, uy.z, uz.z, o.z, 0, 0, 0, 1};
  return r;
}

// Tests the vector as given, without normalizing: (0, 0, 2) is refused here, yet ocs_axes
// normalizes it first and still returns the default axes.
bool is_world_z(Vec3 n) {
  return std::abs(n.x) < 1e-12 && std::abs(n.y) < 1e-12 && n.z > 0 && std::abs(n.z - 1.0) < 1e-12;
}

OcsAxes ocs_axes(Vec3 extrusion) {
  Vec3 az = normalized(extrusion);
  if (az == Vec3{} || !std::isfinite(az.x) || !std::isfinite(az.y) || !std::isfinite(az.z))
    return {};
  if (is_world_z(az)) return {};
  // The arbitrary-axis rule: near the world z axis the OCS x axis is world Y × N, elsewhere
  // world Z × N; the 1/64 threshold is the format's own.
  constexpr double kLimit = 1.0 / 64.0;
  // For (0, 0, -1) the first branch gives ax = (-1, 0, 0) and then ay = (0, 1, 0), so x is
  // mirrored. World Z × N would vanish there and leave no axis.
  Vec3 ax = (std::abs(az.x) < kLimit && std::abs(az.y) < kLimit) ? cross(Vec3{0, 1, 0}, az)
                                                                  : cross(Vec3{0, 0, 1}, az);
  // The cross product of two unit vectors is shorter than 1 unless they are perpendicular, so ax
  // has to be rescaled.
  ax = normalized(ax);
  Vec3 ay = normalized(cross(az, ax));
  return {ax, ay, az};
}

Vec3 ocs_to_wcs(Vec3 p, Vec3 extrusion) {
  if (is_world_z(extrusion)) return p;
  OcsAxes a = ocs_axes(extrusion);
  return a.ax * p.x + a.ay * p.y + a.az * p.z;
}

Matrix44 ocs_matrix(Vec3 extrusion) {
  if (is_world_z(extrusion)) return {};
  OcsAxes a = ocs_axes(extrusion);
  return Matrix44::from_axes(a.ax, a.ay, a.az);
}

Matrix44 block_reference_matrix(const BlockPlacement& p) {
  return block_cell_matrix(p, 0, 0);
}

Matrix44 block_cell_matrix(const BlockPlacement& p, int row, int column) {
  // Cell offsets are in the rotated OCS but unscaled, so they join the insertion point after the
  // rotation rather than before the scaling.
  double s, c;
  sin_cos_deg(p.rotation_deg, s, c);
  double ox = column * p.column_spacing;
  double oy = row * p.row_spacing;
  // With a rotation of 90 degrees and a column spacing of 10, column 1 gets the offset (0, 10).
  Vec3 offset{c * ox - s * oy, s * ox + c * oy, 0.0};
  // The base point has to reach the origin first, because scaling and rotation leave only the
  // origin fixed; in cell 0 it therefore lands on the insertion point.
  Matrix44 local = Matrix44::translation(p.insertion_point + offset) *
                   Matrix44::rotation_z_deg(p.rotation_deg) * Matrix44::scaling(p.scale) *
                   Matrix44::translation(Vec3{} - p.base_point);
  if (is_world_z(p.extrusion)) return local;
  return ocs_matrix(p.extrusion) * local;
}

std::string cell_handle(std::string_view handle, std::int64_t k) {
  std::string out(handle);
  out += '#';
  out += platform::format_int(k);
  return out;
}

}  // namespace velkora::dxf
