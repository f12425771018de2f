// Entities from their tag lists: the attributes every entity has, then the payload of its kind.
// Codes repeat inside an entity (vertices, knots, corners), so payloads are read in stored order
// rather than looked up by code.
#include <cmath>

#include "cad_engine/dxf/parse_context.h"

namespace velkora::dxf {

namespace {

// Reads the attributes shared by all kinds and settles the handle. The same tags are walked again
// by the parser of the kind, so payload codes simply fall through to default here. A field whose
// code is absent keeps the value the Entity came with.
void parse_common(ParseContext& ctx, std::string_view type, std::size_t line, TagSpan tags, Entity& e) {
  bool owner_seen = false;
  std::string_view handle;
  each_data_tag(tags, [&](const Tag& t) {
    switch (t.code) {
      case 5:
        // The first non-empty code 5 wins. The view points into the tag's own text, which is
        // enough because it is used before this function returns.
        if (handle.empty()) handle = t.value;
        break;
      case 330:
        // Only the first 330 is the owner. Payloads use the same code for other references, such
        // as the source objects of a hatch path, and those must not overwrite it. The flag is
        // tested rather than the text, so an empty first 330 also counts.
        if (!owner_seen) {
          e.owner = std::string(trim_view(t.value));
          owner_seen = true;
        }
        break;
      case 8: ctx.text_into(trim_view(t.value), e.layer); break;
      case 6: ctx.text_into(trim_view(t.value), e.linetype); break;
      case 62: e.color = ctx.int32(t); break;
      case 420: e.true_color = ctx.int32(t); break;
      case 440: e.transparency_raw = ctx.int32(t); break;
      case 48: e.linetype_scale = ctx.num(t); break;
      case 370: e.lineweight = ctx.int32(t); break;
      case 60: e.invisible = ctx.int32(t) != 0; break;
      case 67: e.paperspace = ctx.int32(t) != 0; break;
      case 210: e.extrusion.x = ctx.num(t); break;
      case 220: e.extrusion.y = ctx.num(t); break;
      case 230: e.extrusion.z = ctx.num(t); break;
      default: break;
    }
  });
  // Called even when no code 5 was found: entity_handle then returns a pending mark with the next
  // running number. Call it once per entity, because it registers the handle, and when recovering
  // a second call would take the entity's own handle for a duplicate.
  e.handle = ctx.entity_handle(handle, type, line);
}

// Each point is spread over three tags that may come in any order. set_coord gets the axis from
// the distance to the base: code 21 with base 11 gives (21 - 11) / 10 = 1, which is y.
void parse_line(ParseContext& ctx, TagSpan tags, LineData& d) {
  each_data_tag(tags, [&](const Tag& t) {
    // The is_coord test has to come before set_coord, whose division rounds down: thickness code
    // 39 with base 10 would give 29 / 10 = 2 and land in z.
    if (is_coord(t.code, 10)) set_coord(d.start, t.code, 10, ctx.num(t));
    else if (is_coord(t.code, 11)) set_coord(d.end, t.code, 11, ctx.num(t));
    else if (t.code == 39) d.thickness = ctx.num(t);
  });
}

// The angle of code 50 is stored exactly as the file gives it, with no conversion or range check.
void parse_point(ParseContext& ctx, TagSpan tags, PointData& d) {
  each_data_tag(tags, [&](const Tag& t) {
    if (is_coord(t.code, 10)) set_coord(d.location, t.code, 10, ctx.num(t));
    else if (t.code == 39) d.thickness = ctx.num(t);
    else if (t.code == 50) d.x_axis_angle = ctx.num(t);
  });
}

// Values are taken as stored. The radius is not checked for zero or a negative number, and the
// extrusion that parse_common has read is not applied to the center.
void parse_circle(ParseContext& ctx, TagSpan tags, CircleData& d) {
  each_data_tag(tags, [&](const Tag& t) {
    if (is_coord(t.code, 10)) set_coord(d.center, t.code, 10, ctx.num(t));
    else if (t.code == 40) d.radius = ctx.num(t);
    else if (t.code == 39) d.thickness = ctx.num(t);
  });
}

// Angles are neither normalised nor ordered. An arc from 350 to 10 keeps an end smaller than its
// start, so code that computes the sweep has to handle the wrap.
void parse_arc(ParseContext& ctx, TagSpan tags, ArcData& d) {
  each_data_tag(tags, [&](const Tag& t) {
    if (is_coord(t.code, 10)) set_coord(d.center, t.code, 10, ctx.num(t));
    else if (t.code == 40) d.radius = ctx.num(t);
    else if (t.code == 50) d.start_angle = ctx.num(t);
    else if (t.code == 51) d.end_angle = ctx.num(t);
    else if (t.code == 39) d.thickness = ctx.num(t);
  });
}

// Codes 11/21/31 are a vector from the center to the end of the major axis, not a second position,
// and the minor axis exists only as the ratio in code 40. Codes 41 and 42 are curve parameters, so
// they must not be treated like the degree angles of an arc.
void parse_ellipse(ParseContext& ctx, TagSpan tags, EllipseData& d) {
  each_data_tag(tags, [&](const Tag& t) {
    if (is_coord(t.code, 10)) set_coord(d.center, t.code, 10, ctx.num(t));
    else if (is_coord(t.code, 11)) set_coord(d.major_axis, t.code, 11, ctx.num(t));
    else if (t.code == 40) d.ratio = ctx.num(t);
    else if (t.code == 41) d.start_param = ctx.num(t);
    else if (t.code == 42) d.end_param = ctx.num(t);
  });
}

// Code 10 opens a new vertex, and the 20, 40, 41 and 42 after it fill the vertex opened last. The
// tags 10, 20, 42, 10, 20 thus give two vertices, with the bulge on the first.
void parse_lwpolyline(ParseContext& ctx, TagSpan tags, LwPolylineData& d) {
  bool have_vertex = false;
  each_data_tag(tags, [&](const Tag& t) {
    switch (t.code) {
      case 90: {
        // The stored count only sizes the list; the vertices themselves decide.
        const std::int64_t n = ctx.int64(t);
        // Each vertex needs at least its code 10 and the count is a tag itself, so a true count is
        // below the number of tags. A damaged count of 2000000000 reserves nothing, and the
        // vertices are still appended one by one.
        if (n > 0 && n < static_cast<std::int64_t>(tags.size())) d.vertices.reserve(static_cast<std::size_t>(n));
        break;
      }
      case 70: d.flags = ctx.int32(t); break;
      case 43: d.const_width = ctx.num(t); break;
      case 38: d.elevation = ctx.num(t); break;
      case 39: d.thickness = ctx.num(t); break;
      case 10:
        // The vertex is added before its other codes are seen, so y, widths and bulge keep their
        // defaults if the file leaves them out.
        d.vertices.emplace_back();
        d.vertices.back().x = ctx.num(t);
        have_vertex = true;
        break;
      case 20:
        // Calling back() on an empty list is undefined, so a 20, 40, 41 or 42 ahead of the first
        // code 10 is dropped, without its value being parsed or logged.
        if (have_vertex) d.vertices.back().y = ctx.num(t);
        break;
      case 40:
        if (have_vertex) d.vertices.back().start_width = ctx.num(t);
        break;
      case 41:
        if (have_vertex) d.vertices.back().end_width = ctx.num(t);
        break;
      case 42:
        if (have_vertex) d.vertices.back().bulge = ctx.num(t);
        break;
      default: break;
    }
  });
}

// Covers only the POLYLINE record itself. Its vertices are separate VERTEX records that go through
// parse_vertex, so nothing here touches a vertex list.
void parse_polyline_head(ParseContext& ctx, TagSpan tags, PolylineData& d) {
  each_data_tag(tags, [&](const Tag& t) {
    switch (t.code) {
      // Of the head's 10/20/30 point only the z value is kept, as the elevation; 10 and 20 fall to
      // default.
      case 30: d.elevation = ctx.num(t); break;
      case 70: d.flags = ctx.int32(t); break;
      case 40: d.default_start_width = ctx.num(t); break;
      case 41: d.default_end_width = ctx.num(t); break;
      case 71: d.m_count = ctx.int32(t); break;
      case 72: d.n_count = ctx.int32(t); break;
      case 73: d.m_density = ctx.int32(t); break;
      case 74: d.n_density = ctx.int32(t); break;
      case 75: d.smooth_type = ctx.int32(t); break;
      case 39: d.thickness = ctx.num(t); break;
      default: break;
    }
  });
}

// Knots, weights and points are appended in file order, and the stored counts are not read, so the
// list lengths are simply what the tags delivered. Whether they fit the degree is not checked
// here.
void parse_spline(ParseContext& ctx, TagSpan tags, SplineData& d) {
  Vec3 start_tangent, end_tangent;
  bool has_start = false, has_end = false;
  each_data_tag(tags, [&](const Tag& t) {
    switch (t.code) {
      case 70: d.flags = ctx.int32(t); break;
      case 71: d.degree = ctx.int32(t); break;
      case 42: d.knot_tolerance = ctx.num(t); break;
      case 43: d.control_tolerance = ctx.num(t); break;
      case 44: d.fit_tolerance = ctx.num(t); break;
      case 40: d.knots.push_back(ctx.num(t)); break;
      case 41: d.weights.push_back(ctx.num(t)); break;
      // The point starts with y and z at 0, and the 20 and 30 that follow fill them in. A file
      // without code 30 therefore gives points in the plane z = 0.
      case 10: d.control_points.push_back({ctx.num(t), 0.0, 0.0}); break;
      case 20: if (!d.control_points.empty()) d.control_points.back().y = ctx.num(t); break;
      case 30: if (!d.control_points.empty()) d.control_points.back().z = ctx.num(t); break;
      case 11: d.fit_points.push_back({ctx.num(t), 0.0, 0.0}); break;
      case 21: if (!d.fit_points.empty()) d.fit_points.back().y = ctx.num(t); break;
      case 31: if (!d.fit_points.empty()) d.fit_points.back().z = ctx.num(t); break;
      // Tangents are collected in locals together with a flag, because a zero vector alone could
      // not tell a stored tangent from a missing one.
      case 12: case 22: case 32: set_coord(start_tangent, t.code, 12, ctx.num(t)); has_start = true; break;
      case 13: case 23: case 33: set_coord(end_tangent, t.code, 13, ctx.num(t)); has_end = true; break;
      default: break;
    }
  });
  // Assigned only when at least one coordinate was present; otherwise the payload keeps its
  // initial state for the tangent.
  if (has_start) d.start_tangent = start_tangent;
  if (has_end) d.end_tangent = end_tangent;
  // Weights that are all 1 say nothing; keeping them empty lets the curve code take the
  // non-rational path.
  bool all_one = true;
  // The comparison is exact, and one differing weight keeps the whole list: 1, 0.7, 1 stays as
  // three weights so that they still line up with the control points, while 1, 1, 1 is cleared. An
  // empty list also passes, and clearing it changes nothing.
  for (double w : d.weights) all_one = all_one && w == 1.0;
  if (all_one) d.weights.clear();
}

// The last digit of a code is the corner and the first digit gives the axis. Code 21 is corner 21
// % 10 = 1 and axis 21 / 10 - 1 = 1, so the y of the second corner.
void parse_corners(ParseContext& ctx, TagSpan tags, CornersData& d) {
  int present = 0;
  each_data_tag(tags, [&](const Tag& t) {
    const int c = t.code;
    // The three ranges are spelled out so that corner stays within 0 to 3. A looser test from 10
    // to 39 would let thickness code 39 through as corner 9, past the end of the array.
    if ((c >= 10 && c <= 13) || (c >= 20 && c <= 23) || (c >= 30 && c <= 33)) {
      const int corner = c % 10;
      const int axis = c / 10 - 1;
      const double v = ctx.num(t);
      Vec3& p = d.corners[static_cast<std::size_t>(corner)];
      if (axis == 0) p.x = v;
      else if (axis == 1) p.y = v;
      else p.z = v;
      // One bit per corner, set by any of its coordinates, so a corner stored with only x still
      // counts as present.
      present |= 1 << corner;
    } else if (c == 70) {
      d.invisible_edges = ctx.int32(t);
    } else if (c == 39) {
      d.thickness = ctx.num(t);
    }
  });
  // The highest corner present decides, not the number of bits. Corners 0, 1 and 2 give 7 and a
  // count of 3; corners 0 and 3 alone give 9 and a count of 4, with the two between left at their
  // defaults.
  d.corner_count = (present & 8) ? 4 : (present & 4) ? 3 : (present & 2) ? 2 : (present & 1) ? 1 : 0;
  // A missing fourth corner is the third one again: triangles are stored that way.
  if (d.corner_count == 3) d.corners[3] = d.corners[2];
}

// Shared by TEXT, ATTRIB and ATTDEF, with the kind deciding what some codes mean. The tags are
// looped over directly because each_data_tag has no way to stop early, which code 101 requires.
void parse_text(ParseContext& ctx, TagSpan tags, EntityKind kind, TextData& d) {
  const bool attribute = kind == EntityKind::Attrib || kind == EntityKind::Attdef;
  for (const Tag& t : tags) {
    // Newer files append an embedded MTEXT to multi-line attributes; its codes repeat ours.
    if (t.code == 101) break;
    if (t.code >= 1000) continue;
    switch (t.code) {
      // Not trimmed, unlike the style name, since spaces at either end belong to the text.
      case 1: ctx.text_into(t.value, d.text); break;
      case 10: case 20: case 30: set_coord(d.insert, t.code, 10, ctx.num(t)); break;
      case 11: case 21: case 31:
        set_coord(d.align_point, t.code, 11, ctx.num(t));
        // Tells an alignment point stored at the origin from one that is missing.
        d.has_align_point = true;
        break;
      case 40: d.height = ctx.num(t); break;
      case 50: d.rotation = ctx.num(t); break;
      case 41: d.width_factor = ctx.num(t); break;
      case 51: d.oblique = ctx.num(t); break;
      case 7: ctx.text_into(trim_view(t.value), d.style); break;
      case 71: d.generation_flags = ctx.int32(t); break;
      case 72: d.halign = ctx.int32(t); break;
      case 73:
        // Attributes use 73 for the field length and carry the vertical alignment in 74; plain
        // text has the alignment in 73 and its 74 is ignored. Mixing these up would misplace the
        // text without any error.
        if (attribute) d.field_length = ctx.int32(t);
        else d.valign = ctx.int32(t);
        break;
      case 74:
        if (attribute) d.valign = ctx.int32(t);
        break;
      case 39: d.thickness = ctx.num(t); break;
      case 2:
        if (attribute) ctx.text_into(t.value, d.tag);
        break;
      case 3:
        if (attribute) ctx.text_into(t.value, d.prompt);
        break;
      case 70:
        if (attribute) d.attribute_flags = ctx.int32(t);
        break;
      default: break;
    }
  }
}

// Works in two stages split by code 101: before it come the text, placement and style, after it
// only column data. The text is gathered raw and decoded once at the end.
void parse_mtext(ParseContext& ctx, TagSpan tags, MTextData& d) {
  std::string raw;  // chunks joined before decoding: a multi-byte character may span two
  std::string_view last;
  bool has_last = false;
  bool columns_started = false;
  bool embedded = false;
  Vec3 xdir;
  bool has_xdir = false;
  for (const Tag& t : tags) {
    if (t.code >= 1000) continue;
    if (t.code == 101) {
      // The flag is not reset, so the rest of the record belongs to the embedded object. Its codes
      // have other meanings: 71 is the attachment before this point and the column type after it.
      embedded = true;
      continue;
    }
    if (embedded) {
      // The embedded object of newer files holds the column layout.
      switch (t.code) {
        case 71: d.columns.type = ctx.int32(t); break;
        case 72: d.columns.count = ctx.int32(t); break;
        case 44: d.columns.width = ctx.num(t); break;
        case 45: d.columns.gutter = ctx.num(t); break;
        case 73: d.columns.auto_height = ctx.int32(t) != 0; break;
        case 74: d.columns.flow_reversed = ctx.int32(t) != 0; break;
        case 46: d.columns.heights.push_back(ctx.num(t)); break;
        default: break;
      }
      continue;
    }
    switch (t.code) {
      case 3: raw.append(t.value); break;
      case 1:
        // Code 1 holds the final piece and is set aside so that it lands after all code 3 chunks
        // wherever it stands. Chunks "AB" and "CD" with a last piece "E" give "ABCDE". If code 1
        // repeats, the later one replaces the earlier.
        last = t.value;
        has_last = true;
        break;
      case 10: case 20: case 30: set_coord(d.insert, t.code, 10, ctx.num(t)); break;
      case 11: case 21: case 31:
        set_coord(xdir, t.code, 11, ctx.num(t));
        has_xdir = true;
        break;
      case 40: d.char_height = ctx.num(t); break;
      case 41: d.reference_width = ctx.num(t); break;
      case 46: d.defined_height = ctx.num(t); break;
      case 71: d.attachment = ctx.int32(t); break;
      case 72: d.flow_direction = ctx.int32(t); break;
      case 7: ctx.text_into(trim_view(t.value), d.style); break;
      case 50:
        // The meaning of code 50 depends on order: rotation until code 75 has been seen, a column
        // height from then on. The sequence 50 = 90, 75 = 2, 50 = 12, 50 = 8 gives rotation 90 and
        // heights 12 and 8.
        if (columns_started) d.columns.heights.push_back(ctx.num(t));
        else d.rotation = ctx.num(t);
        break;
      case 73: d.line_spacing_style = ctx.int32(t); break;
      case 44: d.line_spacing_factor = ctx.num(t); break;
      case 90: d.background_flags = ctx.int32(t); break;
      case 63: d.background_color = ctx.int32(t); break;
      case 421: d.background_true_color = ctx.int32(t); break;
      case 45: d.background_scale = ctx.num(t); break;
      case 75:
        d.columns.type = ctx.int32(t);
        columns_started = true;
        break;
      case 76: d.columns.count = ctx.int32(t); break;
      case 78: d.columns.flow_reversed = ctx.int32(t) != 0; break;
      case 79: d.columns.auto_height = ctx.int32(t) != 0; break;
      case 48: d.columns.width = ctx.num(t); break;
      case 49: d.columns.gutter = ctx.num(t); break;
      default: break;
    }
  }
  if (has_last) raw.append(last);
  ctx.text_into(raw, d.text);
  // Rotation and direction vector are both kept as read. Which of them applies is not decided
  // here.
  if (has_xdir) d.x_direction = xdir;
}

// Columns pair 70 with 44 and rows pair 71 with 45. Counts are stored unchanged, including zero or
// negative ones, so code that expands the grid must allow for them. Each scale axis is set alone,
// so a missing one keeps its default.
void parse_insert(ParseContext& ctx, TagSpan tags, InsertData& d) {
  each_data_tag(tags, [&](const Tag& t) {
    switch (t.code) {
      case 2: ctx.text_into(trim_view(t.value), d.block_name); break;
      case 10: case 20: case 30: set_coord(d.insert, t.code, 10, ctx.num(t)); break;
      case 41: d.scale.x = ctx.num(t); break;
      case 42: d.scale.y = ctx.num(t); break;
      case 43: d.scale.z = ctx.num(t); break;
      case 50: d.rotation = ctx.num(t); break;
      case 70: d.column_count = ctx.int32(t); break;
      case 71: d.row_count = ctx.int32(t); break;
      case 44: d.column_spacing = ctx.num(t); break;
      case 45: d.row_spacing = ctx.num(t); break;
      default: break;
    }
  });
}

// The view center is a 2D point, read from 12 and 22 only, while target and direction are full 3D
// points with bases 17 and 16. Code 37, for example, is (37 - 17) / 10 = 2, the z of the target.
void parse_viewport(ParseContext& ctx, TagSpan tags, ViewportData& d) {
  each_data_tag(tags, [&](const Tag& t) {
    switch (t.code) {
      case 10: case 20: case 30: set_coord(d.center, t.code, 10, ctx.num(t)); break;
      case 40: d.width = ctx.num(t); break;
      case 41: d.height = ctx.num(t); break;
      case 68: d.status = ctx.int32(t); break;
      case 69: d.id = ctx.int32(t); break;
      case 12: d.view_center.x = ctx.num(t); break;
      case 22: d.view_center.y = ctx.num(t); break;
      case 17: case 27: case 37: set_coord(d.view_target, t.code, 17, ctx.num(t)); break;
      case 16: case 26: case 36: set_coord(d.view_direction, t.code, 16, ctx.num(t)); break;
      case 45: d.view_height = ctx.num(t); break;
      case 51: d.twist = ctx.num(t); break;
      case 90: d.flags = ctx.int32(t); break;
      default: break;
    }
  });
}

// Serves both XLINE and RAY, so only the entity's kind tells them apart afterwards. The direction
// is not normalised, and a zero vector passes through.
void parse_xline(ParseContext& ctx, TagSpan tags, XLineData& d) {
  each_data_tag(tags, [&](const Tag& t) {
    if (is_coord(t.code, 10)) set_coord(d.start, t.code, 10, ctx.num(t));
    else if (is_coord(t.code, 11)) set_coord(d.direction, t.code, 11, ctx.num(t));
  });
}

void parse_image(ParseContext& ctx, TagSpan tags, ImageData& d) {
  each_data_tag(tags, [&](const Tag& t) {
    switch (t.code) {
      case 10: case 20: case 30: set_coord(d.insert, t.code, 10, ctx.num(t)); break;
      case 11: case 21: case 31: set_coord(d.u_vector, t.code, 11, ctx.num(t)); break;
      case 12: case 22: case 32: set_coord(d.v_vector, t.code, 12, ctx.num(t)); break;
      case 13: d.size.x = ctx.num(t); break;
      case 23: d.size.y = ctx.num(t); break;
      // A reference to another record, so it is kept as text and not passed to note_handle; when
      // recovering, registering it would make the record it names look like a duplicate.
      case 340: d.image_def_handle = std::string(trim_view(t.value)); break;
      case 70: d.display_flags = ctx.int32(t); break;
      case 280: d.clipping = ctx.int32(t) != 0; break;
      case 71: d.clip_type = ctx.int32(t); break;
      // Code 14 opens a clip vertex and the next 24 completes it. A 24 with no vertex before it is
      // dropped.
      case 14: d.clip_vertices.push_back({ctx.num(t), 0.0}); break;
      case 24: if (!d.clip_vertices.empty()) d.clip_vertices.back().y = ctx.num(t); break;
      default: break;
    }
  });
}

}  // namespace

// Fills one entity in two passes over the same tags: common attributes first, then the payload
// that emplace creates for the kind. If the tags come from ctx.collect_record(), they lie in its
// reused buffer and must be parsed before the next record is collected.
void parse_entity(ParseContext& ctx, std::string_view type, std::size_t line, TagSpan tags, Entity& e) {
  e.type.assign(type);
  e.kind = entity_kind_from_type(type);
  // Runs for unknown kinds too, so an entity without a payload parser still keeps its type,
  // handle, owner and layer.
  parse_common(ctx, type, line, tags, e);
  switch (e.kind) {
    case EntityKind::Line: parse_line(ctx, tags, e.emplace<LineData>()); break;
    case EntityKind::Point: parse_point(ctx, tags, e.emplace<PointData>()); break;
    case EntityKind::Circle: parse_circle(ctx, tags, e.emplace<CircleData>()); break;
    case EntityKind::Arc: parse_arc(ctx, tags, e.emplace<ArcData>()); break;
    case EntityKind::Ellipse: parse_ellipse(ctx, tags, e.emplace<EllipseData>()); break;
    case EntityKind::LwPolyline: parse_lwpolyline(ctx, tags, e.emplace<LwPolylineData>()); break;
    case EntityKind::Polyline: parse_polyline_head(ctx, tags, e.emplace<PolylineData>()); break;
    case EntityKind::Spline: parse_spline(ctx, tags, e.emplace<SplineData>()); break;
    case EntityKind::Solid:
    case EntityKind::Trace:
    case EntityKind::Face3d: parse_corners(ctx, tags, e.emplace<CornersData>()); break;
    case EntityKind::Text:
    case EntityKind::Attrib:
    case EntityKind::Attdef: parse_text(ctx, tags, e.kind, e.emplace<TextData>()); break;
    case EntityKind::MText: parse_mtext(ctx, tags, e.emplace<MTextData>()); break;
    case EntityKind::Insert: parse_insert(ctx, tags, e.emplace<InsertData>()); break;
    case EntityKind::Hatch: parse_hatch(ctx, tags, e.emplace<HatchData>()); break;
    case EntityKind::Dimension: parse_dimension(ctx, tags, false, e.emplace<DimensionData>()); break;
    // ARC_DIMENSION shares the payload type of the other dimensions; the flag tells
    // parse_dimension which of the two it is reading.
    case EntityKind::ArcDimension: parse_dimension(ctx, tags, true, e.emplace<DimensionData>()); break;
    case EntityKind::Leader: parse_leader(ctx, tags, e.emplace<LeaderData>()); break;
    case EntityKind::MLeader: parse_mleader(ctx, tags, e.emplace<MLeaderData>()); break;
    case EntityKind::MLine: parse_mline(ctx, tags, e.emplace<MLineData>()); break;
    case EntityKind::Viewport: parse_viewport(ctx, tags, e.emplace<ViewportData>()); break;
    case EntityKind::XLine:
    case EntityKind::Ray: parse_xline(ctx, tags, e.emplace<XLineData>()); break;
    case EntityKind::Image:
    case EntityKind::Wipeout: parse_image(ctx, tags, e.emplace<ImageData>()); break;
    case EntityKind::Unknown: break;
  }
}

// Of the attributes parse_common would read, a vertex takes only the handle; its layer, color and
// owner are ignored.
void parse_vertex(ParseContext& ctx, std::size_t line, TagSpan tags, PolylineVertex& v) {
  std::string_view handle;
  each_data_tag(tags, [&](const Tag& t) {
    switch (t.code) {
      case 5: if (handle.empty()) handle = t.value; break;
      case 10: case 20: case 30: set_coord(v.location, t.code, 10, ctx.num(t)); break;
      case 40: v.start_width = ctx.num(t); break;
      case 41: v.end_width = ctx.num(t); break;
      case 42: v.bulge = ctx.num(t); break;
      case 50: v.tangent_direction = ctx.num(t); break;
      case 70: v.flags = ctx.int32(t); break;
      case 71: case 72: case 73: case 74:
        // Codes 71 to 74 map to slots 0 to 3. The sign is kept because a negative index marks an
        // invisible edge of the face.
        v.face_indices[static_cast<std::size_t>(t.code - 71)] = ctx.int32(t);
        break;
      default: break;
    }
  });
  // Vertices draw on the same handle set and pending counter as entities, so the numbers in their
  // marks do not clash with those of entities.
  v.handle = ctx.entity_handle(handle, "VERTEX", line);
}

}  // namespace velkora::dxf
