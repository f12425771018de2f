// HATCH: boundary paths, pattern definition lines and seed points follow one another with
// codes that repeat between them (10/20 is the elevation point, a vertex, an edge point and a
// seed), so the tags are read as a sequence with the counts the file gives, each count bounded
// by what is left.
#include <algorithm>

#include "cad_engine/dxf/parse_context.h"

namespace velkora::dxf {

namespace {

// A forward-only position in the hatch's tags. The methods ending in _if consume a tag only when
// its code matches; otherwise they return the fallback and stay put, so an optional value that is
// missing does not shift the ones after it.
class HatchCursor {
 public:
  HatchCursor(ParseContext& ctx, TagSpan tags) : ctx_(ctx), tags_(tags) {}

  bool done() const { return i_ >= tags_.size(); }
  const Tag& peek() const { return tags_[i_]; }
  // Returns -1 at the end, which matches none of the codes asked for, so loops that test the next
  // code also stop when the tags run out.
  int peek_code() const { return done() ? -1 : tags_[i_].code; }
  int peek_code_at(std::size_t ahead) const {
    return i_ + ahead < tags_.size() ? tags_[i_ + ahead].code : -1;
  }
  // Does not check the end; the caller must know that done() is false.
  const Tag& take() { return tags_[i_++]; }
  // Takes the tag when it has this code.
  bool take_if(int code, const Tag*& out) {
    if (peek_code() != code) return false;
    out = &tags_[i_++];
    return true;
  }
  double num_if(int code, double fallback) {
    const Tag* t = nullptr;
    // The fallback covers only a missing tag. A tag that is present but malformed goes through the
    // context's error handling instead.
    return take_if(code, t) ? ctx_.num(*t) : fallback;
  }
  int int_if(int code, int fallback) {
    const Tag* t = nullptr;
    return take_if(code, t) ? ctx_.int32(*t) : fallback;
  }
  // A count, bounded so that a damaged value cannot make the reader loop or allocate for long.
  std::size_t count_if(int code) {
    const int n = int_if(code, 0);
    if (n <= 0) return 0;
    // The count tag is already consumed, so this is the number of tags after it: a count of 5000
    // with 10 tags left becomes 10. The inner min keeps the unsigned subtraction from wrapping.
    return std::min<std::size_t>(static_cast<std::size_t>(n), tags_.size() - std::min(i_, tags_.size()));
  }
  // The y code is always the x code plus 10. A point with only one of its two tags gets 0 for the
  // other.
  Vec2 point_if(int xcode) {
    Vec2 p;
    p.x = num_if(xcode, 0.0);
    p.y = num_if(xcode + 10, 0.0);
    return p;
  }
  ParseContext& ctx() { return ctx_; }

