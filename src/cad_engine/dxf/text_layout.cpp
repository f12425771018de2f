/*
 * Places text lines by composing matrices, in two steps: the layout functions clean and measure
 * the text, and the place functions turn a height and widths into positions. A TEXT line is placed
 * in the entity's own plane first and then carried to the world by plane_frame, whereas MTEXT
 * builds its axes straight into the frame. In the matrix products the rightmost factor acts first.
 * Widths come from text_advance in cap-height units and are multiplied by the height before
 * placing.
 */
#include "cad_engine/dxf/text_layout.h"

#include <algorithm>
#include <cmath>

#include "cad_engine/dxf/font_registry.h"
#include "cad_engine/dxf/text_outline.h"
#include "cad_engine/dxf/text_plain.h"

namespace velkora::dxf {

namespace {

constexpr double kPi = 3.14159265358979323846;

Matrix44 plane_frame(const Matrix44& m, Vec3 extrusion) {
  return is_world_z(extrusion) ? m : m * ocs_matrix(extrusion);
}

}  // namespace

// Works out an anchor, a rotation and an offset (ox, oy) from the anchor to the start of the
// baseline, then joins them in one matrix. The two-point modes need no offset, because their line
// starts at the insertion point.
TextLine place_text_line(const TextData& t, double height, double advance_width) {
  const double h = height;
  const double wf = t.width_factor > 0 && std::isfinite(t.width_factor) ? t.width_factor : 1.0;
  const double natural = advance_width * wf;

  TextLine line;
  line.height = h;
  line.glyph_height = h;
  line.x_scale = wf;
  line.width = natural;
  line.oblique_deg = t.oblique;
  double rotation = t.rotation;
  Vec3 anchor = t.insert;
  double ox = 0, oy = 0;
  const bool two_point = (t.halign == 3 || t.halign == 5) && t.has_align_point;
  if (two_point) {
    // ALIGNED and FIT run from the first point to the second along the baseline: ALIGNED scales
    // the whole text to the distance, FIT only stretches its width.
    Vec2 d = xy(t.align_point) - xy(t.insert);
    double dist = length(d);
    // With coinciding points or zero width there is no direction or ratio to take, so the text
    // keeps its own rotation and size.
    if (dist > 0 && natural > 0) {
      rotation = std::atan2(d.y, d.x) * 180.0 / kPi;
      double s = dist / natural;
      // Natural width 10, height 2 and a distance of 20 give s = 2: ALIGNED draws at height 4, FIT
      // keeps height 2 and doubles x_scale. ALIGNED leaves x_scale alone because the outline code
      // multiplies it by glyph_height, which has already grown.
      if (t.halign == 3) {
        line.glyph_height = h * s;
        line.height = h * s;
      } else {
        line.x_scale = wf * s;
      }
      line.width = dist;
    }
  } else {
    // The alignment point counts only when an alignment other than the default is set; otherwise
    // the insertion point stays the anchor.
    if ((t.halign != 0 || t.valign != 0) && t.has_align_point) anchor = t.align_point;
    switch (t.halign) {
      case 1: case 4: ox = -line.width / 2; break;  // center, middle
      case 2: ox = -line.width; break;              // right
      default: break;
    }
    // This mode centres on half the cap height and does not look at valign.
    if (t.halign == 4) {
      oy = -h / 2;
    } else {
      switch (t.valign) {
        case 1: oy = kTextDescentRatio * h; break;  // bottom: the descenders sit on the point
        case 2: oy = -h / 2; break;
        case 3: oy = -h; break;
        default: break;
      }
    }
  }
  Matrix44 mirror;
  if (t.generation_flags & 2) mirror.m[0] = -1;
  if (t.generation_flags & 4) mirror.m[5] = -1;
  // The offset is applied before the mirror, so the text flips about its anchor: a right-aligned
  // line covering -w to 0 covers 0 to w when mirrored in x. The elevation comes from the insertion
  // point even when the anchor is the alignment point.
  line.to_world = Matrix44::translation({anchor.x, anchor.y, t.insert.z}) * Matrix44::rotation_z_deg(rotation) *
                  mirror * Matrix44::translation({ox, oy, 0});
  return line;
}

std::vector<TextLine> layout_text_entity(const Document& doc, const Entity& e, const Matrix44& m) {
  const auto* t = e.as<TextData>();
  if (!t) return {};
  const TextStyle* style = doc.style(t->style);
  // A text without a height of its own takes its style's fixed height.
  double h = t->height;
  if (!(h > 0) && style) h = style->height;
  if (!(h > 0) || !std::isfinite(h)) return {};
  // Control codes are resolved before measuring, so "%%d" counts as one character.
  std::u32string text = utf8_to_u32(text_plain(t->text));
  if (text.empty()) return {};
  // outline_lines finds the font through the same style, which keeps the measured widths in step
  // with the drawn glyphs.
  const std::string font = shipped_font_for_style(style);
  TextLine line = place_text_line(*t, h, text_advance(font, text) * h);
  line.text = std::move(text);
  line.to_world = plane_frame(m, e.extrusion) * line.to_world;
  std::vector<TextLine> out;
  out.push_back(std::move(line));
  return out;
}

double mtext_char_height(const Document& doc, const MTextData& t) {
  double h = t.char_height;
  if (!(h > 0)) {
    if (const TextStyle* style = doc.style(t.style)) h = style->height;
  }
  if (!(h > 0) || !std::isfinite(h)) h = 1.0;
  return h;
}

// Lines hang from the insertion point in the MTEXT's own axes, and the box is computed from the
// same baseline figures. `widths` needs an entry for a blank line too, since the count sets the
// total height.
MTextLayout place_mtext_lines(const Entity& e, const Matrix44& m, double height, const std::vector<double>& widths) {
  MTextLayout lay;
  const auto* t = e.as<MTextData>();
  if (!t) return lay;
  const double h = height;
  const double factor = t->line_spacing_factor > 0 ? t->line_spacing_factor : 1.0;
  const double pitch = h * kMTextLinePitch * factor;

  Vec3 z = normalized(e.extrusion);
  if (z == Vec3{}) z = {0, 0, 1};
  Vec3 ux;
  if (t->x_direction && length(*t->x_direction) > 0) {
    Vec3 xd = *t->x_direction;
    // The direction is flattened into the plane normal to z so that the axes stay perpendicular. A
    // direction parallel to z leaves nothing, and the rotation angle is used instead.
    ux = normalized(xd - z * dot(xd, z));
  }
  if (ux == Vec3{}) {
    OcsAxes ax = ocs_axes(z);
    double r = t->rotation * kPi / 180.0;
    ux = ax.ax * std::cos(r) + ax.ay * std::sin(r);
  }
  Vec3 uy = cross(z, ux);
  lay.frame = m * Matrix44::from_axes(ux, uy, z, t->insert);

  double widest = 0;
  for (double w : widths) widest = std::max(widest, w);
  const int a = std::clamp(t->attachment, 1, 9);
  // Attachment runs row by row from the top left: 6 gives col 2 and row 1, right and middle.
  const int col = (a - 1) % 3, row = (a - 1) / 3;
  const std::size_t n = widths.size();
  // With h = 3 and factor 1 the pitch is 5, so three lines make 3 + 2 * 5 = 13. Bottom attachment
  // then puts the first baseline at -3 + 13 = 10 and the last at 10 - 10 = 0, on the insertion
  // point.
  const double total = n == 0 ? h : h + static_cast<double>(n - 1) * pitch;
  // A reference width sets the box even when a line is longer; lines are not wrapped to it.
  const double box_w = t->reference_width > 0 ? std::max(t->reference_width, 0.0) : widest;
  double first_baseline = -h;
  if (row == 1) first_baseline += total / 2;
  if (row == 2) first_baseline += total;
  lay.box_width = box_w;
  lay.box_height = total;
  lay.box_top = first_baseline + h;
  lay.box_left = col == 0 ? 0.0 : col == 1 ? -box_w / 2 : -box_w;
  for (std::size_t k = 0; k < n; ++k) {
    TextLine line;
    line.height = h;
    line.glyph_height = h;
    line.width = widths[k];
    double ox = col == 0 ? 0.0 : col == 1 ? -widths[k] / 2 : -widths[k];
    double oy = first_baseline - static_cast<double>(k) * pitch;
    line.to_world = lay.frame * Matrix44::translation({ox, oy, 0});
    lay.lines.push_back(std::move(line));
  }
  return lay;
}

MTextLayout layout_mtext(const Document& doc, const Entity& e, const Matrix44& m) {
  const auto* t = e.as<MTextData>();
  if (!t) return {};
  const double h = mtext_char_height(doc, *t);
  const std::string font = shipped_font_for_style(doc.style(t->style));
  std::vector<std::u32string> lines;
  std::vector<double> widths;
  for (auto& l : mtext_lines(t->text)) {
    lines.push_back(utf8_to_u32(l));
    widths.push_back(text_advance(font, lines.back()) * h);
  }
  MTextLayout lay = place_mtext_lines(e, m, h, widths);
  // Empty lines keep their place in the pitch but draw nothing.
  std::vector<TextLine> drawn;
  // lines and lay.lines run in parallel, one entry per width, so blank lines may be dropped only
  // after placing. The box still counts them.
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (lines[k].empty()) continue;
    lay.lines[k].text = std::move(lines[k]);
    drawn.push_back(std::move(lay.lines[k]));
  }
  lay.lines = std::move(drawn);
  return lay;
}

std::vector<TextLine> layout_mtext_entity(const Document& doc, const Entity& e, const Matrix44& m) {
  return layout_mtext(doc, e, m).lines;
}

}  // namespace velkora::dxf
