#include "cad_engine/drawing/load/fill_path_triangulate.h"

#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <numeric>

namespace velkora::fill {
namespace {

// (q - p) x (r - p): positive when p, q, r turn left.
double cross3(Pt p, Pt q, Pt r) { return (q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y); }

bool same_point(Pt a, Pt b) {
  return std::abs(a.x - b.x) <= kFillEps && std::abs(a.y - b.y) <= kFillEps;
}

void push_triangle(std::vector<FillTriangle9>& out, Pt a, Pt b, Pt c, Rgb3 rgb) {
  out.push_back({a.x, a.y, b.x, b.y, c.x, c.y, rgb.r, rgb.g, rgb.b});
}

void fan(const Outline& pts, Rgb3 rgb, std::vector<FillTriangle9>& out) {
  for (std::size_t i = 1; i + 1 < pts.size(); ++i) push_triangle(out, pts[0], pts[i], pts[i + 1], rgb);
}

// Whether the corner b of the remaining chain a-b-c can be cut off: it turns left and no other
// remaining point lies in the triangle. Points that coincide with one of the three corners do
// not block it: they are the same place reached twice (a pinch point of the outline), not a
// point of the outline poking into the ear.
bool is_ear(const Outline& pts, const std::vector<std::size_t>& remaining, std::size_t ia,
            std::size_t ib, std::size_t ic) {
  const Pt a = pts[ia], b = pts[ib], c = pts[ic];
  if (cross3(a, b, c) <= kFillEps) return false;
  for (std::size_t k : remaining) {
    if (k == ia || k == ib || k == ic) continue;
    const Pt p = pts[k];
    if (same_point(p, a) || same_point(p, b) || same_point(p, c)) continue;
    if (point_in_triangle(p, a, b, c)) return false;
  }
  return true;
}

// --- GLU tessellation -------------------------------------------------------------------------

struct TessContext {
  std::deque<std::array<GLdouble, 3>> vertices;  // stable addresses for GLU
  std::vector<const GLdouble*> corner;           // corners of the triangle being assembled
  std::vector<FillTriangle9>* out = nullptr;
  Rgb3 rgb;
  bool failed = false;
};

void GLAPIENTRY tess_begin(GLenum, void*) {}
void GLAPIENTRY tess_end(void*) {}
// With an edge-flag callback registered, GLU emits separate triangles only (no fans or strips).
void GLAPIENTRY tess_edge_flag(GLboolean, void*) {}

void GLAPIENTRY tess_vertex(void* vertex, void* data) {
  auto* ctx = static_cast<TessContext*>(data);
  ctx->corner.push_back(static_cast<const GLdouble*>(vertex));
  if (ctx->corner.size() == 3) {
    const GLdouble* a = ctx->corner[0];
    const GLdouble* b = ctx->corner[1];
    const GLdouble* c = ctx->corner[2];
    ctx->out->push_back({a[0], a[1], b[0], b[1], c[0], c[1], ctx->rgb.r, ctx->rgb.g, ctx->rgb.b});
    ctx->corner.clear();
  }
}

// Where edges cross, GLU asks for a new vertex; only x and y matter here.
void GLAPIENTRY tess_combine(const GLdouble coords[3], void*[4], const GLfloat[4], void** out_data,
                             void* data) {
  auto* ctx = static_cast<TessContext*>(data);
  ctx->vertices.push_back({coords[0], coords[1], 0.0});
  *out_data = ctx->vertices.back().data();
}

void GLAPIENTRY tess_error(GLenum, void* data) { static_cast<TessContext*>(data)->failed = true; }

using TessCallback = void(GLAPIENTRY*)();

// Triangulates the contours together under the odd winding rule, so that holes (and islands in
// holes) come out right whatever their orientation. On a tessellator error the triangles of
// this call are withdrawn.
void tessellate_odd(const std::vector<const Outline*>& contours, Rgb3 rgb,
                    std::vector<FillTriangle9>& out) {
  GLUtesselator* tess = gluNewTess();
  if (tess == nullptr) return;
  TessContext ctx;
  ctx.out = &out;
  ctx.rgb = rgb;
  const std::size_t start = out.size();
  gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<TessCallback>(tess_begin));
  gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<TessCallback>(tess_end));
  gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<TessCallback>(tess_edge_flag));
  gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<TessCallback>(tess_vertex));
  gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<TessCallback>(tess_combine));
  gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<TessCallback>(tess_error));
  gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
  gluTessNormal(tess, 0.0, 0.0, 1.0);

  gluTessBeginPolygon(tess, &ctx);
  for (const Outline* contour : contours) {
    gluTessBeginContour(tess);
    for (const Pt& p : *contour) {
      ctx.vertices.push_back({p.x, p.y, 0.0});
      gluTessVertex(tess, ctx.vertices.back().data(), ctx.vertices.back().data());
    }
    gluTessEndContour(tess);
  }
  gluTessEndPolygon(tess);
  gluDeleteTess(tess);
  if (ctx.failed) out.resize(start);
}

}  // namespace

double signed_area(const Outline& pts) {
  const std::size_t n = pts.size();
  if (n < 3) return 0.0;
  double twice = 0.0;
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) twice += pts[j].x * pts[i].y - pts[i].x * pts[j].y;
  return 0.5 * twice;
}