 private:
  ParseContext& ctx_;
  TagSpan tags_;
  std::size_t i_ = 0;
};

// Stops at the first tag that is not a 330, so too large a count cannot swallow the start of the
// next path.
void read_source_handles(HatchCursor& c, HatchBoundaryPath& path) {
  const std::size_t n = c.count_if(97);
  for (std::size_t k = 0; k < n; ++k) {
    const Tag* t = nullptr;
    if (!c.take_if(330, t)) break;
    path.source_handles.emplace_back(trim_view(t->value));
  }
}

// The calls must follow the file's order of 72, 73, 93, since the cursor cannot go back. A path
// without code 73 counts as closed.
void read_polyline_path(HatchCursor& c, HatchBoundaryPath& path) {
  path.has_bulge = c.int_if(72, 0) != 0;
  path.closed = c.int_if(73, 1) != 0;
  const std::size_t n = c.count_if(93);
  path.vertices.reserve(n);
  // Testing for code 10 ensures that each round consumes a tag, and ends the list early when the
  // count promises more vertices than there are.
  for (std::size_t k = 0; k < n && c.peek_code() == 10; ++k) {
    HatchPolylineVertex v;
    v.x = c.num_if(10, 0.0);
    v.y = c.num_if(20, 0.0);
    v.bulge = c.num_if(42, 0.0);
    path.vertices.push_back(v);
  }
}

// Both counts come before either list, so they are read together first. Tangents and fit points
// stay at their defaults when the file has none.
HatchSplineEdge read_spline_edge(HatchCursor& c) {
  HatchSplineEdge s;
  s.degree = c.int_if(94, 3);
  s.rational = c.int_if(73, 0) != 0;
  s.periodic = c.int_if(74, 0) != 0;
  const std::size_t nknots = c.count_if(95);
  const std::size_t ncp = c.count_if(96);
  for (std::size_t k = 0; k < nknots && c.peek_code() == 40; ++k) s.knots.push_back(c.num_if(40, 0.0));
  for (std::size_t k = 0; k < ncp && c.peek_code() == 10; ++k) {
    s.control_points.push_back(c.point_if(10));
    // A weight directly follows its own control point, so it has to be picked up inside this loop.
    if (c.peek_code() == 42) s.weights.push_back(c.num_if(42, 1.0));
  }
  if (!s.rational) s.weights.clear();
  // Fit data only follows in newer files. Older ones go on with the path's count of source
  // objects, also code 97 but followed by handles (330).
  if (c.peek_code() == 97 && c.peek_code_at(1) != 330) {
    // With 97 followed by 11 these are fit points; with 97 followed by 330 the tag is left for
    // read_source_handles. A lone 97 of 0 is consumed here, which is harmless, as a missing count
    // also reads as no source objects.
    const std::size_t nfit = c.count_if(97);
    for (std::size_t k = 0; k < nfit && c.peek_code() == 11; ++k) s.fit_points.push_back(c.point_if(11));
    if (c.peek_code() == 12) s.start_tangent = c.point_if(12);
    if (c.peek_code() == 13) s.end_tangent = c.point_if(13);
  }
  return s;
}

void read_edge_path(HatchCursor& c, HatchBoundaryPath& path) {
  const std::size_t n = c.count_if(93);
  // Code 72 opens every edge. An edge with tags its reader did not consume ends the loop, and
  // parse_hatch carries on from there.
  for (std::size_t k = 0; k < n && c.peek_code() == 72; ++k) {
    const int type = c.int_if(72, 1);
    HatchEdge edge;
    switch (type) {
      case 2: {
        HatchArcEdge a;
        a.center = c.point_if(10);
        a.radius = c.num_if(40, 0.0);
        a.start_angle = c.num_if(50, 0.0);
        // Missing angles give the full turn from 0 to 360.
        a.end_angle = c.num_if(51, 360.0);
        a.ccw = c.int_if(73, 1) != 0;
        edge.type = HatchEdgeType::Arc;
        edge.data = a;
        break;
      }
      case 3: {
        HatchEllipseEdge e;
        e.center = c.point_if(10);
        e.major_axis = c.point_if(11);
        e.ratio = c.num_if(40, 1.0);
        e.start_angle = c.num_if(50, 0.0);
        e.end_angle = c.num_if(51, 360.0);
        e.ccw = c.int_if(73, 1) != 0;
        edge.type = HatchEdgeType::Ellipse;
        edge.data = e;
        break;
      }
      case 4:
        edge.type = HatchEdgeType::Spline;
        edge.data = read_spline_edge(c);
        break;
      // Type 1 and any unlisted number are read as a line.
      default: {
        HatchLineEdge l;
        l.start = c.point_if(10);
        l.end = c.point_if(11);
        edge.type = HatchEdgeType::Line;
        edge.data = l;
        break;
      }
    }
    path.edges.push_back(std::move(edge));
  }
}

void read_paths(HatchCursor& c, HatchData& h) {
  const std::size_t n = c.count_if(91);
  for (std::size_t k = 0; k < n && c.peek_code() == 92; ++k) {
    HatchBoundaryPath path;
    path.flags = c.int_if(92, 0);
    // Depends on the flags having just been set. The choice matters because 72 is the bulge flag
    // in a polyline path but the edge type in an edge path.
    if (path.is_polyline()) read_polyline_path(c, path);
    else read_edge_path(c, path);
    // Must come before the next round: an unread 97 would hide the next path's code 92 and end the
    // loop.
    read_source_handles(c, path);
    h.paths.push_back(std::move(path));
  }
}

void read_pattern_lines(HatchCursor& c, HatchData& h) {
  const std::size_t n = c.count_if(78);
  for (std::size_t k = 0; k < n && c.peek_code() == 53; ++k) {
    HatchPatternLine line;
    line.angle = c.num_if(53, 0.0);
    line.base.x = c.num_if(43, 0.0);
    line.base.y = c.num_if(44, 0.0);
    line.offset.x = c.num_if(45, 0.0);
    line.offset.y = c.num_if(46, 0.0);
    const std::size_t dashes = c.count_if(79);
    // Dash lengths keep their sign. A line with no dashes is left with an empty list.
    for (std::size_t d = 0; d < dashes && c.peek_code() == 49; ++d) line.dashes.push_back(c.num_if(49, 0.0));
    h.pattern_lines.push_back(std::move(line));
  }
}

void read_seeds(HatchCursor& c, HatchData& h) {
  const std::size_t n = c.count_if(98);
  for (std::size_t k = 0; k < n && c.peek_code() == 10; ++k) h.seeds.push_back(c.point_if(10));
}

}  // namespace

// Dispatches on the next code and hands nested runs to the readers above, which leave the cursor
// on the first tag they do not recognise. Every branch consumes at least one tag, and that is what
// makes the loop end.
void parse_hatch(ParseContext& ctx, TagSpan tags, HatchData& h) {
  HatchCursor c(ctx, tags);
  bool paths_read = false;
  int group_depth = 0;
  while (!c.done()) {
    const int code = c.peek_code();
    if (code == 102) {
      const Tag& t = c.take();
      // Same group rule as each_data_tag, repeated here because the nested readers need to move
      // the cursor themselves. A closing tag without an opening one leaves the depth at 0.
      if (!t.value.empty() && t.value.front() == '{') ++group_depth;
      else if (group_depth > 0) --group_depth;
      continue;
    }
    if (group_depth > 0 || code >= 1000) {
      c.take();
      continue;
    }
    switch (code) {
      case 91:
        // Only the first path list is read; a later 91 is skipped as a single tag.
        if (!paths_read) {
          read_paths(c, h);
          paths_read = true;
        } else {
          c.take();
        }
        break;
      case 78: read_pattern_lines(c, h); break;
      case 98: read_seeds(c, h); break;
      case 2: ctx.text_into(trim_view(c.take().value), h.pattern_name); break;
      // Only z of the elevation point is used. Its 10 and 20 fall to default, while those of
      // vertices, edges and seeds have already been consumed by their readers.
      case 30: h.elevation = ctx.num(c.take()); break;
      case 70: h.solid_fill = ctx.int32(c.take()) != 0; break;
      case 71: h.associative = ctx.int32(c.take()) != 0; break;
      case 75: h.hatch_style = ctx.int32(c.take()); break;
      case 76: h.pattern_type = ctx.int32(c.take()); break;
      case 52: h.pattern_angle = ctx.num(c.take()); break;
      case 41: h.pattern_scale = ctx.num(c.take()); break;
      case 77: h.pattern_double = ctx.int32(c.take()) != 0; break;
      case 450: h.gradient = ctx.int32(c.take()) != 0; break;
      case 470: ctx.text_into(trim_view(c.take().value), h.gradient_name); break;
      default: c.take(); break;
    }
  }
}

}  // namespace velkora::dxf
