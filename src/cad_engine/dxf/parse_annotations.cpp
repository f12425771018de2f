// Annotation entities: dimensions (codes mean different things per subclass), leaders,
// multileaders (nested context blocks opened by "...{" and closed by "}") and multilines.
#include <algorithm>

#include "cad_engine/dxf/parse_context.h"

namespace velkora::dxf {

// Most codes mean the same throughout the record, but 40, 41, 70 and 71 depend on the subclass
// marker (code 100) last passed, and on arc being set. The marker therefore has to be tracked in
// tag order. Without arc, 40, 70 and 71 are leader length, type and attachment whatever the
// markers say, and 41 is dropped.
void parse_dimension(ParseContext& ctx, TagSpan tags, bool arc, DimensionData& d) {
  std::string_view subclass;
  each_data_tag(tags, [&](const Tag& t) {
    if (t.code == 100) {
      subclass = trim_view(t.value);
      return;
    }
    const bool arc_part = arc && subclass == "AcDbArcDimension";
    const int c = t.code;
    if (is_coord(c, 10)) {
      set_coord(d.defpoint, c, 10, ctx.num(t));
    } else if (is_coord(c, 11)) {
      set_coord(d.text_midpoint, c, 11, ctx.num(t));
    } else if (is_coord(c, 12)) {
      set_coord(d.insert, c, 12, ctx.num(t));
      // A point of (0, 0, 0) is a legal value, so presence is kept apart from the coordinates.
      d.has_insert = true;
    } else if ((c >= 13 && c <= 17) || (c >= 23 && c <= 27) || (c >= 33 && c <= 37)) {
      // The last digit picks the point and the tens pick the axis. Example: code 24 gives idx 1,
      // so it sets y of defpoints[1] with base code 14 and adds 1 << 1 = 2 to defpoints_present.
      const int idx = c % 10 - 3;
      set_coord(d.defpoints[static_cast<std::size_t>(idx)], c, 13 + idx, ctx.num(t));
      d.defpoints_present |= 1 << idx;
    } else {
      switch (c) {
        case 2: ctx.text_into(trim_view(t.value), d.block_name); break;
        case 3: ctx.text_into(trim_view(t.value), d.style); break;
        // Passed on untrimmed, unlike the names above, because blanks can be part of the text.
        case 1: ctx.text_into(t.value, d.text); break;
        case 70:
          if (arc_part) d.arc_partial = ctx.int32(t) != 0;
          else d.dim_type = ctx.int32(t);
          break;
        case 71:
          if (arc_part) d.arc_has_leader = ctx.int32(t) != 0;
          else d.attachment = ctx.int32(t);
          break;
        case 42:
          d.measurement = ctx.num(t);
          d.has_measurement = true;
          break;
        case 50: d.rotation = ctx.num(t); break;
        case 52: d.oblique = ctx.num(t); break;
        case 53: d.text_rotation = ctx.num(t); break;
        case 51: d.horizontal_direction = ctx.num(t); break;
        case 40:
          if (arc_part) d.arc_start_angle = ctx.num(t);
          else d.leader_length = ctx.num(t);
          break;
        case 41:
          if (arc_part) d.arc_end_angle = ctx.num(t);
          break;
        default: break;
      }
    }
  });
}

void parse_leader(ParseContext& ctx, TagSpan tags, LeaderData& d) {
  each_data_tag(tags, [&](const Tag& t) {
    switch (t.code) {
      case 3: ctx.text_into(trim_view(t.value), d.style); break;
      // A 10 opens a vertex with y and z at 0; the 20 and 30 after it fill in the latest one, and
      // before the first 10 they are ignored. The tag order is thus the vertex order.
      case 10: d.vertices.push_back({ctx.num(t), 0.0, 0.0}); break;
      case 20: if (!d.vertices.empty()) d.vertices.back().y = ctx.num(t); break;
      case 30: if (!d.vertices.empty()) d.vertices.back().z = ctx.num(t); break;
      case 71: d.arrowhead = ctx.int32(t) != 0; break;
      case 72: d.path_type = ctx.int32(t); break;
      case 73: d.creation = ctx.int32(t); break;
      case 74: d.hookline_direction = ctx.int32(t) != 0; break;
      case 75: d.has_hookline = ctx.int32(t) != 0; break;
      case 40: d.text_height = ctx.num(t); break;
      case 41: d.text_width = ctx.num(t); break;
      case 77: d.color = ctx.int32(t); break;
      case 340: d.annotation_handle = std::string(trim_view(t.value)); break;
      // One tag sets one component in place, so a direction given in part keeps its earlier values
      // for the rest.
      case 211: case 221: case 231: set_coord(d.horizontal_direction, t.code, 211, ctx.num(t)); break;
      case 212: case 222: case 232: set_coord(d.block_offset, t.code, 212, ctx.num(t)); break;
      case 213: case 223: case 233: set_coord(d.annotation_offset, t.code, 213, ctx.num(t)); break;
      default: break;
    }
  });
}

namespace {

// Code numbers are reused between nesting levels: 91 is the index of a line here but the leader
// colour in parse_mleader_tag, so a tag must reach the function of its own level.
void parse_leader_line_tag(ParseContext& ctx, const Tag& t, MLeaderLine& line) {
  switch (t.code) {
    case 10: line.vertices.push_back({ctx.num(t), 0.0, 0.0}); break;
    case 20: if (!line.vertices.empty()) line.vertices.back().y = ctx.num(t); break;
    case 30: if (!line.vertices.empty()) line.vertices.back().z = ctx.num(t); break;
    case 91: line.index = ctx.int32(t); break;
    case 92: line.color = ctx.int32(t); break;
    default: break;
  }
}

void parse_leader_tag(ParseContext& ctx, const Tag& t, MLeaderLeader& leader) {
  switch (t.code) {
    case 10: case 20: case 30: {
      // The coordinates come as separate tags, so the point is read back, changed and stored
      // again. A 10 of 5 and then a 20 of 7 give (5, 0, 0) and then (5, 7, 0); with no such tag at
      // all the optional is left as it was.
      Vec3 p = leader.last_leader_point.value_or(Vec3{});
      set_coord(p, t.code, 10, ctx.num(t));
      leader.last_leader_point = p;
      break;
    }
    case 11: case 21: case 31: {
      Vec3 p = leader.dogleg_vector.value_or(Vec3{});
      set_coord(p, t.code, 11, ctx.num(t));
      leader.dogleg_vector = p;
      break;
    }
    case 40: leader.dogleg_length = ctx.num(t); break;
    case 90: leader.index = ctx.int32(t); break;
    default: break;
  }
}

void parse_context_tag(ParseContext& ctx, const Tag& t, MLeaderContext& c) {
  const int code = t.code;
  if (is_coord(code, 10)) return set_coord(c.content_base, code, 10, ctx.num(t));
  if (is_coord(code, 11)) return set_coord(c.text_normal, code, 11, ctx.num(t));
  if (is_coord(code, 12)) return set_coord(c.text_location, code, 12, ctx.num(t));
  if (is_coord(code, 13)) return set_coord(c.text_direction, code, 13, ctx.num(t));
  if (is_coord(code, 14)) return set_coord(c.block_normal, code, 14, ctx.num(t));
  if (is_coord(code, 15)) return set_coord(c.block_position, code, 15, ctx.num(t));
  if (is_coord(code, 16)) return set_coord(c.block_scale, code, 16, ctx.num(t));
  if (is_coord(code, 110)) return set_coord(c.plane_origin, code, 110, ctx.num(t));
  if (is_coord(code, 111)) return set_coord(c.plane_x_axis, code, 111, ctx.num(t));
  if (is_coord(code, 112)) return set_coord(c.plane_y_axis, code, 112, ctx.num(t));
  switch (code) {
    case 40: c.scale = ctx.num(t); break;
    case 41: c.text_height = ctx.num(t); break;
    case 140: c.arrow_size = ctx.num(t); break;
    case 145: c.landing_gap = ctx.num(t); break;
    case 290: c.has_mtext = ctx.int32(t) != 0; break;
    // Code 304 is the text at this level; inside a leader the same code opens a leader line.
    // parse_mleader tests for that opener in Level::Leader alone, so a text that reads
    // LEADER_LINE{ still lands here.
    case 304: ctx.text_into(t.value, c.text); break;
    case 340: c.text_style_handle = std::string(trim_view(t.value)); break;
    case 42: c.text_rotation = ctx.num(t); break;
    case 43: c.text_width = ctx.num(t); break;
    case 44: c.text_defined_height = ctx.num(t); break;
    case 45: c.text_line_spacing = ctx.num(t); break;
    case 171: c.text_attachment = ctx.int32(t); break;
    case 90: c.text_color = ctx.int32(t); break;
    case 296: c.has_block = ctx.int32(t) != 0; break;
    case 341: c.block_record_handle = std::string(trim_view(t.value)); break;
    case 46: c.block_rotation = ctx.num(t); break;
    case 93: c.block_color = ctx.int32(t); break;
    default: break;
  }
}

void parse_mleader_tag(ParseContext& ctx, const Tag& t, MLeaderData& d) {
  switch (t.code) {
    case 340: d.style_handle = std::string(trim_view(t.value)); break;
    case 170: d.leader_type = ctx.int32(t); break;
    case 91: d.leader_color = ctx.int32(t); break;
    case 341: d.leader_linetype_handle = std::string(trim_view(t.value)); break;
    case 290: d.landing_enabled = ctx.int32(t) != 0; break;
    case 291: d.dogleg_enabled = ctx.int32(t) != 0; break;
    case 41: d.dogleg_length = ctx.num(t); break;
    case 342: d.arrow_head_handle = std::string(trim_view(t.value)); break;
    case 42: d.arrow_size = ctx.num(t); break;
    case 172: d.content_type = ctx.int32(t); break;
    case 343: d.text_style_handle = std::string(trim_view(t.value)); break;
    case 344: d.block_record_handle = std::string(trim_view(t.value)); break;
    case 92: d.text_color = ctx.int32(t); break;
    case 93: d.block_color = ctx.int32(t); break;
    case 10: d.block_scale.x = ctx.num(t); break;
    case 20: d.block_scale.y = ctx.num(t); break;
    case 30: d.block_scale.z = ctx.num(t); break;
    case 43: d.block_rotation = ctx.num(t); break;
    default: break;
  }
}

}  // namespace

// Works as a small state machine over one flat tag list: level says which block a tag is in and so
// which function reads it. A usual run is 300 to Context, 302 to Leader, 304 to Line, then 305,
// 303 and 301 back out to Entity. Values are written in place as they come, so a record that ends
// inside an open block keeps what was read so far.
void parse_mleader(ParseContext& ctx, TagSpan tags, MLeaderData& d) {
  enum class Level { Entity, Context, Leader, Line };
  Level level = Level::Entity;
  // Once the context has been closed, another CONTEXT_DATA{ no longer changes the level.
  bool context_done = false;
  each_data_tag(tags, [&](const Tag& t) {
    const std::string_view v = trim_view(t.value);
    // Block openers and closers first; a stray closer only ends what is open.
    if (t.code == 300 && v == "CONTEXT_DATA{" && !context_done) {
      level = Level::Context;
      return;
    }
    if (level == Level::Context && t.code == 302 && v == "LEADER{") {
      // The element must exist before the level changes: in Level::Leader and Level::Line the tags
      // go to leaders.back() with no test for an empty list. The same holds for lines.back() in
      // Level::Line.
      d.context.leaders.emplace_back();
      level = Level::Leader;
      return;
    }
    if (level == Level::Leader && t.code == 304 && v == "LEADER_LINE{") {
      d.context.leaders.back().lines.emplace_back();
      level = Level::Line;
      return;
    }
    // Closers are told apart by code as well as level, so a } under 303 does not end a line; it
    // goes to parse_leader_line_tag, which ignores it.
    if (level == Level::Line && t.code == 305 && v == "}") {
      level = Level::Leader;
      return;
    }
    if (level == Level::Leader && t.code == 303 && v == "}") {
      level = Level::Context;
      return;
    }
    if (level == Level::Context && t.code == 301 && v == "}") {
      level = Level::Entity;
      context_done = true;
      return;
    }
    switch (level) {
      case Level::Entity: parse_mleader_tag(ctx, t, d); break;
      case Level::Context: parse_context_tag(ctx, t, d.context); break;
      case Level::Leader: parse_leader_tag(ctx, t, d.context.leaders.back()); break;
      case Level::Line: parse_leader_line_tag(ctx, t, d.context.leaders.back().lines.back()); break;
    }
  });
}

// params points at the list opened by the latest count tag, and both 41 and 42 append there.
// Example: 74 = 2, 41 = 0, 41 = 5, 75 = 0 gives one element list {0, 5} and one empty fill list.
void parse_mline(ParseContext& ctx, TagSpan tags, MLineData& d) {
  // Per vertex: 11/12/13, then per style element a count (74) and that many parameters (41),
  // a count (75) and that many fill parameters (42).
  std::vector<double>* params = nullptr;
  each_data_tag(tags, [&](const Tag& t) {
    // Looked up afresh for each tag, since adding a vertex can move the whole list.
    MLineVertex* v = d.vertices.empty() ? nullptr : &d.vertices.back();
    switch (t.code) {
      case 2: ctx.text_into(trim_view(t.value), d.style_name); break;
      case 340: d.style_handle = std::string(trim_view(t.value)); break;
      case 40: d.scale = ctx.num(t); break;
      case 70: d.justification = ctx.int32(t); break;
      case 71: d.flags = ctx.int32(t); break;
      case 73: d.style_element_count = ctx.int32(t); break;
      case 10: case 20: case 30: set_coord(d.start, t.code, 10, ctx.num(t)); break;
      case 11:
        d.vertices.emplace_back();
        d.vertices.back().location.x = ctx.num(t);
        // The old pointer led into an earlier vertex, which the growing list may have moved;
        // parameters before the next count are dropped.
        params = nullptr;
        break;
      case 21: case 31: if (v) set_coord(v->location, t.code, 11, ctx.num(t)); break;
      case 12: case 22: case 32: if (v) set_coord(v->direction, t.code, 12, ctx.num(t)); break;
      case 13: case 23: case 33: if (v) set_coord(v->miter, t.code, 13, ctx.num(t)); break;
      case 74:
        if (v) {
          // The count itself is not read: the list grows by the parameters that follow. A count of
          // 0 still adds an empty list, which keeps list positions in step with the style
          // elements.
          v->element_params.emplace_back();
          params = &v->element_params.back();
        }
        break;
      case 41: if (params) params->push_back(ctx.num(t)); break;
      case 75:
        if (v) {
          v->fill_params.emplace_back();
          params = &v->fill_params.back();
        }
        break;
      case 42: if (params) params->push_back(ctx.num(t)); break;
      default: break;
    }
  });
}

}  // namespace velkora::dxf