Outline dedupe_consecutive(const Outline& pts) {
  Outline kept;
  kept.reserve(pts.size());
  for (const Pt& p : pts) {
    if (!kept.empty() && same_point(p, kept.back())) continue;
    kept.push_back(p);
  }
  if (kept.size() > 1 && same_point(kept.back(), kept.front())) kept.pop_back();
  return kept;
}

bool polygon_is_convex(const Outline& pts) {
  const std::size_t n = pts.size();
  if (n < 4) return true;
  bool left = false, right = false;
  for (std::size_t i = 0; i < n; ++i) {
    const Pt p0 = pts[i], p1 = pts[(i + 1) % n], p2 = pts[(i + 2) % n];
    const double turn = (p1.x - p0.x) * (p2.y - p1.y) - (p1.y - p0.y) * (p2.x - p1.x);
    if (turn > kFillEps) left = true;
    else if (turn < -kFillEps) right = true;
    if (left && right) return false;
  }
  return true;
}

bool point_in_triangle(Pt p, Pt a, Pt b, Pt c) {
  auto edge = [](Pt p, Pt q, Pt r) { return (p.x - q.x) * (r.y - q.y) - (r.x - q.x) * (p.y - q.y); };
  const double d1 = edge(p, b, a);
  const double d2 = edge(p, c, b);
  const double d3 = edge(p, a, c);
  const bool neg = d1 < 0 || d2 < 0 || d3 < 0;
  const bool pos = d1 > 0 || d2 > 0 || d3 > 0;
  return !(neg && pos);
}

bool point_in_polygon(Pt p, const Outline& poly) {
  const std::size_t n = poly.size();
  if (n < 3) return false;
  bool inside = false;
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const Pt pi = poly[i], pj = poly[j];
    if ((pi.y > p.y) != (pj.y > p.y) &&
        p.x < (pj.x - pi.x) * (p.y - pi.y) / (pj.y - pi.y + 1e-30) + pi.x)
      inside = !inside;
  }
  return inside;
}

std::vector<IndexTriangle> ear_clip(const Outline& pts) {
  std::vector<IndexTriangle> tris;
  const std::size_t n = pts.size();
  if (n < 3) return tris;
  if (n == 3) return {{0, 1, 2}};
  std::vector<std::size_t> idx(n);
  std::iota(idx.begin(), idx.end(), std::size_t{0});
  if (signed_area(pts) < 0) std::reverse(idx.begin(), idx.end());
  tris.reserve(n - 2);
  while (idx.size() >= 3) {
    const std::size_t m = idx.size();
    bool clipped = false;
    // The scan starts again at the first position after every ear, so the clipping order does
    // not depend on where the previous ear was.
    for (std::size_t i = 0; i < m; ++i) {
      const std::size_t a = idx[(i + m - 1) % m], b = idx[i], c = idx[(i + 1) % m];
      if (!is_ear(pts, idx, a, b, c)) continue;
      tris.push_back({a, b, c});
      idx.erase(idx.begin() + static_cast<std::ptrdiff_t>(i));
      clipped = true;
      break;
    }
    if (!clipped) {
      for (std::size_t i = 1; i + 1 < idx.size(); ++i) tris.push_back({idx[0], idx[i], idx[i + 1]});
      break;
    }
  }
  return tris;
}

void emit_polygon(const Outline& pts, Rgb3 rgb, std::vector<FillTriangle9>& out) {
  if (pts.size() < 3) return;
  if (polygon_is_convex(pts)) {
    fan(pts, rgb, out);
    return;
  }
  for (const IndexTriangle& t : ear_clip(pts)) push_triangle(out, pts[t.a], pts[t.b], pts[t.c], rgb);
}

void emit_polygon_with_holes(const Outline& outer, const std::vector<Outline>& holes, Rgb3 rgb,
                             std::vector<FillTriangle9>& out) {
  if (outer.size() < 3) return;
  std::vector<const Outline*> contours{&outer};
  for (const Outline& h : holes)
    if (h.size() >= 3) contours.push_back(&h);
  if (contours.size() == 1) {
    emit_polygon(outer, rgb, out);
    return;
  }
  tessellate_odd(contours, rgb, out);
}

void triangulate_outlines(std::vector<Outline> outlines, Rgb3 rgb, std::vector<FillTriangle9>& out) {
  // A boundary with a non-finite point cannot be filled (its triangles would be dropped by the
  // fill buffer anyway) and must not reach the tessellator, whose sweep is undefined for it.
  auto unusable = [](const Outline& o) {
    return o.size() < 3 ||
           std::any_of(o.begin(), o.end(), [](const Pt& p) { return !std::isfinite(p.x) || !std::isfinite(p.y); });
  };
  std::erase_if(outlines, unusable);
  if (outlines.empty()) return;
  if (outlines.size() == 1) {
    emit_polygon(outlines[0], rgb, out);
    return;
  }
  std::vector<double> magnitude(outlines.size());
  for (std::size_t i = 0; i < outlines.size(); ++i) magnitude[i] = std::abs(signed_area(outlines[i]));
  std::vector<std::size_t> order(outlines.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t l, std::size_t r) { return magnitude[l] > magnitude[r]; });
  const Outline& outer = outlines[order[0]];
  std::vector<Outline> holes;
  for (std::size_t k = 1; k < order.size(); ++k) {
    Outline& o = outlines[order[k]];
    if (point_in_polygon(o.front(), outer)) holes.push_back(std::move(o));
    else emit_polygon(o, rgb, out);
  }
  emit_polygon_with_holes(outer, holes, rgb, out);
}

}  // namespace velkora::fill
